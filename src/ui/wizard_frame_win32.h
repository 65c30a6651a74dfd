// The wizard's frame on Windows: the header, side and button-bar panels and
// their painting, page bodies built from the package's layouts, and the
// buttons' states. The pages and the page loop build on it.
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

HWND CreateWizardFrame(HWND owner, int templateId);
void CreateLayoutControls(HWND parent, uint32_t count, const uint8_t* entries, COLORREF panel,
                          COLORREF field);
void DestroyChildControls(HWND panel);
void PaintPanelPicture(HDC dc, const uint8_t* picture, const RECT* pictureRect,
                       const RECT* grooveRect, COLORREF colour, bool framed);
void ApplyFontToChildren(HWND dialog, HFONT font);

// Sets up the header and side panels for the current page: brushes,
// controls, title, size and visibility.
void ShowPagePanels();
void SetUpPage(HWND body, uint32_t mask);
// Renders the page's title (bold unless it brings its own tags) and subtitle
// into the header panel, when there is one.
void RenderPageTitle(int page);
void SetButtonState(uint32_t mask);
// Sets the caption of kButtonBack, kButtonNext or kButtonCancel to string
// 8/item (the item of kBackCaption, kNextCaption, ...).
void SetButtonCaption(uint32_t button, int item);
BOOL VetoCommand(HWND body);
void GoToPage(int page);
// The selected language's page sequence and the page options.
const uint8_t* Sequence();
uint32_t PageOptions();

// Page body set-up shared by every page procedure (brushes, controls,
// position); returns TRUE.
BOOL SetUpPageBody(HWND body);
// Default handling of a page body's messages (colours, notifications).
INT_PTR PageBodyDefault(HWND body, UINT message, WPARAM wParam, LPARAM lParam);
// The current page's layout, or null.
const uint8_t* CurrentLayout(uint32_t* size);
