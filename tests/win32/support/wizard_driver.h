// Drives a running setup.exe through its real wizard windows, as a person
// would: finds the wizard, tells which page shows (by its controls), presses
// buttons by control id, types into fields, answers message boxes by their
// text, reads control texts and saves screenshots. A step a person could not
// take (a hidden or disabled button), a page it cannot tell and a message box
// it did not expect are reported as failures (see SetDriverFailureReporter).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// Where the driver reports a failure: the tests make it a test failure
// (driver_failures.cpp); without a reporter it is printed to stderr.
using DriverFailureReporter = void (*)(const std::string& what);
void SetDriverFailureReporter(DriverFailureReporter reporter);

class WizardDriver {
public:
    WizardDriver() = default;
    ~WizardDriver();
    WizardDriver(const WizardDriver&) = delete;
    WizardDriver& operator=(const WizardDriver&) = delete;

    // Starts the program; false when it cannot be started.
    bool Start(const std::string& exe, const std::vector<std::string>& args);
    DWORD pid() const { return pid_; }
    // Goes on with the program that the started one started (a relaunched
    // copy) whose file name begins with namePrefix, and tells that name:
    // false when none appeared within timeout_ms.
    bool FollowChild(const std::string& namePrefix, DWORD timeout_ms = 15000,
                     std::string* exeName = nullptr);
    bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    // The main window, the wizard frame, its button bar and the current page body.
    HWND MainWindow() const;
    HWND Frame() const;
    HWND Bar() const;
    HWND Body() const;
    HWND Header() const;

    // "welcome", "information", "licence", "folder", "ready", "progress",
    // "finish", "language", "closing", "" when no page shows, or "unknown
    // page: ..." naming the controls seen when it is none of these.
    std::string Page() const;
    // Waits until the page shows; false after timeout_ms.
    bool WaitPage(const std::string& page, DWORD timeout_ms = 30000);

    // Presses a button of the button bar (kNextButton, kCancelButton,
    // kBackButton) as a person would: only a visible, enabled one (waiting
    // a moment for it). Otherwise reports a failure and returns false.
    bool Press(int id);
    // Clicks a button, check box or radio button of the page body.
    void Click(int id);
    // Clicks a button of the page body without waiting for what it does (a
    // button that opens a dialog of its own).
    void ClickLater(int id);
    // Presses button id of another dialog of the program, one that holds a
    // control of the class childClass (e.g. the folder browser's
    // "SysTreeView32"). False when none appeared within timeout_ms.
    bool PressInDialog(const char* childClass, int id, DWORD timeout_ms = 15000);
    // Presses button id of a dialog of the program that holds a control
    // hasId (e.g. the uninstaller's read-only question). Returns the text of
    // its control 1000 (" " when empty), or "" when none appeared.
    std::string AnswerDialog(int hasId, int id, DWORD timeout_ms = 15000);
    // Replaces the text of a page body field, as typing would.
    void Type(int id, const std::string& text);
    bool IsChecked(int id) const;
    bool IsEnabled(int id, bool inBar = false) const;
    // Text of a page body control (or of the bar/header with inBar/inHeader).
    std::string Text(int id) const;
    std::string HeaderText(int id) const;
    std::string BarText(int id) const;

    // A message box (or the restart question) of the program whose text
    // contains `contains`: presses
    // button id (IDYES 6, IDNO 7, IDOK 1, IDCANCEL 2). Returns its text, or
    // "" when none appeared within timeout_ms.
    std::string Answer(const std::string& contains, int id, DWORD timeout_ms = 15000);
    // The text of an open message box of the program, or "".
    std::string MessageBoxText() const;

    // Saves the main window's area of the screen as a 24-bit BMP.
    bool Screenshot(const std::string& path) const;
    // A visible dialog of the program that holds control hasId, or null.
    HWND DialogWith(int hasId) const;
    // The open message box of the program, or null.
    HWND MessageBoxWindow() const;
    // Closes the wizard through its close box until the program ends,
    // answering Yes to the cancel question each close asks and OK to the
    // notice after it. Any other message box is reported as a failure (and
    // answered, so that the program ends).
    void CloseAll(DWORD timeout_ms = 30000);
    // Waits for the program to end; returns its exit code, or 0xDEAD after
    // timeout_ms (the program is then terminated).
    DWORD Wait(DWORD timeout_ms = 60000);

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Saves a window's area of the screen as a 24-bit BMP.
bool SaveWindowPicture(HWND window, const std::string& path);

}  // namespace testsupport
