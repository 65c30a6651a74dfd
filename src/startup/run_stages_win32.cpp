// The wizard stage of a run and the end-of-run work after it.
#include <windows.h>

#include "common/bytes.h"
#include "common/format.h"
#include "install/install.h"
#include "package/control_ids.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "startup/main_window_win32.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "startup/run_stages.h"
#include "startup/startup_win32.h"
#include "ui/navigation.h"
#include "ui/wizard_win32.h"
#include "variables/destination.h"

int RunWizardStage(int showCommand) {
    ResetWizardState();
    gWizard.fixedPage = gPackage.fixedPage;
    InstallWizardHooks();
    if (!CreateMainWindow(showCommand)) return 0;
    RunWizard();
    return 1;
}

// In a fixed-page run (fixed) the screen saver, the relaunch and the stage 3 and 4 actions are
// skipped, and the restart button cannot set kRestartNow.
void EndOfRun(bool quiet) {
    bool fixed = gPackage.fixedPageRun;
    // Screen saver installed through the control panel, which waits for a
    // person: not in a quiet run.
    if (quiet && gRun.runError == 0 && gInstallRun.screenSaverIndex >= 0)
        LogLine("screen saver: the control panel is not opened in a quiet install");
    // The screen saver's entry is resolved into gDestination, which is appended after
    // "desk.cpl,InstallScreenSaver " unquoted; nothing starts when the line would not fit.
    if (!quiet && !fixed && gRun.runError == 0 && gInstallRun.screenSaverIndex >= 0) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt((uint32_t)gInstallRun.screenSaverIndex, &size);
        if (e) {
            ResolveDestination(e, size);
            char rundll[kPathSize], command[3 * kPathSize];
            if (SystemProgramPath("rundll32.exe", false, rundll, sizeof rundll)) {
                FormatText1(command, sizeof command, "\"%s\" desk.cpl,InstallScreenSaver ", TextArg(rundll));
                if (AppendBounded(command, sizeof command, gDestination)) WinExec(command, SW_SHOWNORMAL);
            }
        }
    }
    if (gWindows.mainWindow) ShowWindow(gWindows.mainWindow, SW_HIDE);
    // Restart question.
    if (gRun.restartRequest && gRun.runError == 0) {
        // Before the question, when actions wait for after the restart, the copy is registered to
        // run then (stage 1).
        if (!fixed && !gRun.aborted && ActionsAfterRestartNeeded()) RelaunchFromCopy(SW_SHOWNORMAL, 1);
        // An empty question string asks nothing, and only the restart-now button changes the
        // request.
        if (!quiet && *LookupString(kRestartQuestion)) {
            INT_PTR answer = DialogBoxParamA(gWindows.instance, MAKEINTRESOURCEA(kRestartTemplate), gWindows.wizardWindow,
                                             RestartQuestionProc, 0);
            if (answer == kRestartNowButton && !fixed) gRun.restartRequest = kRestartNow;
        }
    }
    if (gWindows.mainWindow) {
        DestroyWindow(gWindows.mainWindow);
        // With no immediate restart, the remaining messages are pumped until GetMessageA returns 0
        // (WM_QUIT) or -1.
        if (gRun.restartRequest != kRestartNow) {
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        // Both handles are cleared so message boxes shown later, which take the wizard or main
        // window as owner, get no destroyed owner.
        gWindows.mainWindow = gWindows.wizardWindow = nullptr;
    }
    // Stage 3 runs only after an error-free, unaborted run with no restart pending; stage 4 also
    // needs launchOption.
    if (!fixed && !gRun.restartRequest && !gRun.aborted && gRun.runError == 0) {
        RunActions(kStage3, 0, 1);
        if (gRun.launchOption) RunActions(kStage4, 1, 1);
    }
}
