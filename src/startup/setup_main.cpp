// setup.exe: the installer. Everything it shows and installs comes from the
// package appended to its own file.
#include "startup/startup_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    return RunSetup(instance, commandLine, showCommand);
}
