// The wizard's pages: welcome, information, licence, folder, ready,
// language choice, install progress, finish, closing page and the restart
// question.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

#include "actions/requirements.h"
#include "common/bytes.h"
#include "common/format.h"
#include "common/memory.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "install/disk_space.h"
#include "install/progress.h"
#include "package/control_ids.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "actions/actions.h"
#include "run/ui_hooks.h"
#include "ui/formatted_text_win32.h"
#include "ui/navigation.h"
#include "ui/wizard_panels.h"
#include "ui/pages_win32.h"
#include "ui/wizard_frame_win32.h"
#include "variables/destination.h"
#include "variables/variables.h"

static uint16_t LanguageFlags() {
    // With no current language every flag reads as clear.
    return gPackage.currentLanguage ? LoadU16(gPackage.currentLanguage + lang::kFlags) : 0;
}

static void Focus(HWND body, int id) {
    // Back, Next and Cancel sit in the button bar, not in the page body, so the bar is searched
    // second. A missing control leaves the focus unchanged.
    HWND c = GetDlgItem(body, id);
    if (!c && gWizardPanels.bar) c = GetDlgItem(gWizardPanels.bar, id);
    if (c) SetFocus(c);
}

static void FocusNext() {
    if (gWizardWindows.next) SetFocus(gWizardWindows.next);
}

// WM_INITDIALOG common to every page.
static void OpenPage(HWND body, uint32_t mask) {
    SetUpPageBody(body);
    SetUpPage(body, mask);
}

// The installation folder without its trailing backslash (kept on a drive root).
static void FolderForDisplay(char* out) {
    CopyBounded(out, kPathSize, gRun.installFolder);
    TrimValueBackslash(out);
}

INT_PTR CALLBACK WelcomePageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        FocusNext();
        // Returning FALSE from WM_INITDIALOG keeps the focus set here instead of letting the
        // dialog manager pick its first control.
        return FALSE;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK InformationPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        // The Next caption is replaced only when the string is not empty.
        if (*LookupString(kInformationNextCaption) && gWizardWindows.next)
            SetWindowTextA(gWizardWindows.next, LookupString(kInformationNextCaption));
        FocusNext();
        return FALSE;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK LicencePageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Next is left out of the mask, so the licence page starts with Next absent until Accept
        // is chosen.
        OpenPage(body, kButtonBack | kButtonCancel);
        CheckRadioButton(body, kAcceptButton, kDeclineButton, kDeclineButton);  // declined every time the page opens
        Focus(body, kCancelButton);
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == kAcceptButton || LOWORD(wParam) == kDeclineButton)) {
        // A click on Decline, or an Accept that is not checked, removes Next from the current
        // mask; a checked Accept adds it.
        bool accepted = LOWORD(wParam) == kAcceptButton && IsDlgButtonChecked(body, kAcceptButton) == BST_CHECKED;
        SetButtonState(accepted ? (gWizard.buttonMask | kButtonNext) : (gWizard.buttonMask & ~kButtonNext));
        return 0;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

// --- Destination folder ------------------------------------------------------

static void ShowSpaceFigures(HWND body) {
    uint32_t freeMB = 0, requiredMB = 0;
    // Both figures stay 0 if SpaceFigures leaves them unset.
    SpaceFigures(&freeMB, &requiredMB);
    char text[256];
    FormatText1(text, sizeof text, LookupString(kSpaceFigureFormat), NumberArg(freeMB));
    RenderFormattedText(GetDlgItem(body, kFreeSpace), text);
    FormatText1(text, sizeof text, LookupString(kSpaceFigureFormat), NumberArg(requiredMB));
    RenderFormattedText(GetDlgItem(body, kRequiredSpace), text);
}

static int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data) {
    // data is the starting folder, handed over through bi.lParam by BrowseForFolder.
    const char* path = (const char*)data;
    if (message == BFFM_INITIALIZED) {
        // The starting folder is preselected only when it exists and can be made the current
        // directory; that call also changes the process's current directory. Otherwise OK stays
        // disabled until a folder is picked.
        if (path && path[0] && SetCurrentDirectoryA(path)) {
            SendMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)path);
            SendMessageA(window, BFFM_ENABLEOK, 0, 1);
        } else {
            SendMessageA(window, BFFM_ENABLEOK, 0, 0);
        }
    } else if (message == BFFM_SELCHANGED) {
        char selected[MAX_PATH] = "";
        // Items with no file-system path, or an empty one, keep OK disabled.
        bool ok = SHGetPathFromIDListA((LPITEMIDLIST)lParam, selected) && selected[0];
        SendMessageA(window, BFFM_ENABLEOK, 0, ok ? 1 : 0);
    }
    return 0;
}

// path is read as the starting folder and, only when a file-system folder is chosen, overwritten;
// it must hold kPathSize bytes. Returns 1 on a choice, 0 on cancel or failure.
int BrowseForFolder(HWND owner, char* path) {
    IMalloc* shellMalloc = nullptr;
    if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return 0;
    char display[MAX_PATH];
    BROWSEINFOA bi;
    memset(&bi, 0, sizeof bi);
    bi.hwndOwner = owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = LookupString(kBrowseTitle);
    bi.ulFlags = 0x40;
    bi.lpfn = BrowseCallback;
    bi.lParam = (LPARAM)path;
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    int chosen = 0;
    if (list) {
        char result[MAX_PATH];
        if (SHGetPathFromIDListA(list, result)) {
            CopyBounded(path, kPathSize, result);
            chosen = 1;
        }
        // The item list comes from the shell and goes back through the shell's allocator.
        shellMalloc->Free(list);
    }
    shellMalloc->Release();
    return chosen;
}

// A message of group 7 with its argument where the text has a place for it
// ("%s"); other texts are taken as they stand.
static void FormatMessageText(char* dest, uint32_t cap, const char* text, const char* argument) {
    // A text without "%s" is copied unchanged, and the argument is dropped.
    if (strstr(text, "%s")) FormatText1(dest, cap, text, TextArg(argument));
    else CopyBounded(dest, cap, text);
}

// Runs the folder checks in order, stopping at the first that fails; a false return makes the
// caller veto Next. A declined folder stops without a further message here.
static bool FolderNext(HWND body) {
    GetDlgItemTextA(body, kFolderField, gRun.installFolder, kPathSize);
    int check = CheckInstallFolder();
    if (check == kErrDeclinedFolder) return false;
    if (check) {
        ShowMessage(LookupString(MessageString(check)), kMbIconInformation);
        return false;
    }
    if (!RequiredFilePresent()) {
        ShowMessage(LookupString(kRequiredFileMissingMessage), kMbIconInformation);
        return false;
    }
    gInstallRun.requiredFileChecked = true;
    // The three text lines show the checking text while DiskCheck runs, then get the folder page's
    // own texts back.
    RenderFormattedText(GetDlgItem(body, kPageText + 1), LookupString(kCheckingFolderText));
    RenderFormattedText(GetDlgItem(body, kPageText + 2), "");
    RenderFormattedText(GetDlgItem(body, kPageText + 3), "");
    int disk = DiskCheck();
    for (int i = 0; i < 3; ++i)
        RenderFormattedText(GetDlgItem(body, kPageText + 1 + i), LookupString(PageText(kFolderStrings, 1 + i)));
    // Bit 1 asks about low space and goes on only on Yes. Bit 2 always stops: with disk = 3 and
    // Yes, the file-in-use message still ends the check.
    if ((disk & 1) && ShowMessage(LookupString(kLowDiskSpaceQuestion), kMbYesNo | kMbIconQuestion) != kIdYes) return false;
    if (disk & 2) {
        char text[1024];
        FormatMessageText(text, sizeof text, LookupString(kFileInUseMessage), gRun.runErrorArg);
        ShowMessage(text, kMbIconQuestion | kMbOk);
        return false;
    }
    gInstallRun.folderChecksDone = true;
    return true;
}

INT_PTR CALLBACK FolderPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        char shown[kPathSize];
        FolderForDisplay(shown);
        SetDlgItemTextA(body, kFolderField, shown);
        // The field reported the shown text as typed: the setting keeps its
        // trailing backslash.
        AddBackslash(gRun.installFolder, kPathSize);
        // Both flags are cleared each time the page opens, so coming back to the page runs the
        // checks again.
        gInstallRun.requiredFileChecked = gInstallRun.folderChecksDone = false;
        RenderFormattedText(GetDlgItem(body, kRequiredSpaceLabel), LookupString(kRequiredSpaceCaption));
        RenderFormattedText(GetDlgItem(body, kFreeSpaceLabel), LookupString(kFreeSpaceCaption));
        ShowSpaceFigures(body);
        SetDlgItemTextA(body, kBrowseButton, "...");
        if (LanguageFlags() & lang::kFolderChangeable) {
            // With a changeable but empty folder the field gets the focus instead of Next.
            if (!gRun.installFolder[0]) {
                Focus(body, kFolderField);
                return FALSE;
            }
        } else {
            SendDlgItemMessageA(body, kFolderField, EM_SETREADONLY, TRUE, 0);
            EnableWindow(GetDlgItem(body, kBrowseButton), FALSE);
        }
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        // On a fixed page only the field and the browse button are handled here; every other
        // command goes to the default handler.
        if (gWizard.fixedPage != 0xFFFF && id != kFolderField && id != kBrowseButton)
            return PageBodyDefault(body, message, wParam, lParam);
        if (id == kFolderField) {
            char typed[kPathSize];
            GetDlgItemTextA(body, kFolderField, typed, sizeof typed);
            // Any command from the field reads it. The space figures are recomputed only when the
            // text differs from the setting other than in letter case.
            if (!EqualsNoCase(typed, gRun.installFolder)) {
                CopyBounded(gRun.installFolder, kPathSize, typed);
                ShowSpaceFigures(body);
            }
            return 0;
        }
        if (id == kBrowseButton) {
            // The field is read first, so the dialog starts at the folder as typed.
            GetDlgItemTextA(body, kFolderField, gRun.installFolder, kPathSize);
            char chosen[kPathSize];
            CopyBounded(chosen, sizeof chosen, gRun.installFolder);
            if (BrowseForFolder(gWizardPanels.frame, chosen)) {
                bool append = (LanguageFlags() & lang::kAppendDisplayName) != 0;
                TakeBrowsedFolder(gRun.installFolder, kPathSize, chosen,
                                  append ? LanguageString(lang::kDisplayName) : nullptr);
                SetDlgItemTextA(body, kFolderField, gRun.installFolder);
            }
            return 0;
        }
        // A failed check vetoes Next; a passed one returns 0 here without reaching
        // PageBodyDefault.
        if (id == kNextButton && !FolderNext(body)) return VetoCommand(body);
        if (id == kNextButton) return 0;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK ReadyPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        char folder[kPathSize], text[1024];
        FolderForDisplay(folder);
        // The folder appears without its trailing backslash, as on the folder page.
        FormatText1(text, sizeof text, LookupString(kReadyFolderFormat), TextArg(folder));
        RenderFormattedText(GetDlgItem(body, kPageText + 1), text);
        SetButtonCaption(kButtonNext, kStartCaption.item);
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kNextButton) {
        // The question is asked only when a read-only file was found and the question text is not
        // empty; No vetoes Start.
        if (gInstallRun.readOnlyFound && *LookupString(kWriteProtectedQuestion) &&
            ShowMessage(LookupString(kWriteProtectedQuestion), kMbYesNo | kMbIconQuestion) == kIdNo)
            return VetoCommand(body);
        return 0;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK LanguagePageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        // At most 16 buttons. A button gets a name only when the record's offset points to a
        // string inside the record; otherwise it keeps its dialog text.
        for (int i = 0; i < gPackage.languageCount && i < 16; ++i) {
            const LanguageSlot& s = gPackage.slots[i];
            uint32_t offset = FieldU32(s.language.data, s.language.size, lang::kLanguageName);
            if (IsStringAt(s.language.data, s.language.size, offset))
                SetDlgItemTextA(body, kFirstLanguageButton + i, (const char*)s.language.data + offset);
        }
        // The radio button of the current slot starts checked.
        CheckRadioButton(body, kFirstLanguageButton, kLastLanguageButton, kFirstLanguageButton + gPackage.currentSlot);
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) >= kFirstLanguageButton && LOWORD(wParam) <= kLastLanguageButton) {
        for (int i = 0; i < gPackage.languageCount && i < 16; ++i) {
            // The first checked button wins. The page is set up again only when the slot changes,
            // so clicking the current language does nothing.
            if (IsDlgButtonChecked(body, kFirstLanguageButton + i) == BST_CHECKED) {
                if (i != gPackage.currentSlot) {
                    SelectLanguage(i);
                    SetUpPage(body, kButtonBack | kButtonNext | kButtonCancel);
                    // The header too: the whole page speaks the chosen language.
                    RenderPageTitle(gWizard.currentPage);
                }
                break;
            }
        }
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

// --- Install progress and finish ----------------------------------------------

// The install page's file line and percentage are repainted at most every
// kRepaintInterval milliseconds: no one reads ten thousand names a second,
// and each repaint costs the window system several requests. The latest
// values wait and the next report or message pump after the interval paints
// them, so the file being installed is always the one shown.
const DWORD kRepaintInterval = 30;

// The latest reported values and what was last painted: a flush paints only where the two differ.
struct PendingProgress {
    char fileLine[kPathSize];
    bool lineChanged;
    int percent;
    int shownPercent;
    DWORD lastPaint;
};
static PendingProgress gPendingProgress;

void FlushProgressDisplay(bool now) {
    PendingProgress& p = gPendingProgress;
    HWND page = gWizardWindows.progressPage;
    // Nothing waiting means no tick read and no paint.
    if (!page || (!p.lineChanged && p.percent == p.shownPercent)) return;
    DWORD t = GetTickCount();
    // The subtraction is unsigned, so it stays correct when the tick count wraps. For example,
    // with lastPaint 1000, a report at 1010 waits and one at 1031 paints.
    if (!now && t - p.lastPaint < kRepaintInterval) return;
    // The time is taken before the window check, so a closed page is not retried until the
    // interval passes again.
    p.lastPaint = t;
    if (!IsWindow(page)) return;
    if (p.lineChanged) SetDlgItemTextA(page, kFileLine, p.fileLine);
    p.lineChanged = false;
    if (p.percent != p.shownPercent) {
        char text[16];
        FormatText1(text, sizeof text, "%d%%", NumberArg(p.percent));
        SetDlgItemTextA(page, kPercentText, text);
        if (gWizardWindows.progressBar) SendMessageA(gWizardWindows.progressBar, PBM_SETPOS, p.percent, 0);
        p.shownPercent = p.percent;
    }
}

static void ShowPercent(int percent) {
    // A report only records the value; the flush decides whether to paint it now.
    gPendingProgress.percent = percent;
    FlushProgressDisplay(false);
}

static void ShowFileLine(const char* text) {
    CopyBounded(gPendingProgress.fileLine, kPathSize, text);
    gPendingProgress.lineChanged = true;
    FlushProgressDisplay(false);
}

static void RestoreProgressTexts() {
    // Puts back the subtitle and first text line that ProgressPageProc replaces during the
    // download phase.
    HWND page = gWizardWindows.progressPage;
    if (!page) return;
    if (gWizardPanels.header)
        RenderFormattedText(GetDlgItem(gWizardPanels.header, kSubtitleText), LookupString(PageSubtitle(kProgressStrings)));
    RenderFormattedText(GetDlgItem(page, kPageText + 1), LookupString(PageText(kProgressStrings, 1)));
}

void AttachProgressPage(HWND page) {
    gWizardWindows.progressPage = page;
    // The bar runs 0 to 100, matching the percent values painted into it.
    gWizardWindows.progressBar = GetDlgItem(page, kProgressBar);
    if (gWizardWindows.progressBar) SendMessageA(gWizardWindows.progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    gPendingProgress.lineChanged = false;
    gPendingProgress.percent = gPendingProgress.shownPercent = 0;
    gPendingProgress.lastPaint = GetTickCount() - kRepaintInterval;  // the first report paints at once
    // From here on the install code's progress reports reach this page through gUi.
    gUi.setPercent = ShowPercent;
    gUi.setFileName = ShowFileLine;
    gUi.restoreProgressTexts = RestoreProgressTexts;
}

INT_PTR CALLBACK ProgressPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonCancel);
        AttachProgressPage(body);
        SetButtonCaption(kButtonCancel, kCancelCaption.item);
        Focus(body, kCancelButton);
        // A fixed progress page is only shown; no installation is prepared.
        if (gWizard.fixedPage != 0xFFFF) return FALSE;
        if (!PrepareInstall()) {
            // When preparation fails, the result is set to Next so the page is left.
            gWizard.pageResult = kPageNext;
        } else if (gInstallRun.downloadPhase) {
            if (gWizardPanels.header)
                RenderFormattedText(GetDlgItem(gWizardPanels.header, kSubtitleText), LookupString(kDownloadSubtitle));
            RenderFormattedText(GetDlgItem(body, kPageText + 1), LookupString(kDownloadText));
        }
        return TRUE;
    }
    // Cancel counts only when the page is not fixed, not locked, and the install allows it. The
    // command is vetoed either way, so only a confirmed stop sets the result and aborts.
    if (message == WM_COMMAND && LOWORD(wParam) == kCancelButton && gWizard.fixedPage == 0xFFFF && !gWizard.cancelLock &&
        !gInstallRun.noCancel) {
        if (AskThenInform(kStopInstallQuestion.item, kSetupNotFinishedNotice.item)) {
            gWizard.pageResult = kPageCancel;
            AbortInstall();
            gWizard.aborted = true;
            gRun.aborted = true;
        }
        return VetoCommand(body);
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

void FormatRunMessage(char* dest, int item) {
    // dest must hold 1024 bytes.
    FormatMessageText(dest, 1024, LookupString(MessageString(item)), gRun.runErrorArg);
}

static void ReportFailure(HWND body) {
    HWND t0 = GetDlgItem(body, kPageText), t1 = GetDlgItem(body, kPageText + 1), t2 = GetDlgItem(body, kPageText + 2);
    if (t1) ShowWindow(t1, SW_HIDE);
    if (t2) ShowWindow(t2, SW_HIDE);
    // The report takes the room of the texts below it; a layout without
    // 1002 gives the room of 1001, so a long report is not cut.
    HWND last = t2 ? t2 : t1;
    if (t0 && last) {
        RECT r0, r2;
        GetWindowRect(t0, &r0);
        GetWindowRect(last, &r2);
        // With two points, MapWindowPoints turns each screen rectangle into body coordinates.
        MapWindowPoints(nullptr, body, (POINT*)&r0, 2);
        MapWindowPoints(nullptr, body, (POINT*)&r2, 2);
        MoveWindow(t0, r0.left, r0.top, r0.right - r0.left, r2.bottom - r0.top, TRUE);
    }
    gWizard.aborted = true;
    gRun.aborted = true;
    if (gRun.runError == kErrVolumeGivenUp) {
        RenderFormattedText(t0, LookupString(kSetupNotFinishedNotice));
        return;
    }
    // One block holds both texts: the first 1024 bytes are the finished report, the second 1024
    // the reason put into it. If allocation fails, the top text keeps its old content.
    char* buffer = (char*)AllocBlock(2048);
    if (!buffer) return;
    char* reason = buffer + 1024;
    int code = gRun.runError;
    if (code == kErrSystem) {
        CopyBounded(reason, 1024, gRun.runErrorArg);
        AppendBounded(reason, 1024, ": ");
        size_t n = strlen(reason);
        // The system text gets what is left after the prefix, at most 500 bytes: with a 30-byte
        // prefix, 994 are left and 500 are used.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, gRun.systemErrorNumber, 0,
                       reason + n, (DWORD)(1024 - n < 500 ? 1024 - n : 500), nullptr);
    } else if (code == kErrInvalidData) {
        CopyBounded(reason, 1024, gRun.runErrorArg);
        // The ": " separator appears only when there is an argument in front of it.
        if (gRun.runErrorArg[0]) AppendBounded(reason, 1024, ": ");
        char message[1024];
        FormatRunMessage(message, kErrInvalidData);
        AppendBounded(reason, 1024, message);
        if (gStream.diagnostic) {
            char diag[32];
            FormatText1(diag, sizeof diag, " (error %4.4X)", NumberArg(gStream.diagnostic));
            AppendBounded(reason, 1024, diag);
        }
    } else {
        FormatRunMessage(reason, code);
    }
    FormatText1(buffer, 1024, LookupString(kFailureReportFormat), TextArg(reason));
    RenderFormattedText(t0, buffer);
    FreeBlock(buffer);
}

INT_PTR CALLBACK FinishPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The run outcome is settled before runError is read below.
        SettleRunOutcome();
        OpenPage(body, kButtonNext | kCancelWithoutQuestion);
        RenderFormattedText(GetDlgItem(body, kPageText + 3), "");
        HWND view = GetDlgItem(body, kViewButton), launch = GetDlgItem(body, kLaunchBox);
        if (view) ShowWindow(view, SW_HIDE);
        if (launch) {
            // The box is set from launchOption even while hidden, so it always matches the
            // setting.
            CheckDlgButton(body, kLaunchBox, gRun.launchOption ? BST_CHECKED : BST_UNCHECKED);
            ShowWindow(launch, SW_HIDE);
        }
        if (gRun.runError == 0) {
            bool viewShown = false;
            if ((LanguageFlags() & lang::kFinishView) && *LookupString(kViewButtonCaption) && view) {
                SetWindowTextA(view, LookupString(kViewButtonCaption));
                ShowWindow(view, SW_SHOW);
                viewShown = true;
            }
            // The launch box is not offered when a restart is requested.
            if (!gRun.restartRequest && (LanguageFlags() & lang::kFinishLaunch) && *LookupString(kLaunchBoxCaption) && launch) {
                SetWindowTextA(launch, LookupString(kLaunchBoxCaption));
                ShowWindow(launch, SW_SHOW);
                // When the launch box is the only choice and the first finish text is empty, the
                // box moves up to the view button's top and the texts are replaced.
                if (!viewShown && !*LookupString(PageText(kFinishStrings, 1)) && view) {
                    RECT rv, rl;
                    GetWindowRect(view, &rv);
                    GetWindowRect(launch, &rl);
                    MapWindowPoints(nullptr, body, (POINT*)&rv, 2);
                    MapWindowPoints(nullptr, body, (POINT*)&rl, 2);
                    MoveWindow(launch, rl.left, rv.top, rl.right - rl.left, rl.bottom - rl.top, TRUE);
                    RenderFormattedText(GetDlgItem(body, kPageText + 1), LookupString(kLaunchOnlyText));
                    RenderFormattedText(GetDlgItem(body, kPageText + 2), "");
                }
            }
            RenderFormattedText(GetDlgItem(body, kPageText + 3), "");
            // Stage 2 actions run only after a successful run.
            RunActions(kStage2, 0, 1);
        } else {
            ReportFailure(body);
        }
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (id == kNextButton || id == kCancelButton) {
            // Both buttons end the wizard as a cancel; the veto keeps the page itself from
            // closing.
            gWizard.pageResult = kPageCancel;
            return VetoCommand(body);
        }
        if (id == kViewButton) {
            RunActions(kStage4, 2, 1);
            return VetoCommand(body);
        }
        if (id == kLaunchBox) {
            // The option follows the box on every click.
            gRun.launchOption = IsDlgButtonChecked(body, kLaunchBox) == BST_CHECKED;
            return VetoCommand(body);
        }
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

// The closing message, kept scrambled in the program like its other fixed
// texts (each byte XOR 0x5A) and unscrambled when the page opens.
static const uint8_t kClosingMessage[] = {
    0x09, 0x3f, 0x2e, 0x2f, 0x2a, 0x7a, 0x32, 0x3b, 0x29, 0x7a, 0x3c, 0x33, 0x34, 0x33, 0x29, 0x32,
    0x3f, 0x3e, 0x7a, 0x33, 0x2e, 0x29, 0x7a, 0x2d, 0x35, 0x28, 0x31, 0x74, 0x7a, 0x03, 0x35, 0x2f,
    0x7a, 0x37, 0x3b, 0x23, 0x7a, 0x39, 0x36, 0x35, 0x29, 0x3f, 0x7a, 0x2e, 0x32, 0x33, 0x29, 0x7a,
    0x2d, 0x33, 0x34, 0x3e, 0x35, 0x2d, 0x74,
    0x00 ^ 0x5A};

INT_PTR CALLBACK ClosingPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonCancel | kCancelWithoutQuestion);
        HWND bar = gWizardPanels.bar;
        if (bar) {
            // Only Cancel is left visible, and it becomes the default button so Enter closes the
            // page.
            ShowWindow(GetDlgItem(bar, kBackButton), SW_HIDE);
            ShowWindow(GetDlgItem(bar, kNextButton), SW_HIDE);
            SendDlgItemMessageA(bar, kNextButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            SendDlgItemMessageA(bar, kCancelButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
        char text[sizeof kClosingMessage];
        for (size_t i = 0; i < sizeof kClosingMessage; ++i) text[i] = (char)(kClosingMessage[i] ^ 0x5A);
        RenderFormattedText(GetDlgItem(body, kClosingText), text);
        Focus(body, kCancelButton);
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == kNextButton || LOWORD(wParam) == kCancelButton)) {
        // StepAfter ends the wizard on any result when the page left is the closing page.
        gWizard.pageResult = kPageCancel;
        return VetoCommand(body);
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK RestartQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ApplyFontToChildren(dialog, gWizardWindows.font);
        SetWindowTextA(dialog, LookupString(kProgramTitle));
        SetDlgItemTextA(dialog, kRestartNowButton, LookupString(kRestartCaption));
        SetDlgItemTextA(dialog, kRestartLaterButton, LookupString(kQuitCaption));
        RenderFormattedText(GetDlgItem(dialog, kRestartText), LookupString(kRestartQuestion));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == kRestartNowButton || LOWORD(wParam) == kRestartLaterButton)) {
        // The dialog's result is the id of the button pressed.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    // Other messages go to the rich edit handler, so links in the question text can be clicked.
    return HandleRichEditNotify(dialog, message, wParam, lParam);
}
