// The main window: the owner of the wizard frame. As a background window it
// covers the screen and paints the backdrop (colour or gradient, bitmap,
// title with its shadow); otherwise it is a plain framed window that the
// wizard frame fills.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "run/windows_win32.h"
#include "package/control_ids.h"
#include "ui/paint_win32.h"

// Dialog templates of the wizard frame over a background window and inside
// a plain framed window.
const int kFrameTemplateOverBackground = kPopupFrameTemplate;
const int kFrameTemplateInWindow = kPageTemplate;

// Forgets the screen centre of an earlier main window.
void ResetMainWindowState();

// Window procedure of the main window class.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the main window from the configuration record, then the wizard
// frame through the hook, and shows the main window. Sets gStartup's
// mainWindow and wizardWindow in gWindows. The main window always starts in its normal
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

