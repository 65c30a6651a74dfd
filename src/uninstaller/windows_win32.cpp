// The uninstaller's windows: the hidden main window that owns every box,
// the message boxes, the read-only question (dialog 109) and the progress
// window (dialog 110). Every text comes from the texts record.
#include <string.h>

#include "run/system_win32.h"
#include "uninstaller/uninstaller_win32.h"

#include <commctrl.h>

#include "common/format.h"
#include "uninstaller/uninstall_records.h"

static const char kWindowClass[] = "DoreduDeClass";

// Every window and box takes text 0 of the stream as its caption; the caption is empty when the
// stream has no such text.
static void Caption(char* out, size_t cap) { RecordText(kTextCaption, out, cap); }

// The main window only owns the boxes and dialogs and handles no message itself.
static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

// The window is created without WS_VISIBLE and centred on the primary screen: on a 1920 by 1080
// screen x is (1920-320)/2 = 800 and y is (1080-200)/2 = 440.
bool CreateUninstallerWindow() {
    LoadCommonControls();
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = gUninstaller.instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    char caption[512];
    Caption(caption, sizeof caption);
    const int width = 320, height = 200;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    gUninstaller.mainWindow = CreateWindowExA(0, kWindowClass, caption, WS_OVERLAPPEDWINDOW, x, y,
                                              width, height, nullptr, nullptr,
                                              gUninstaller.instance, nullptr);
    // On false the run ends with exit code -1.
    return gUninstaller.mainWindow != nullptr;
}

void DestroyUninstallerWindows() {
    // Closed first so that progressWindow is cleared; destroying only the owner would leave that
    // handle pointing at a destroyed window.
    CloseProgressWindow();
    if (gUninstaller.mainWindow) DestroyWindow(gUninstaller.mainWindow);
    gUninstaller.mainWindow = nullptr;
}

int UninstallerMessage(const char* text, unsigned type) {
    char caption[512];
    Caption(caption, sizeof caption);
    // With no main window the box has no owner.
    return MessageBoxA(gUninstaller.mainWindow, text, caption, type);
}

int UninstallerQuestion(int textIndex, const char* path, unsigned type, int defaultAnswer) {
    char text[1024], message[1024 + kPathSize];
    RecordText(textIndex, text, sizeof text);
    // An empty text means the stream asks nothing here, and defaultAnswer stands in for the user's
    // choice without any box.
    if (!text[0]) return defaultAnswer;
    FormatText1(message, sizeof message, text, TextArg(path));
    return UninstallerMessage(message, type);
}

void PumpUninstallerMessages() {
    MSG msg;
    // Drains the queue without waiting, so long removal loops keep the windows painted. The
    // progress dialog's messages go through IsDialogMessageA for its keyboard handling.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (gUninstaller.progressWindow && IsDialogMessageA(gUninstaller.progressWindow, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// --- Dialog 109: a read-only file ---

static INT_PTR CALLBACK ReadOnlyProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    // l is the path passed to DialogBoxParamA. The title is text 0 and the question is text 9 with
    // the path. The four buttons take texts 3 to 6, so kButtons must keep the order of the enum.
    case WM_INITDIALOG: {
        char text[1024], formatted[1024 + kPathSize];
        Caption(text, sizeof text);
        SetWindowTextA(dialog, text);
        RecordText(kTextReadOnly, text, sizeof text);
        FormatText1(formatted, sizeof formatted, text, TextArg((const char*)l));
        SetDlgItemTextA(dialog, kReadOnlyTextId, formatted);
        static const int kButtons[4] = {kReadOnlyYes, kReadOnlyYesToAll, kReadOnlyNo, kReadOnlyNoToAll};
        for (int i = 0; i < 4; ++i) {
            RecordText(kTextYes + i, text, sizeof text);
            SetDlgItemTextA(dialog, kButtons[i], text);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(w);
        if (id == kReadOnlyYes || id == kReadOnlyYesToAll || id == kReadOnlyNo ||
            id == kReadOnlyNoToAll) {
            // The button id itself is the dialog's result, which AskReadOnly passes on.
            EndDialog(dialog, id);
            return TRUE;
        }
        if (id == IDCANCEL) {  // Escape or the close box: the file stays
            EndDialog(dialog, kReadOnlyNo);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int AskReadOnly(const char* path) {
    INT_PTR id = DialogBoxParamA(gUninstaller.instance, MAKEINTRESOURCEA(kReadOnlyDialog),
                                 gUninstaller.mainWindow, ReadOnlyProc, (LPARAM)path);
    // DialogBoxParamA gives 0 or -1 when the dialog cannot be shown; both become kReadOnlyNo, so
    // the file stays.
    return id > 0 ? (int)id : kReadOnlyNo;
}

// --- Dialog 110: progress ---

static INT_PTR CALLBACK ProgressProc(HWND, UINT message, WPARAM, LPARAM) {
    // TRUE only for WM_INITDIALOG lets the dialog manager set the focus; every other message gets
    // the default dialog handling.
    return message == WM_INITDIALOG;
}

void OpenProgressWindow() {
    // The dialog is modeless, so removal goes on in this thread. If creation fails, progressWindow
    // stays null and SetProgressText and ProgressStep return early.
    HWND dialog = CreateDialogParamA(gUninstaller.instance, MAKEINTRESOURCEA(kProgressDialog),
                                     gUninstaller.mainWindow, ProgressProc, 0);
    if (!dialog) return;
    gUninstaller.progressWindow = dialog;
    char caption[512];
    Caption(caption, sizeof caption);
    SetWindowTextA(dialog, caption);
    // A range of 0 to 100 lets PBM_SETPOS take the percentage directly.
    SendDlgItemMessageA(dialog, kProgressBarId, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SetProgressText(kTextFiles);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    // Pumped once so the dialog is painted before the first removal blocks.
    PumpUninstallerMessages();
}

void CloseProgressWindow() {
    if (gUninstaller.progressWindow) DestroyWindow(gUninstaller.progressWindow);
    gUninstaller.progressWindow = nullptr;
}

void SetProgressText(int textIndex) {
    if (!gUninstaller.progressWindow) return;
    char text[1024];
    RecordText(textIndex, text, sizeof text);
    SetDlgItemTextA(gUninstaller.progressWindow, kProgressTextId, text);
    PumpUninstallerMessages();
}

void ProgressStep() {
    // Counted even without a window, so progressDone stays right if the window opens later.
    ++gUninstaller.progressDone;
    if (!gUninstaller.progressWindow) return;
    // The bar moves when its percentage does, and the window is served
    // every few milliseconds rather than after each of thousands of files.
    int percent = ProgressPercent(gUninstaller.progressDone, gUninstaller.progressTotal);
    if (percent != gUninstaller.progressShown) {
        gUninstaller.progressShown = percent;
        SendDlgItemMessageA(gUninstaller.progressWindow, kProgressBarId, PBM_SETPOS, (WPARAM)percent, 0);
    }
    DWORD now = GetTickCount();
    // Unsigned subtraction stays correct across GetTickCount's wrap: served at 0xFFFFFFF0 and now
    // 0x0E gives 30.
    if (now - gUninstaller.progressServedAt >= 30) {
        gUninstaller.progressServedAt = now;
        PumpUninstallerMessages();
    }
}
