// The wizard frame, its panels and the page loop.
#include "ui/wizard_win32.h"

#include <commctrl.h>
#include <richedit.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "package/dib.h"
#include "package/control_ids.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "run/windows_win32.h"
#include "ui/formatted_text_win32.h"
#include "ui/navigation.h"
#include "ui/paint_win32.h"
#include "ui/wizard_panels.h"

// Each look at the message queue is a request to the window system; during
// the install it is looked at every kPumpIntervalMs milliseconds, which keeps
// Cancel and repainting prompt. Paints the progress that waited.
const DWORD kPumpIntervalMs = 10;
// Tick count of the last pump that PumpDue let through; the unsigned subtraction in PumpDue keeps
// the interval right when GetTickCount wraps.
static DWORD gLastPump;

// FlushProgressDisplay runs on every call, but the answer is yes at most once per interval: with
// the last pump at 1000, a call at 1007 gives false, and one at 1010 gives true and moves
// gLastPump to 1010.
static bool PumpDue() {
    FlushProgressDisplay(false);
    DWORD t = GetTickCount();
    if (t - gLastPump < kPumpIntervalMs) return false;
    gLastPump = t;
    return true;
}

// With wait false it returns at once on an empty queue; with wait true it blocks in GetMessageA
// for the first message only, then in both cases serves whatever is pending and returns when the
// queue is empty.
void PumpWizardMessagesWin32(bool wait) {
    MSG msg;
    for (;;) {
        if (!wait && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
        // GetMessageA gives 0 for WM_QUIT and -1 on error; both end the current page as cancelled.
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            gWizard.pageResult = kPageCancel;
            wait = false;
        } else {
            // Each non-null panel may take the message as dialog keyboard navigation before
            // ordinary dispatch, the frame first; the first one that takes it ends the search.
            HWND dialogs[5] = {gWizardPanels.frame, gWizardPanels.body, gWizardPanels.bar, gWizardPanels.header,
                               gWizardPanels.side};
            bool taken = false;
            for (HWND d : dialogs)
                if (d && IsDialogMessageA(d, &msg)) {
                    taken = true;
                    break;
                }
            if (!taken) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (gWizard.pageResult) wait = false;
        }
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
    }
}

// Any page number not listed gives null, which RunWizard turns into a cancelled page without
// showing anything.
static DLGPROC PageProcedure(int page) {
    switch (page) {
    case kPageWelcome: return WelcomePageProc;
    case kPageInformation: return InformationPageProc;
    case kPageLicence: return LicencePageProc;
    case kPageFolder: return FolderPageProc;
    case kPageReady: return ReadyPageProc;
    case kPageProgress: return ProgressPageProc;
    case kPageFinish: return FinishPageProc;
    case kPageLanguage: return LanguagePageProc;
    case kPageClosing: return ClosingPageProc;
    default: return nullptr;
    }
}

// The page's dialog is created inside the frame, served until a page procedure, the pump or the
// install sets a nonzero pageResult, and destroyed before that result is returned.
int RunPage(DLGPROC pageProcedure) {
    ShowPagePanels();
    gWizard.pageResult = kPageOpen;
    // Cleared for each page so the body gets one forced repaint when an install runs during this
    // page.
    gWizardWindows.installRedrawn = false;
    HWND body = CreateDialogParamA(gWindows.instance, MAKEINTRESOURCEA(kPageTemplate), gWizardPanels.frame, pageProcedure, 0);
    if (!body) return kPageCancel;
    while (!gWizard.pageResult) {
        // While files are installed the messages are served every few
        // milliseconds, not between every two files.
        if (!gInstallRun.inProgress || PumpDue()) PumpWizardMessagesWin32(!gInstallRun.inProgress);
        if (gWizard.pageResult) break;
        if (gInstallRun.inProgress) {
            // The body and its controls are painted once before install work starts, since the
            // throttled pump may not reach their paint messages first.
            if (!gWizardWindows.installRedrawn) {
                RedrawWindow(body, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
                gWizardWindows.installRedrawn = true;
            }
            ContinueInstall(0);
        }
    }
    DestroyWindow(body);
    return gWizard.pageResult ? gWizard.pageResult : kPageCancel;
}

// Walks the page sequence: StepAfter picks each next step from the page's result, the options and
// any run error, until it gives a negative page.
void RunWizard() {
    const uint8_t* seq = Sequence();
    NextStep step = FirstStep(gWizard, seq);
    while (step.page >= 0) {
        // A step may ask for the install to run before its page, outside the page loop.
        if (step.installFirst) RunInstallOutsideWizard(1);
        gWizard.currentPage = step.page;
        DLGPROC proc = PageProcedure(step.page);
        // A page number without a page or without a layout ends that page as if cancelled.
        uint32_t size = 0;
        int result = (proc && PageLayout(step.page, &size)) ? RunPage(proc) : kPageCancel;
        step = StepAfter(&gWizard, Sequence(), step.page, result, PageOptions(), gRun.runError);
    }
    // -1 marks that no page is current once the sequence has ended.
    gWizard.currentPage = -1;
}

// Serves the messages that wait, without the wizard's dialogs.
static void PumpPendingMessages() {
    MSG msg;
    // Only messages already queued are served, so this never blocks; WM_QUIT or an error also ends
    // it.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void RunInstallOutsideWizard(int finishArgument) { RunInstall(PumpPendingMessages, finishArgument, false); }

// --- Hooks --------------------------------------------------------------------

static int AskThenInformWin32(int question, int inform) {
    const char* q = LookupString(MessageString(question));
    // An empty question text skips asking and counts as yes; any answer but Yes returns 0, and the
    // information message shows only when its text is not empty.
    if (*q && ShowMessage(q, kMbYesNo | kMbIconQuestion) != kIdYes) return 0;
    if (inform && *LookupString(MessageString(inform))) ShowMessage(LookupString(MessageString(inform)), kMbIconInformation);
    return 1;
}

static void PumpWithoutWaiting() {
    if (PumpDue()) PumpWizardMessagesWin32(false);
}
static bool PageCancelled() { return gWizard.pageResult == kPageCancel; }
static HWND ButtonBar() { return gWizardPanels.bar; }
static void CancelPage() { gWizard.pageResult = kPageCancel; }
static void ShowFinishPage() { GoToPage(6); }
static void EnableWizard(int enabled) {
    // Nothing happens before the wizard window exists.
    if (gWindows.wizardWindow) EnableWindow(gWindows.wizardWindow, enabled ? TRUE : FALSE);
}

// Only stores the wizard's functions in the core's gUi table and the main window's hook table;
// none of them is called here.
void InstallWizardHooks() {
    gUi.askThenInform = AskThenInformWin32;
    gUi.pumpMessages = PumpWithoutWaiting;
    gUi.abortInstall = AbortInstall;
    gUi.cancelRequested = PageCancelled;
    gUi.showFinishPage = ShowFinishPage;
    gUi.enableWizard = EnableWizard;
    gMainWindowHooks.createWizardFrame = CreateWizardFrame;
    gMainWindowHooks.buttonBar = ButtonBar;
    gMainWindowHooks.cancelPage = CancelPage;
}
