// The one table of calls from the portable core into the user interface
// and the system that tests must be able to intercept: the message-box
// routine, the message pump, the cancel question, the progress display, the
// folder lookups and the variable resolver. The Win32 shell fills the table at start-up; a test swaps
// entries. Null entries act as "no user present".
#pragma once
#include <stdint.h>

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

    // Progress of the install run, filled by the progress page while it is
    // open: the percentage (0 to 100) and an already shortened file line;
    // and the page's heading and text restored when the download phase ends.
    void (*setPercent)(int percent);
    void (*setFileName)(const char* text);
    void (*restoreProgressTexts)();

    // Lookups from the system that the default-folder derivation and the
    // install variables need; native tests supply their own. Null entries
    // find nothing.
    // Reads value (at most cap bytes) of subkey under the root of rootIndex.
    bool (*queryRegistry)(uint32_t rootIndex, const char* subkey, const char* value, char* out,
                          uint32_t cap);
    bool (*readIni)(const char* file, const char* section, const char* key, char* out, uint32_t cap);
    bool (*isFolder)(const char* path);
    // Rewrites path with the file system's spelling; false leaves it unchanged.
    bool (*respell)(char* path, uint32_t cap);
    // Expands install variables in place within cap bytes.
    void (*expand)(char* text, uint32_t cap);
    // Replaces the variable name in buffer ("#Name#") with its value.
    void (*resolveVariable)(char* buffer);
};

extern UiHooks gUi;

// Empties the user-interface entries (message box, pump, cancel, finish
// page, wizard, progress display) and keeps the system lookups and the
// variable resolver: a run with no user present.
void ClearUserHooks();

int ShowMessage(const char* text, unsigned type);
int AskThenInform(int question, int inform);
void PumpWizardMessages();
