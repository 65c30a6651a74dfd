// The main window: the owner of the wizard frame. As a background window it
// covers the screen and paints the backdrop (colour or gradient, bitmap,
// title with its shadow); otherwise it is a plain framed window that the
// wizard frame fills.
#pragma once
#include <windows.h>
#include <stdint.h>

// Dialog templates of the wizard frame over a background window and inside
// a plain framed window.
const int kFrameTemplateOverBackground = 113;
const int kFrameTemplateInWindow = 112;

// Calls into the wizard, which fills them when it is linked in. Null
// entries: no wizard frame is created, there is no button bar, and closing
// the main window from its system menu cancels nothing.
struct MainWindowHooks {
    // Creates the wizard frame as a modeless dialog from templateId, owned
    // by owner. Null on failure.
    HWND (*createWizardFrame)(HWND owner, int templateId);
    // The wizard's button bar window, or null while it does not exist.
    HWND (*buttonBar)();
    // Sets the current page's result to "cancelled" (2).
    void (*cancelPage)();
};
extern MainWindowHooks gMainWindowHooks;

struct MainWindowState {
    // The screen centre, where the wizard frame centres itself.
    int centreX, centreY;
};
extern MainWindowState gMainWindow;

void ResetMainWindowState();

// Window procedure of the main window class.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the main window from the configuration record, then the wizard
// frame through the hook, and shows the main window. Sets gStartup's
// mainWindow and wizardWindow. The main window always starts in its normal
// state; showCommand is kept for the wizard, which shows its own frame.
// Returns 1, or 0 when either window could not be created (nothing is left
// behind).
int CreateMainWindow(int showCommand);

// Paints the client area of a background window on WM_PAINT: fill, bitmap
// and title, double-buffered. config is the configuration record (at least
// its fixed part), bitmapFile a validated bitmap file image or null, title
// and titleStyle (72 bytes) may be null.
void PaintBackground(HWND window, const uint8_t* config, const uint8_t* bitmapFile,
                     const char* title, const uint8_t* titleStyle);

// A palette for an 8-bit picture's colour table (header: a validated
// BITMAPINFOHEADER followed by its colour table). Null for other bit counts
// or when the palette cannot be made. The caller deletes it.
HPALETTE MakeDibPalette(HDC dc, const uint8_t* header);

// Fills rect with one colour (background colour and an opaque ExtTextOutA
// without text); the device context's background colour is left changed.
void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour);
