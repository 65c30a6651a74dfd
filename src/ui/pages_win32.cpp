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
#include "install/install.h"
#include "install/disk_space.h"
#include "install/progress.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "actions/actions.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "ui/formatted_text_win32.h"
#include "ui/navigation.h"
#include "ui/wizard_panels.h"
#include "ui/wizard_win32.h"
#include "variables/destination.h"
#include "variables/variables.h"

static uint16_t LanguageFlags() {
    return gPackage.currentLanguage ? LoadU16(gPackage.currentLanguage + lang::kFlags) : 0;
}

static void Focus(HWND body, int id) {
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
        return FALSE;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK InformationPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        if (*LookupString(1, 3) && gWizardWindows.next) SetWindowTextA(gWizardWindows.next, LookupString(1, 3));
        FocusNext();
        return FALSE;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK LicencePageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonCancel);
        CheckRadioButton(body, 1002, 1003, 1003);  // declined every time the page opens
        Focus(body, 2);
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == 1002 || LOWORD(wParam) == 1003)) {
        bool accepted = LOWORD(wParam) == 1002 && IsDlgButtonChecked(body, 1002) == BST_CHECKED;
        SetButtonState(accepted ? (gWizard.buttonMask | kButtonNext) : (gWizard.buttonMask & ~kButtonNext));
        return 0;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

// --- Destination folder ------------------------------------------------------

static void ShowSpaceFigures(HWND body) {
    uint32_t freeMB = 0, requiredMB = 0;
    SpaceFigures(&freeMB, &requiredMB);
    char text[256];
    FormatText1(text, sizeof text, LookupString(3, 8), NumberArg(freeMB));
    RenderFormattedText(GetDlgItem(body, 1019), text);
    FormatText1(text, sizeof text, LookupString(3, 8), NumberArg(requiredMB));
    RenderFormattedText(GetDlgItem(body, 1016), text);
}

static int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data) {
    const char* path = (const char*)data;
    if (message == BFFM_INITIALIZED) {
        if (path && path[0] && SetCurrentDirectoryA(path)) {
            SendMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)path);
            SendMessageA(window, BFFM_ENABLEOK, 0, 1);
        } else {
            SendMessageA(window, BFFM_ENABLEOK, 0, 0);
        }
    } else if (message == BFFM_SELCHANGED) {
        char selected[MAX_PATH] = "";
        bool ok = SHGetPathFromIDListA((LPITEMIDLIST)lParam, selected) && selected[0];
        SendMessageA(window, BFFM_ENABLEOK, 0, ok ? 1 : 0);
    }
    return 0;
}

int BrowseForFolder(HWND owner, char* path) {
    IMalloc* shellMalloc = nullptr;
    if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return 0;
    char display[MAX_PATH];
    BROWSEINFOA bi;
    memset(&bi, 0, sizeof bi);
    bi.hwndOwner = owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = LookupString(7, 1);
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
        shellMalloc->Free(list);
    }
    shellMalloc->Release();
    return chosen;
}

// A message of group 7 with its argument where the text has a place for it
// ("%s"); other texts are taken as they stand.
static void FormatMessageText(char* dest, uint32_t cap, const char* text, const char* argument) {
    if (strstr(text, "%s")) FormatText1(dest, cap, text, TextArg(argument));
    else CopyBounded(dest, cap, text);
}

static bool FolderNext(HWND body) {
    GetDlgItemTextA(body, 1004, gRun.installFolder, kPathSize);
    int check = CheckInstallFolder();
    if (check == kErrDeclinedFolder) return false;
    if (check) {
        ShowMessage(LookupString(7, check), kMbIconInformation);
        return false;
    }
    if (!RequiredFilePresent()) {
        ShowMessage(LookupString(7, 35), kMbIconInformation);
        return false;
    }
    gInstallRun.requiredFileChecked = true;
    RenderFormattedText(GetDlgItem(body, 1001), LookupString(7, 4));
    RenderFormattedText(GetDlgItem(body, 1002), "");
    RenderFormattedText(GetDlgItem(body, 1003), "");
    int disk = DiskCheck();
    for (int i = 0; i < 3; ++i) RenderFormattedText(GetDlgItem(body, 1001 + i), LookupString(3, 3 + i));
    if ((disk & 1) && ShowMessage(LookupString(7, 11), kMbYesNo | kMbIconQuestion) != kIdYes) return false;
    if (disk & 2) {
        char text[1024];
        FormatMessageText(text, sizeof text, LookupString(7, 10), gRun.runErrorArg);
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
        SetDlgItemTextA(body, 1004, shown);
        // The field reported the shown text as typed: the setting keeps its
        // trailing backslash.
        if (gRun.installFolder[0] && !EndsWithBackslash(gRun.installFolder))
            AppendBounded(gRun.installFolder, kPathSize, "\\");
        gInstallRun.requiredFileChecked = gInstallRun.folderChecksDone = false;
        RenderFormattedText(GetDlgItem(body, 1017), LookupString(3, 6));
        RenderFormattedText(GetDlgItem(body, 1018), LookupString(3, 7));
        ShowSpaceFigures(body);
        SetDlgItemTextA(body, 1005, "...");
        if (LanguageFlags() & lang::kFolderChangeable) {
            if (!gRun.installFolder[0]) {
                Focus(body, 1004);
                return FALSE;
            }
        } else {
            SendDlgItemMessageA(body, 1004, EM_SETREADONLY, TRUE, 0);
            EnableWindow(GetDlgItem(body, 1005), FALSE);
        }
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (gWizard.fixedPage != 0xFFFF && id != 1004 && id != 1005) return PageBodyDefault(body, message, wParam, lParam);
        if (id == 1004) {
            char typed[kPathSize];
            GetDlgItemTextA(body, 1004, typed, sizeof typed);
            if (!EqualsNoCase(typed, gRun.installFolder)) {
                CopyBounded(gRun.installFolder, kPathSize, typed);
                ShowSpaceFigures(body);
            }
            return 0;
        }
        if (id == 1005) {
            GetDlgItemTextA(body, 1004, gRun.installFolder, kPathSize);
            char chosen[kPathSize];
            CopyBounded(chosen, sizeof chosen, gRun.installFolder);
            if (BrowseForFolder(gWizardPanels.frame, chosen)) {
                bool append = (LanguageFlags() & lang::kAppendDisplayName) != 0;
                TakeBrowsedFolder(gRun.installFolder, kPathSize, chosen,
                                  append ? LanguageString(lang::kDisplayName) : nullptr);
                SetDlgItemTextA(body, 1004, gRun.installFolder);
            }
            return 0;
        }
        if (id == 1 && !FolderNext(body)) return VetoCommand(body);
        if (id == 1) return 0;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK ReadyPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        char folder[kPathSize], text[1024];
        FolderForDisplay(folder);
        FormatText1(text, sizeof text, LookupString(4, 3), TextArg(folder));
        RenderFormattedText(GetDlgItem(body, 1001), text);
        SetButtonCaption(2, 3);
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1) {
        if (gInstallRun.readOnlyFound && *LookupString(7, 7) &&
            ShowMessage(LookupString(7, 7), kMbYesNo | kMbIconQuestion) == kIdNo)
            return VetoCommand(body);
        return 0;
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK LanguagePageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonBack | kButtonNext | kButtonCancel);
        for (int i = 0; i < gPackage.languageCount && i < 16; ++i) {
            const LanguageSlot& s = gPackage.slots[i];
            uint32_t offset = FieldU32(s.language.data, s.language.size, lang::kLanguageName);
            if (IsStringAt(s.language.data, s.language.size, offset))
                SetDlgItemTextA(body, 1021 + i, (const char*)s.language.data + offset);
        }
        CheckRadioButton(body, 1021, 1036, 1021 + gPackage.currentSlot);
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) >= 1021 && LOWORD(wParam) <= 1036) {
        for (int i = 0; i < gPackage.languageCount && i < 16; ++i) {
            if (IsDlgButtonChecked(body, 1021 + i) == BST_CHECKED) {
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
    if (!page || (!p.lineChanged && p.percent == p.shownPercent)) return;
    DWORD t = GetTickCount();
    if (!now && t - p.lastPaint < kRepaintInterval) return;
    p.lastPaint = t;
    if (!IsWindow(page)) return;
    if (p.lineChanged) SetDlgItemTextA(page, 1008, p.fileLine);
    p.lineChanged = false;
    if (p.percent != p.shownPercent) {
        char text[16];
        FormatText1(text, sizeof text, "%d%%", NumberArg(p.percent));
        SetDlgItemTextA(page, 1010, text);
        if (gWizardWindows.progressBar) SendMessageA(gWizardWindows.progressBar, PBM_SETPOS, p.percent, 0);
        p.shownPercent = p.percent;
    }
}

static void ShowPercent(int percent) {
    gPendingProgress.percent = percent;
    FlushProgressDisplay(false);
}

static void ShowFileLine(const char* text) {
    CopyBounded(gPendingProgress.fileLine, kPathSize, text);
    gPendingProgress.lineChanged = true;
    FlushProgressDisplay(false);
}

static void RestoreProgressTexts() {
    HWND page = gWizardWindows.progressPage;
    if (!page) return;
    if (gWizardPanels.header) RenderFormattedText(GetDlgItem(gWizardPanels.header, 1047), LookupString(5, 1));
    RenderFormattedText(GetDlgItem(page, 1001), LookupString(5, 3));
}

void AttachProgressPage(HWND page) {
    gWizardWindows.progressPage = page;
    gWizardWindows.progressBar = GetDlgItem(page, 1009);
    if (gWizardWindows.progressBar) SendMessageA(gWizardWindows.progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    gPendingProgress.lineChanged = false;
    gPendingProgress.percent = gPendingProgress.shownPercent = 0;
    gPendingProgress.lastPaint = GetTickCount() - kRepaintInterval;  // the first report paints at once
    gProgressDisplay.setPercent = ShowPercent;
    gProgressDisplay.setFileName = ShowFileLine;
    gProgressTexts.restore = RestoreProgressTexts;
}

INT_PTR CALLBACK ProgressPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        OpenPage(body, kButtonCancel);
        AttachProgressPage(body);
        SetButtonCaption(4, 5);
        Focus(body, 2);
        if (gWizard.fixedPage != 0xFFFF) return FALSE;
        if (!PrepareInstall()) {
            gWizard.pageResult = kPageNext;
        } else if (gInstallRun.downloadPhase) {
            if (gWizardPanels.header) RenderFormattedText(GetDlgItem(gWizardPanels.header, 1047), LookupString(5, 4));
            RenderFormattedText(GetDlgItem(body, 1001), LookupString(5, 5));
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 2 && gWizard.fixedPage == 0xFFFF && !gWizard.cancelLock &&
        !gInstallRun.noCancel) {
        if (AskThenInform(13, 15)) {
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
    FormatMessageText(dest, 1024, LookupString(7, item), gRun.runErrorArg);
}

static bool AnyResult(uint16_t code) {
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        if (LoadU16(FileEntryAt(i, &size) + entry::kState) == code) return true;
    }
    return false;
}

static void ReportFailure(HWND body) {
    HWND t0 = GetDlgItem(body, 1000), t1 = GetDlgItem(body, 1001), t2 = GetDlgItem(body, 1002);
    if (t1) ShowWindow(t1, SW_HIDE);
    if (t2) ShowWindow(t2, SW_HIDE);
    // The report takes the room of the texts below it; a layout without
    // 1002 gives the room of 1001, so a long report is not cut.
    HWND last = t2 ? t2 : t1;
    if (t0 && last) {
        RECT r0, r2;
        GetWindowRect(t0, &r0);
        GetWindowRect(last, &r2);
        MapWindowPoints(nullptr, body, (POINT*)&r0, 2);
        MapWindowPoints(nullptr, body, (POINT*)&r2, 2);
        MoveWindow(t0, r0.left, r0.top, r0.right - r0.left, r2.bottom - r0.top, TRUE);
    }
    gWizard.aborted = true;
    gRun.aborted = true;
    if (gRun.runError == kErrVolumeGivenUp) {
        RenderFormattedText(t0, LookupString(7, 15));
        return;
    }
    char* buffer = (char*)AllocBlock(2048);
    if (!buffer) return;
    char* reason = buffer + 1024;
    int code = gRun.runError;
    if (code == kErrSystem) {
        CopyBounded(reason, 1024, gRun.runErrorArg);
        AppendBounded(reason, 1024, ": ");
        size_t n = strlen(reason);
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, gRun.systemErrorNumber, 0,
                       reason + n, (DWORD)(1024 - n < 500 ? 1024 - n : 500), nullptr);
    } else if (code == kErrInvalidData) {
        CopyBounded(reason, 1024, gRun.runErrorArg);
        if (gRun.runErrorArg[0]) AppendBounded(reason, 1024, ": ");
        char message[1024];
        FormatRunMessage(message, 31);
        AppendBounded(reason, 1024, message);
        if (gStream.diagnostic) {
            char diag[32];
            FormatText1(diag, sizeof diag, " (error %4.4X)", NumberArg(gStream.diagnostic));
            AppendBounded(reason, 1024, diag);
        }
    } else {
        FormatRunMessage(reason, code);
    }
    FormatText1(buffer, 1024, LookupString(6, 5), TextArg(reason));
    RenderFormattedText(t0, buffer);
    FreeBlock(buffer);
}

void SettleRunOutcome() {
    if (*LookupString(6, 9)) gRun.restartRequest = kRestartNeeded;
    if (gRun.runError) gRun.restartRequest = kRestartNone;
    if (gRun.runError == 0 && AnyResult(kResultDenied)) gRun.runError = kErrCannotReplace;
}

INT_PTR CALLBACK FinishPageProc(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SettleRunOutcome();
        OpenPage(body, kButtonNext | kCancelWithoutQuestion);
        RenderFormattedText(GetDlgItem(body, 1003), "");
        HWND view = GetDlgItem(body, 1014), launch = GetDlgItem(body, 1015);
        if (view) ShowWindow(view, SW_HIDE);
        if (launch) {
            CheckDlgButton(body, 1015, gRun.launchOption ? BST_CHECKED : BST_UNCHECKED);
            ShowWindow(launch, SW_HIDE);
        }
        if (gRun.runError == 0) {
            bool viewShown = false;
            if ((LanguageFlags() & lang::kFinishView) && *LookupString(6, 6) && view) {
                SetWindowTextA(view, LookupString(6, 6));
                ShowWindow(view, SW_SHOW);
                viewShown = true;
            }
            if (!gRun.restartRequest && (LanguageFlags() & lang::kFinishLaunch) && *LookupString(6, 7) && launch) {
                SetWindowTextA(launch, LookupString(6, 7));
                ShowWindow(launch, SW_SHOW);
                if (!viewShown && !*LookupString(6, 3) && view) {
                    RECT rv, rl;
                    GetWindowRect(view, &rv);
                    GetWindowRect(launch, &rl);
                    MapWindowPoints(nullptr, body, (POINT*)&rv, 2);
                    MapWindowPoints(nullptr, body, (POINT*)&rl, 2);
                    MoveWindow(launch, rl.left, rv.top, rl.right - rl.left, rl.bottom - rl.top, TRUE);
                    RenderFormattedText(GetDlgItem(body, 1001), LookupString(6, 4));
                    RenderFormattedText(GetDlgItem(body, 1002), "");
                }
            }
            RenderFormattedText(GetDlgItem(body, 1003), "");
            RunActions(kStage2, 0, 1);
        } else {
            ReportFailure(body);
        }
        FocusNext();
        return FALSE;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (id == 1 || id == 2) {
            gWizard.pageResult = kPageCancel;
            return VetoCommand(body);
        }
        if (id == 1014) {
            RunActions(kStage4, 2, 1);
            return VetoCommand(body);
        }
        if (id == 1015) {
            gRun.launchOption = IsDlgButtonChecked(body, 1015) == BST_CHECKED;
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
            ShowWindow(GetDlgItem(bar, 1045), SW_HIDE);
            ShowWindow(GetDlgItem(bar, 1), SW_HIDE);
            SendDlgItemMessageA(bar, 1, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            SendDlgItemMessageA(bar, 2, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
        char text[sizeof kClosingMessage];
        for (size_t i = 0; i < sizeof kClosingMessage; ++i) text[i] = (char)(kClosingMessage[i] ^ 0x5A);
        RenderFormattedText(GetDlgItem(body, 100), text);
        Focus(body, 2);
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == 1 || LOWORD(wParam) == 2)) {
        gWizard.pageResult = kPageCancel;
        return VetoCommand(body);
    }
    return PageBodyDefault(body, message, wParam, lParam);
}

INT_PTR CALLBACK RestartQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ApplyFontToChildren(dialog, gWizardWindows.font);
        SetWindowTextA(dialog, LookupString(7, 0));
        SetDlgItemTextA(dialog, 1, LookupString(8, 6));
        SetDlgItemTextA(dialog, 2, LookupString(8, 2));
        RenderFormattedText(GetDlgItem(dialog, 1000), LookupString(6, 8));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == 1 || LOWORD(wParam) == 2)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return HandleRichEditNotify(dialog, message, wParam, lParam);
}
