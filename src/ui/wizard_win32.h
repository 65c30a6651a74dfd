// The wizard on Windows: the frame with its header, side and button-bar
// panels, page bodies built from the package's layouts, the page loop and
// the message-box routines.
#pragma once
#include <windows.h>
#include <stdint.h>

struct WizardWindows {
    HFONT font;
    HBRUSH headerBrush, sideBrush, barBrush, bodyBrush, fieldBrush;
    HWND next, cancel;
    bool installRedrawn;   // the install page was drawn once before the first step
    HWND progressPage;     // the attached install page, or null
    HWND progressBar;
};
extern WizardWindows gWizardWindows;

// Installs the wizard into the hook tables of the main window and the core.
void InstallWizardHooks();

HWND CreateWizardFrame(HWND owner, int templateId);
void CreateLayoutControls(HWND parent, uint32_t count, const uint8_t* entries, COLORREF panel,
                          COLORREF field);
void DestroyChildControls(HWND panel);
void PaintPanelPicture(HDC dc, const uint8_t* picture, const RECT* pictureRect,
                       const RECT* grooveRect, COLORREF colour, bool framed);
void ApplyFontToChildren(HWND dialog, HFONT font);

void RunWizard();
int RunPage(DLGPROC pageProcedure);
void PumpWizardMessagesWin32(bool wait);
void SetUpPage(HWND body, uint32_t mask);
// Renders the page's title (bold unless it brings its own tags) and subtitle
// into the header panel, when there is one.
void RenderPageTitle(int page);
void SetButtonState(uint32_t mask);
void SetButtonCaption(int button, int item);
BOOL VetoCommand(HWND body);
void GoToPage(int page);
void RunInstallOutsideWizard(int finishArgument);

// Page body set-up shared by every page procedure (brushes, controls,
// position); returns TRUE.
BOOL SetUpPageBody(HWND body);
// Default handling of a page body's messages (colours, notifications).
INT_PTR PageBodyDefault(HWND body, UINT message, WPARAM wParam, LPARAM lParam);
// The current page's layout, or null.
const uint8_t* CurrentLayout(uint32_t* size);

// Page procedures.
INT_PTR CALLBACK WelcomePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK InformationPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LicencePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FolderPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ReadyPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ProgressPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FinishPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LanguagePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ClosingPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK RestartQuestionProc(HWND, UINT, WPARAM, LPARAM);

// Formats string 7/item with the run error's argument into dest (1024 bytes).
void FormatRunMessage(char* dest, int item);
// What the finish page settles when it opens, and a quiet run at its end:
// the restart the package always asks for (none after an error), and a
// replacement that was refused as run error 22.
void SettleRunOutcome();
// Paints the install page's latest file line and percentage when the
// repaint interval has passed (or now).
void FlushProgressDisplay(bool now);

// Finish step after the last file: places deferred files, closes the
// package, and (argument 0) moves the wizard to the finish page.
void FinishStep(int movesOnItself);
