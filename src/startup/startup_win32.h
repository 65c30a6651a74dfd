// Win32 side of start-up: the process-wide handles the start-up routine
// takes and the cleanup routine releases.
#pragma once
#include <windows.h>

#include "common/text.h"
#include "run/system_win32.h"
#include "run/windows_win32.h"

typedef HRESULT(WINAPI* SetThemeAppPropertiesFn)(DWORD);

struct StartupState {
    char modulePath[kPathSize];
    HMODULE uxtheme;
    SetThemeAppPropertiesFn setThemeAppProperties;
    HMODULE richEdit;
    bool oleInitialized;
    bool classRegistered;
    HANDLE instanceMutex;  // held from start-up to cleanup: this program file runs
    HWND quietWindow;      // a quiet run's hidden window that answers the instance query
};

extern StartupState gStartup;

extern const char kMainWindowClass[];
const UINT kInstanceQueryMessage = 0x8001;

// Takes the module path, answers the single-instance test, detects the
// system and loads OLE, and unless windowless visual styles, common controls
// and rich edit. Returns 0 when another instance of the same program file
// runs (a window of it on this desktop was brought forward), else 1. The
// test is the main window's answer on this desktop and, across sessions and
// users, a named mutex that this run then holds until CleanUp.
int StartUp(HINSTANCE instance, bool windowless);
void CleanUp();

// Registers the main window class; 0 on failure.
int RegisterMainWindowClass();
// A quiet run's part in the single-instance test where it could not hold
// the run's mark: a hidden window of the main window class that answers the
// instance query while the run pumps its messages. CleanUp destroys it.
void CreateQuietWindow();

// Fills the hook tables with the real system calls (message box, registry,
// INI and folder lookups, install variables).
void InstallSystemHooks();

// Runs the setup program's whole sequence; returns the process exit code.
int RunSetup(HINSTANCE instance, const char* commandLine, int showCommand);
