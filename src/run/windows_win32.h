// The program's instance and its top-level windows, which the start-up, the
// main window and the wizard share; and the calls the main window makes into
// the wizard, which fills them when it is linked in.
#pragma once
#include <windows.h>

struct ProgramWindows {
    HINSTANCE instance;
    HWND mainWindow;       // the owner of the wizard frame
    HWND wizardWindow;     // the wizard frame
    int centreX, centreY;  // the screen centre, where the wizard frame centres itself
};
extern ProgramWindows gWindows;

// Null entries: no wizard frame is created, there is no button bar, and
// closing the main window from its system menu cancels nothing.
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
