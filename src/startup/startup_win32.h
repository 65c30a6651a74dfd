// Win32 side of start-up: the process-wide handles the start-up routine
// takes and the cleanup routine releases.
#pragma once
#include <windows.h>

#include "common/text.h"

typedef HRESULT(WINAPI* SetThemeAppPropertiesFn)(DWORD);

struct StartupState {
    HINSTANCE instance;
    char modulePath[kPathSize];
    HMODULE uxtheme;
    SetThemeAppPropertiesFn setThemeAppProperties;
    HMODULE richEdit;
    bool oleInitialized;
    HWND mainWindow;
    HWND wizardWindow;
    bool classRegistered;
};

extern StartupState gStartup;

extern const char kMainWindowClass[];
const UINT kInstanceQueryMessage = 0x8001;

// Loads a DLL from the system folder only, never from the program's folder.
HMODULE LoadSystemLibrary(const char* name);

// Takes the module path, answers the single-instance test, detects the
// system and loads OLE, visual styles and rich edit. Returns 0 when another
// instance of the same program file runs (it was brought forward), else 1.
int StartUp(HINSTANCE instance);
void CleanUp();

// Detects the running Windows version into gRun.
void DetectSystem();

// Registers the main window class; 0 on failure.
int RegisterMainWindowClass();

// Fills the hook tables with the real system calls (message box, registry,
// INI and folder lookups, install variables).
void InstallSystemHooks();

// Replacement at the next restart: source replaces target, or with a null
// target source is deleted. 1 on success (always on the 9x family).
int ScheduleAtRestart(const char* target, const char* source);

// Creates the first free temporary file named by nameFormat (one %d, 1 to
// 998) for writing; leaves its path in path (260 bytes). -1 when none.
HANDLE MakeTempFile(char* path, const char* nameFormat);

// Runs the setup program's whole sequence; returns the process exit code.
int RunSetup(HINSTANCE instance, const char* commandLine, int showCommand);
