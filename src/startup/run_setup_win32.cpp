// The installer's run: start-up, command line, run-mode choice, loading,
// the wizard, the end-of-run work and the exit code.
#include <string.h>

#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "startup/command_line.h"
#include "startup/run_stages.h"
#include "startup/startup_win32.h"

static bool StartedFromRemovableMedia() {
    char root[kPathSize];
    CopyBounded(root, sizeof root, gStartup.modulePath);
    if (!(root[0] && root[1] == ':' && root[2] == '\\')) return false;
    root[3] = 0;
    UINT type = GetDriveTypeA(root);
    return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

// A conditional run ends quietly when the configured registry key exists.
static bool ConditionalKeyExists() {
    uint32_t root = ConfigU32(config::kCondRoot);
    const char* subkey = ConfigString(config::kCondSubkey);
    if (root == 0 || !subkey) return false;
    HKEY key;
    if (RegOpenKeyExA((HKEY)(ULONG_PTR)root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Enables the shutdown privilege where the system asks for it and restarts.
static void RestartSystem() {
    if (gRun.ntFamily) {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return;
        TOKEN_PRIVILEGES tp;
        memset(&tp, 0, sizeof tp);
        LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid);
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

int RunSetup(HINSTANCE instance, const char* commandLine, int showCommand) {
    // Before anything loads a library: only the system folder is searched.
    RestrictLibrarySearch();
    ResetRunControl();
    ResetPackageState();
    ResetStreamState();
    ResetInstallRunState();
    if (!StartUp(instance)) return 0;  // the running instance was brought forward
    InstallSystemHooks();
    gRun.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    gRun.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ParseCommandLine(commandLine, &gRun);

    // A temporary copy deletes its own file (never the /S file) at the next restart.
    if (gRun.deleteSelf) ScheduleAtRestart(nullptr, gStartup.modulePath);

    bool loaded = false, failed = false;
    do {
        if (gRun.stageNumber || gRun.conditional) {
            if (!LoadPackage()) { failed = true; break; }
            loaded = true;
            if (gRun.stageNumber) {
                SelectLanguage(gRun.stageNumber - 1);
                RunActions(kStage1, 0, 0);
                RunActions(kStage2, 0, 0);
                RunActions(kStage3, 0, 0);
                break;
            }
        }
        if (!RegisterMainWindowClass()) { failed = true; break; }
        if (gRun.conditional && ConditionalKeyExists()) break;
        if (!gRun.deleteSelf && !gRun.stay && StartedFromRemovableMedia() &&
            RelaunchFromCopy(showCommand, 0))
            break;
        if (!loaded) {
            if (!LoadPackage()) { failed = true; break; }
            loaded = true;
        }
        // Visual styles for the wizard's controls only when the package asks.
        if (!(ConfigU32(config::kFlags2) & config::kVisualStyles) &&
            gStartup.setThemeAppProperties)
            gStartup.setThemeAppProperties(1);
        if (!RunWizardStage(showCommand)) { failed = true; break; }
        EndOfRun();
    } while (false);

    if (loaded) FreePackage();
    CleanUp();
    if (gRun.restartRequest == kRestartNow) RestartSystem();
    if (gRun.restartRequest) return -2;
    return failed ? -1 : gRun.runError;
}
