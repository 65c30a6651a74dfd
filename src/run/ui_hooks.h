// Calls from the portable core into the user interface that tests must be
// able to intercept: the message-box routine, the message pump, the
// cancel question. The Win32 shell fills the table at start-up; a test swaps
// entries. Null entries act as "no user present".
#pragma once

// Message box types and answers, with the numbers Windows uses.
enum : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNo = 0x4,
    kMbIconInformation = 0x40,
    kMbIconQuestion = 0x20,
    kMbIconExclamation = 0x30,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct UiHooks {
    // Shows text in a message box captioned with string 7/0; returns the button id.
    int (*showMessage)(const char* text, unsigned type);
    // Asks string 7/question (yes/no); on yes shows 7/inform when nonzero.
    // Returns 1 when the user confirmed, 0 otherwise.
    int (*askThenInform)(int question, int inform);
    // Dispatches pending window messages without waiting.
    void (*pumpMessages)();
    // Cancels a running install (closes its files, deletes temporaries).
    void (*abortInstall)();
    // True when the user has cancelled the current page (the wizard's page
    // result says cancel).
    bool (*cancelRequested)();
    // Moves the wizard to the finish page once the install has finished.
    void (*showFinishPage)();
    // Disables (0) or enables (1) the wizard while a started program runs.
    void (*enableWizard)(int enabled);
};

extern UiHooks gUi;

int ShowMessage(const char* text, unsigned type);
int AskThenInform(int question, int inform);
void PumpWizardMessages();
