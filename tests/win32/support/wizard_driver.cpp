/*
 * Drives a setup wizard running in another process by finding its windows and posting or sending
 * messages to them, as a person would click and type. WizardDriver keeps the process handle and id
 * from Start, and FollowChild can replace them with a child's. Every lookup then searches the
 * top-level windows of that pid. MainWindow leads to Frame, and Frame's dialog children give Bar,
 * Header and Body. Page names the current page by the control ids the body holds. Waits poll in
 * 100 ms steps and mostly end early once the process exits; failures a test must see go through
 * Fail.
 */
#include "support/wizard_driver.h"

#include <stdio.h>
#include <string.h>
#include <tlhelp32.h>

#include <utility>

#include "package/control_ids.h"
#include "support/test_support.h"

namespace testsupport {

namespace {

// Gives an empty string when GetClassNameA fails, for instance for a window that no longer exists.
std::string ClassOf(HWND w) {
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    return cls;
}

std::string WindowText(HWND w) {
    if (!w) return "";
    char text[8192] = "";
    // Reads at most 8191 characters plus the terminator. A null window gives an empty string
    // without sending anything.
    SendMessageA(w, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

struct TopLevelSearch {
    DWORD pid;
    std::string cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND w, LPARAM data) {
    TopLevelSearch* s = (TopLevelSearch*)data;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    // Always returns TRUE so every top-level window is examined. Matches keep the order
    // EnumWindows reports them in.
    if (owner == s->pid && ClassOf(w) == s->cls) s->found.push_back(w);
    return TRUE;
}

std::vector<HWND> TopLevel(DWORD pid, const char* cls) {
    TopLevelSearch s{pid, cls, {}};
    EnumWindows(CollectTopLevel, (LPARAM)&s);
    return s.found;
}

// One reporter for the whole process. While it is null, failures go to stderr.
DriverFailureReporter gReporter = nullptr;

void Fail(const std::string& what) {
    if (gReporter)
        gReporter(what);
    else
        fprintf(stderr, "wizard driver: %s\n", what.c_str());
}

// The controls of a page body, "id:class" each, for a page the driver
// cannot tell.
std::string DescribeControls(HWND body) {
    std::string out;
    for (HWND c = GetWindow(body, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!out.empty()) out += " ";
        // Gives, for example, "1001:Button 1002:Static", listing the body's direct children in
        // GetWindow order.
        out += std::to_string(GetDlgCtrlID(c)) + ":" + ClassOf(c);
    }
    return out.empty() ? "no controls" : out;
}

std::vector<HWND> DialogChildren(HWND parent) {
    std::vector<HWND> out;
    // Only direct children with the standard dialog class are returned, in GetWindow order.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == "#32770") out.push_back(c);
    return out;
}

}  // namespace

void SetDriverFailureReporter(DriverFailureReporter reporter) { gReporter = reporter; }

WizardDriver::~WizardDriver() {
    if (process_) {
        // A process still running when the driver is destroyed is terminated with exit code
        // 0xDEAD. It is then waited for, up to 10 seconds, before its handle is closed.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 0xDEAD);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
    }
}

bool WizardDriver::Start(const std::string& exe, const std::vector<std::string>& args) {
    std::string cmd = BuildCommandLine(exe, args);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // The wizard keeps the caller's standard handles, unlike RunProcess's NUL ones.
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    return true;
}

bool WizardDriver::FollowChild(const std::string& namePrefix, DWORD timeout_ms, std::string* exeName) {
    DWORD parent = pid_;
    // Polls every 100 ms for a process whose parent is the current pid_ and whose exe name starts
    // with namePrefix, ignoring case.
    for (DWORD waited = 0; waited <= timeout_ms; waited += 100) {
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        DWORD child = 0;
        PROCESSENTRY32 p;
        p.dwSize = sizeof p;
        for (BOOL more = Process32First(snap, &p); more && !child; more = Process32Next(snap, &p))
            if (p.th32ParentProcessID == parent && p.th32ProcessID != parent &&
                _strnicmp(p.szExeFile, namePrefix.c_str(), namePrefix.size()) == 0) {
                child = p.th32ProcessID;
                if (exeName) *exeName = p.szExeFile;
            }
        CloseHandle(snap);
        // On success process_ and pid_ refer to the child, and the parent's handle is closed.
        // Later lookups, Wait and the destructor then act on the child.
        HANDLE h = child ? OpenProcess(PROCESS_ALL_ACCESS, FALSE, child) : nullptr;
        if (h) {
            if (process_) CloseHandle(process_);
            process_ = h;
            pid_ = child;
            return true;
        }
        // A child that was found but could not be opened is looked for again on the next round.
        Sleep(100);
    }
    return false;
}

HWND WizardDriver::MainWindow() const {
    // When the process has several such windows, the first one reported is used.
    std::vector<HWND> w = TopLevel(pid_, "DezaDiClass");
    return w.empty() ? nullptr : w[0];
}

HWND WizardDriver::Frame() const {
    HWND main = MainWindow();
    if (!main) return nullptr;
    // Inside a plain main window the frame is its child; over a background
    // window it is a captioned pop-up owned by it.
    std::vector<HWND> children = DialogChildren(main);
    if (!children.empty()) return children[0];
    for (HWND w : TopLevel(pid_, "#32770"))
        if (GetWindow(w, GW_OWNER) == main) return w;
    return nullptr;
}

HWND WizardDriver::Bar() const {
    HWND frame = Frame();
    if (!frame) return nullptr;
    for (HWND d : DialogChildren(frame))
        if (GetDlgItem(d, 2) && GetDlgItem(d, 1045)) return d;
    return nullptr;
}

HWND WizardDriver::Header() const {
    HWND frame = Frame();
    if (!frame) return nullptr;
    for (HWND d : DialogChildren(frame))
        if (GetDlgItem(d, 1046)) return d;
    return nullptr;
}

HWND WizardDriver::Body() const {
    HWND frame = Frame(), bar = Bar(), header = Header();
    if (!frame) return nullptr;
    for (HWND d : DialogChildren(frame)) {
        // Hidden dialog children are passed over, so only a page that is shown counts.
        if (d == bar || d == header || !IsWindowVisible(d)) continue;
        if (GetWindow(d, GW_CHILD)) return d;  // the side panel has no controls
    }
    return nullptr;
}

std::string WizardDriver::Page() const {
    HWND body = Body();
    if (!body) return "";
    auto has = [body](int id) { return GetDlgItem(body, id) != nullptr; };
    // The checks run in this order: a body with both a progress bar and a folder field reads as
    // "progress".
    if (has(kProgressBar)) return "progress";
    if (has(kFolderField)) return "folder";
    if (has(kViewButton) || has(kLaunchBox)) return "finish";
    if (has(kFirstLanguageButton)) return "language";
    if (has(kClosingText)) return "closing";
    // The class test keeps a kAcceptButton id on a control other than a Button from marking the
    // licence page.
    if (has(kAcceptButton) && ClassOf(GetDlgItem(body, kAcceptButton)) == "Button") return "licence";
    HWND header = Header();
    bool headed = header && IsWindowVisible(header);
    // The welcome page has the side panel (no header); the information
    // page's second text is a scrolling box, the ready page's a plain text.
    if (!headed && has(kPageText) && has(kPageText + 1)) return "welcome";
    if (headed && has(kPageText) && has(kPageText + 1)) {
        HWND second = GetDlgItem(body, kPageText + 1);
        // A vertical scroll bar or a client edge on the second text marks the information page.
        bool boxed = (GetWindowLongA(second, GWL_STYLE) & WS_VSCROLL) ||
                     (GetWindowLongA(second, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        return boxed ? "information" : "ready";
    }
    // Anything else becomes a description for failure messages, such as "unknown page:
    // 1001:Static, no header".
    return "unknown page: " + DescribeControls(body) + (headed ? ", with header" : ", no header");
}

bool WizardDriver::WaitPage(const std::string& page, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
        // A match does not count while a message box is up, and the page must still match after
        // 150 ms.
        if (Page() == page && !MessageBoxWindow()) {
            Sleep(150);  // let the page finish setting itself up
            if (Page() == page) return true;
        }
        // Returns false at once when the process has exited.
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return false;
        Sleep(100);
    }
    return false;
}

bool WizardDriver::Press(int id) {
    // A person waits for a button that is about to be enabled; a button
    // still hidden or disabled after that is one nobody could press.
    HWND bar = nullptr, button = nullptr;
    // Up to 40 tries 50 ms apart, about 2 seconds, stopping early if the process ends.
    for (int i = 0; i < 40; ++i) {
        bar = Bar();
        button = bar ? GetDlgItem(bar, id) : nullptr;
        if (button && IsWindowVisible(button) && IsWindowEnabled(button)) {
            // PostMessageA returns without waiting for the wizard to handle the click.
            PostMessageA(bar, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
            return true;
        }
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) break;
    }
    // The reason names the first condition that fails: no bar, then no button, then hidden, then
    // disabled.
    std::string state = !bar ? "no button bar" : !button ? "no such button" : !IsWindowVisible(button) ? "hidden"
                                                                                                       : "disabled";
    Fail("Press(" + std::to_string(id) + "): the button cannot be pressed (" + state + ") on page \"" + Page() +
         "\"");
    return false;
}

void WizardDriver::Click(int id) {
    HWND c = GetDlgItem(Body(), id);
    // BM_CLICK is sent, so the call returns only after the wizard has handled the click. A missing
    // control is ignored.
    if (c) SendMessageA(c, BM_CLICK, 0, 0);
}

void WizardDriver::ClickLater(int id) {
    HWND body = Body();
    // Unlike Click, the click is posted, so the call returns before the wizard handles it.
    if (body) PostMessageA(body, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(body, id));
}

static BOOL CALLBACK FindClass(HWND child, LPARAM param) {
    auto* search = (std::pair<const char*, bool>*)param;
    char name[64] = "";
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, search->first) == 0) search->second = true;
    // Returning FALSE stops EnumChildWindows at the first match.
    return !search->second;
}

bool WizardDriver::PressInDialog(const char* childClass, int id, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
        // Searches the visible dialogs of this process for a descendant of class childClass,
        // ignoring case. EnumChildWindows also reaches grandchildren.
        for (HWND w : TopLevel(pid_, "#32770")) {
            std::pair<const char*, bool> search(childClass, false);
            if (!IsWindowVisible(w)) continue;
            EnumChildWindows(w, FindClass, (LPARAM)&search);
            if (!search.second) continue;
            Sleep(300);  // let the dialog finish opening
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(w, id));
            // Waits up to 2.5 seconds for the dialog to close, but returns true either way.
            for (int i = 0; i < 50 && IsWindow(w); ++i) Sleep(50);
            return true;
        }
        Sleep(100);
    }
    return false;
}

std::string WizardDriver::AnswerDialog(int hasId, int id, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
        for (HWND w : TopLevel(pid_, "#32770")) {
            if (!IsWindowVisible(w) || !GetDlgItem(w, hasId)) continue;
            Sleep(300);  // let the dialog finish opening
            // The text of control 1000 is read before answering, since the dialog may be gone
            // afterwards.
            std::string text = WindowText(GetDlgItem(w, 1000));
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(w, id));
            for (int i = 0; i < 50 && IsWindow(w); ++i) Sleep(50);
            // A single space stands for a dialog with no text, so only "" means that no dialog was
            // answered within timeout_ms.
            return text.empty() ? " " : text;
        }
        Sleep(100);
    }
    return "";
}

void WizardDriver::Type(int id, const std::string& text) {
    HWND body = Body();
    HWND c = GetDlgItem(body, id);
    if (!c) return;
    SendMessageA(c, WM_SETTEXT, 0, (LPARAM)text.c_str());  // the field reports the change itself
}

bool WizardDriver::IsChecked(int id) const {
    return SendMessageA(GetDlgItem(Body(), id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool WizardDriver::IsEnabled(int id, bool inBar) const {
    HWND c = GetDlgItem(inBar ? Bar() : Body(), id);
    return c && IsWindowEnabled(c);
}

std::string WizardDriver::Text(int id) const { return WindowText(GetDlgItem(Body(), id)); }
std::string WizardDriver::HeaderText(int id) const { return WindowText(GetDlgItem(Header(), id)); }
std::string WizardDriver::BarText(int id) const { return WindowText(GetDlgItem(Bar(), id)); }

// The text of a message box (static 0xFFFF) or of the restart question
// (static 1000 beside its two buttons); nullptr for other dialogs.
static HWND QuestionText(HWND box) {
    if (HWND text = GetDlgItem(box, 0xFFFF)) return text;
    HWND text = GetDlgItem(box, 1000);
    char kind[16] = "";
    if (text) GetClassNameA(text, kind, sizeof kind);
    // Control 1000 counts only if it is a Static and the dialog also has controls 1 and 2.
    return lstrcmpiA(kind, "Static") == 0 && GetDlgItem(box, 1) && GetDlgItem(box, 2) ? text : nullptr;
}

HWND WizardDriver::MessageBoxWindow() const {
    // The first visible dialog that has question text. Wizard dialogs without such text are never
    // taken for a message box.
    for (HWND w : TopLevel(pid_, "#32770"))
        if (IsWindowVisible(w) && QuestionText(w)) return w;
    return nullptr;
}

std::string WizardDriver::MessageBoxText() const {
    HWND box = MessageBoxWindow();
    return box ? WindowText(QuestionText(box)) : "";
}

std::string WizardDriver::Answer(const std::string& contains, int id, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
        HWND box = MessageBoxWindow();
        if (box) {
            std::string text = WindowText(QuestionText(box));
            // A box whose text lacks contains is left alone and checked again until timeout_ms
            // runs out.
            if (text.find(contains) != std::string::npos) {
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
                for (int i = 0; i < 50 && IsWindow(box); ++i) Sleep(50);
                return text.empty() ? " " : text;
            }
        }
        Sleep(100);
    }
    return "";
}

bool WizardDriver::Screenshot(const std::string& path) const {
    return SaveWindowPicture(MainWindow(), path);
}

HWND WizardDriver::DialogWith(int hasId) const {
    for (HWND w : TopLevel(pid_, "#32770"))
        if (IsWindowVisible(w) && GetDlgItem(w, hasId)) return w;
    return nullptr;
}

bool SaveWindowPicture(HWND window, const std::string& path) {
    if (!window) return false;
    RECT r;
    GetWindowRect(window, &r);
    // The picture is copied from the screen, so anything overlapping the window is captured with
    // it.
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap is deselected first, because GetDIBits must not be given a bitmap that is
    // selected into a device context.
    SelectObject(mem, old);
    BITMAPINFOHEADER bi;
    memset(&bi, 0, sizeof bi);
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    // A positive height means a bottom-up bitmap, which is the row order GetDIBits writes here and
    // the file stores.
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    // Rows are padded to a multiple of 4 bytes: w = 101 gives 303 bytes, rounded up to 304.
    int stride = ((w * 3) + 3) & ~3;
    std::string pixels((size_t)stride * h, '\0');
    GetDIBits(mem, bmp, 0, h, &pixels[0], (BITMAPINFO*)&bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER fh;
    memset(&fh, 0, sizeof fh);
    fh.bfType = 0x4D42;
    // The pixels follow the two headers directly; a 24-bit bitmap has no colour table.
    fh.bfOffBits = sizeof fh + sizeof bi;
    fh.bfSize = fh.bfOffBits + (DWORD)pixels.size();
    std::string file((const char*)&fh, sizeof fh);
    file.append((const char*)&bi, sizeof bi);
    file += pixels;
    return WriteFileBytes(path, file);
}

void WizardDriver::CloseAll(DWORD timeout_ms) {
    DWORD start = GetTickCount();
    // What a close may bring: the cancel question (Yes/No), then after Yes
    // the notice that setup did not finish (OK).
    enum { kNothing, kQuestion, kNotice } expect = kNothing;
    // Unsigned subtraction of GetTickCount values stays correct when the counter wraps around.
    while (GetTickCount() - start < timeout_ms) {
        // Each round waits 100 ms for the process, and CloseAll returns as soon as the process has
        // exited.
        if (WaitForSingleObject(process_, 100) == WAIT_OBJECT_0) return;
        HWND box = MessageBoxWindow();
        if (box) {
            bool yesNo = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO);
            bool okOnly = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) && !GetDlgItem(box, IDNO);
            // After a close only the question followed by the notice is expected. Any other box is
            // reported through Fail but still answered.
            if (expect == kQuestion && yesNo) {
                expect = kNotice;
            } else if (expect == kNotice && okOnly) {
                expect = kNothing;
            } else {
                Fail("CloseAll: a message box it did not expect: \"" + WindowText(QuestionText(box)) + "\"");
                expect = kNothing;
            }
            // One button only: a box ends with the last button it was sent.
            int id = GetDlgItem(box, IDYES) ? IDYES : IDOK;
            // wParam is the bare id, whose high word of 0 is BN_CLICKED.
            PostMessageA(box, WM_COMMAND, id, (LPARAM)GetDlgItem(box, id));
            for (int i = 0; i < 40 && IsWindow(box); ++i) Sleep(50);
            continue;
        }
        HWND main = MainWindow();
        if (!main) continue;
        // One close at a time: wait until it shows (a question, another page
        // or the end) before closing again.
        std::string page = Page();
        // SC_CLOSE acts like the window's close button.
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        expect = kQuestion;
        for (int i = 0; i < 40; ++i) {
            // Waits up to 2 seconds for this close to have an effect before the next round.
            if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0 || MessageBoxWindow() || Page() != page) break;
        }
    }
}

DWORD WizardDriver::Wait(DWORD timeout_ms) {
    // Returns 0xBAD when nothing was started. When the wait does not end in the process exiting,
    // the process is terminated and 0xDEAD is returned.
    if (!process_) return 0xBAD;
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process_, timeout_ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(process_, &code);
    else
        TerminateProcess(process_, 0xDEAD);
    return code;
}

}  // namespace testsupport
