// uninst.exe: the uninstaller program. It reads the records that follow its
// own image in its own file and undoes the installation they describe.
#include "uninstaller/uninstaller_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return RunUninstaller(instance, commandLine);
}
