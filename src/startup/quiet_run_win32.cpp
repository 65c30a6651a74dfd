// The quiet install (/Q): the same install run, finish step and end of run
// as the wizard's, with no window at all. Every question the run would ask
// takes its unattended answer and is written to the install log.
#include <windows.h>
#include <string.h>

#include "actions/actions.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "startup/run_stages.h"
#include "ui/wizard_win32.h"
#include "variables/destination.h"
#include "variables/variables.h"

// The answer nobody is there to give: a yes/no question takes its default
// button (No where the question has No as default, as the version check
// does), OK/Cancel takes Cancel (only "insert the next disk" asks it, and
// no one will), a notice is acknowledged. Damaged data is refused by the
// mismatch check itself unless /R.
static int QuietAnswer(const char* text, unsigned type) {
    int answer = kIdOk;
    const char* word = "OK";
    if ((type & 0xF) == kMbYesNo) {
        bool noByDefault = (type & MB_DEFBUTTON2) != 0;
        answer = noByDefault ? kIdNo : kIdYes;
        word = noByDefault ? "No" : "Yes";
    } else if ((type & 0xF) == kMbOkCancel) {
        answer = kIdCancel;
        word = "Cancel";
    }
    char flat[1024];
    CopyBounded(flat, sizeof flat, text ? text : "");
    for (char* c = flat; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
    LogLine("message answered %s without asking: %s", word, flat);
    return answer;
}

// A confirmation (give up the missing disk) is confirmed; its notice is
// not shown.
static int QuietConfirm(int question, int) {
    if (*LookupString(MessageString(question))) QuietAnswer(LookupString(MessageString(question)), kMbYesNo | kMbIconQuestion);
    return 1;
}

// Serves what waits for the run's hidden window (the instance query of a
// second start, which waits up to 5 s for its answer). Each look at the
// queue is a request to the window system, and the run offers one at least
// once per file: it looks at most every kQuietPumpMs milliseconds.
const DWORD kQuietPumpMs = 100;

static void PumpQuietMessages() {
    static DWORD last;
    DWORD now = GetTickCount();
    if (now - last < kQuietPumpMs) return;
    last = now;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

void InstallQuietHooks() {
    gUi.showMessage = QuietAnswer;
    gUi.askThenInform = QuietConfirm;
    gUi.pumpMessages = PumpQuietMessages;
    gUi.abortInstall = AbortInstall;
    gUi.cancelRequested = nullptr;
    gUi.showFinishPage = nullptr;
    gUi.enableWizard = nullptr;
}

static bool IsFolder(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The folders of path that do not exist yet, deepest first, are removed
// again (when empty) after a run that installed nothing: a refused quiet
// install leaves no trace.
struct NewFolders {
    char path[kPathSize];
    size_t existingLength;  // length of the deepest existing ancestor
};

static void NoteNewFolders(NewFolders* f, const char* folder) {
    CopyBounded(f->path, kPathSize, folder);
    TrimValueBackslash(f->path);
    char probe[kPathSize];
    CopyBounded(probe, sizeof probe, f->path);
    for (;;) {
        if (IsFolder(probe)) break;
        int cut = LastBackslash(probe);
        if (cut <= 0) {
            probe[0] = 0;
            break;
        }
        probe[cut] = 0;
    }
    f->existingLength = strlen(probe);
}

static void RemoveNewFolders(NewFolders* f) {
    char path[kPathSize];
    CopyBounded(path, sizeof path, f->path);
    // The folder check made the new folder current; a current folder
    // cannot be removed.
    if (f->existingLength > 0 && f->existingLength < kPathSize - 1) {
        char existing[kPathSize];
        CopyBounded(existing, sizeof existing, path);
        existing[f->existingLength] = 0;
        AppendBounded(existing, sizeof existing, "\\");
        SetCurrentDirectoryA(existing);
    }
    while (strlen(path) > f->existingLength && f->existingLength > 0) {
        if (!RemoveDirectoryA(path)) break;
        int cut = LastBackslash(path);
        if (cut <= 0) break;
        path[cut] = 0;
    }
}

int RunQuietInstall() {
    // A package that shows one page alone (a preview) installs nothing.
    if (gPackage.fixedPageRun) {
        LogLine("a package that shows one page alone installs nothing");
        return 0;
    }
    if (gRun.languageNumber) {
        if (gRun.languageNumber < 1 || gRun.languageNumber > gPackage.languageCount) {
            LogLine("language: the package has no language %d (it has %d)", gRun.languageNumber,
                    gPackage.languageCount);
            return kExitBadSwitch;
        }
        SelectLanguage(gRun.languageNumber - 1);
    }
    if (gRun.folderGiven) SetInstallFolder(gRun.folderSwitch);

    NewFolders created;
    NoteNewFolders(&created, gRun.installFolder);
    bool started = RunInstall(nullptr, 1, true);
    SettleRunOutcome();
    if (!started) RemoveNewFolders(&created);
    if (gRun.runError == 0) RunActions(kStage2, 0, 1);
    EndOfRun(true);
    return 0;
}
