// The installer's run: start-up, command line, run-mode choice, loading,
// the wizard, the end-of-run work and the exit code.
#include <string.h>

#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "package/string_ids.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "startup/command_line.h"
#include "startup/run_stages.h"
#include "startup/startup_win32.h"
#include "ui/wizard_win32.h"
#include "variables/destination.h"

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
    if (RegOpenKeyExA((HKEY)(ULONG_PTR)root, subkey, 0, KEY_READ | RegistryView(), &key) != ERROR_SUCCESS)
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

// A package that chooses its language takes the slot of the user's interface
// language and leaves out the language page; /L<n> wins over the choice, and
// without a match the language page asks as before.
static void ChooseUserLanguage() {
    if (!(gPackage.targetFlags & target::kAutoLanguage) || gRun.languageNumber) return;
    // Not imported: the 9x family and NT 4 lack it (their user language stands in).
    typedef LANGID(WINAPI * UiLanguage)();
    UiLanguage uiLanguage = (UiLanguage)(void*)SystemLibraryProc("kernel32.dll", "GetUserDefaultUILanguage");
    LANGID user = uiLanguage ? uiLanguage() : GetUserDefaultLangID();
    int slot = MatchLanguageSlot(gPackage.languageIds, gPackage.targetCount, user);
    if (slot < 0) return;
    SelectLanguage(slot);
    DropLanguagePage();
}

// A 64-bit product installs on a 64-bit system only, where it takes the
// 64-bit registry view and folders. The message is the program's own: the
// package's texts have none for it.
static bool FitsThisSystem() {
    if (!(gPackage.targetFlags & target::kX64)) return true;
    gRun.native64 = On64BitWindows();
    if (gRun.native64) {
        DeriveDefaultFolders();
        return true;
    }
    // A quiet run logs the message instead.
    ShowMessage("This program needs a 64-bit Windows.", kMbOk | kMbIconExclamation);
    return false;
}

// The install log's line for the package, in the wizard and the quiet run.
static void LogPackage() {
    LogLine("package: %s, %d languages", LanguageString(lang::kDisplayName), gPackage.languageCount);
}

// The install log's last lines: the run error with its message and the
// exit code.
static void LogRunEnd(int exitCode) {
    if (!InstallLogOpen()) return;
    int code = gRun.runError;
    if (code == kErrSystem) {
        LogSystemError("run error 1000: %s: %s", gRun.runErrorArg, gRun.systemErrorNumber);
    } else if (code > 0) {
        char message[1024];
        FormatRunMessage(message, code);
        for (char* c = message; *c; ++c)
            if (*c == '\r' || *c == '\n') *c = ' ';
        if (code == kErrInvalidData && gStream.diagnostic)
            LogLine("run error %d: %s %s (error %4.4X)", code, gRun.runErrorArg,
                    message, gStream.diagnostic);
        else if (code == kErrInvalidData || !strstr(LookupString(MessageString(code)), "%s"))
            LogLine("run error %d: %s %s", code, gRun.runErrorArg, message);
        else
            LogLine("run error %d: %s", code, message);
    }
    if (gRun.aborted && code == 0) LogLine("cancelled");
    if (gRun.restartRequest) LogLine("a restart is needed to finish the installation");
    LogLine("exit code %d", exitCode);
}

int RunSetup(HINSTANCE instance, const char* commandLine, int showCommand) {
    // Before anything loads a library: only the system folder is searched.
    RestrictLibrarySearch();
    // Paths are split by character of the system's code page.
    LoadCodePage();
    ResetRunControl();
    ResetPackageState();
    ResetStreamState();
    ResetInstallRunState();
    ParseCommandLine(commandLine, &gRun);
    // A log that cannot be made ends the run before anything is done.
    if (gRun.logPath[0] && !OpenInstallLog(gRun.logPath)) return kErrCannotCreate;
    if (!StartUp(instance, gRun.quiet)) {
        // The running instance was brought forward; a quiet run reports that
        // it did not install.
        LogLine("another instance of this setup program is running");
        CloseInstallLog();
        return gRun.quiet ? -1 : 0;
    }
    LogLine("setup started: %s", gStartup.modulePath);
    LogLine("command line: %s", commandLine);
    InstallSystemHooks();
    if (gRun.quiet) {
        InstallQuietHooks();
        // The run's mark refuses a second run of the file; only a run that
        // could not hold it answers the instance query through a window (a
        // window costs a quiet run the start of the window system).
        if (!gStartup.instanceMutex) CreateQuietWindow();
    }
    gRun.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    gRun.screenHeight = GetSystemMetrics(SM_CYSCREEN);

    // A temporary copy deletes its own file (never the /S file) at the next restart.
    if (gRun.deleteSelf) ScheduleAtRestart(nullptr, gStartup.modulePath);

    bool loaded = false, failed = false;
    int switchError = 0;
    do {
        if (gRun.stageNumber || gRun.conditional || gRun.quiet) {
            if (!LoadPackage()) { failed = true; break; }
            loaded = true;
            if (!FitsThisSystem()) { switchError = kExitNot64Bit; break; }
            if (gRun.stageNumber) {
                SelectLanguage(gRun.stageNumber - 1);
                // The folder the install used, which the command passes on.
                if (gRun.folderGiven) SetInstallFolder(gRun.folderSwitch);
                RunActions(kStage1, 0, 0);
                RunActions(kStage2, 0, 0);
                RunActions(kStage3, 0, 0);
                break;
            }
        }
        if (gRun.quiet) {
            ChooseUserLanguage();
            LogPackage();
            if (gRun.conditional && ConditionalKeyExists()) {
                LogLine("the package's registry key exists: nothing to do");
                break;
            }
            switchError = RunQuietInstall();
            break;
        }
        if (!RegisterMainWindowClass()) { failed = true; break; }
        if (gRun.conditional && ConditionalKeyExists()) break;
        if (!gRun.deleteSelf && !gRun.stay && StartedFromRemovableMedia() &&
            RelaunchFromCopy(showCommand, 0))
            break;
        if (!loaded) {
            if (!LoadPackage()) { failed = true; break; }
            loaded = true;
            if (!FitsThisSystem()) { switchError = kExitNot64Bit; break; }
        }
        ChooseUserLanguage();
        LogPackage();
        // The wizard starts in the language and folder the switches name.
        if (gRun.languageNumber > 0 && gRun.languageNumber <= gPackage.languageCount)
            SelectLanguage(gRun.languageNumber - 1);
        if (gRun.folderGiven) SetInstallFolder(gRun.folderSwitch);
        // Visual styles for the wizard's controls only when the package asks.
        if (!(ConfigU32(config::kFlags2) & config::kVisualStyles) &&
            gStartup.setThemeAppProperties)
            gStartup.setThemeAppProperties(1);
        if (!RunWizardStage(showCommand)) { failed = true; break; }
        EndOfRun(false);
    } while (false);
    if (failed && !loaded) LogLine("the package cannot be read (load error %d)", gPackage.loadError);

    int exitCode = switchError ? switchError
                   : gRun.restartRequest ? -2
                   : failed ? -1
                   : gRun.runError;
    LogRunEnd(exitCode);  // while the package's messages are loaded
    CloseInstallLog();
    if (loaded) FreePackage();
    CleanUp();
    if (gRun.restartRequest == kRestartNow) RestartSystem();
    return exitCode;
}
