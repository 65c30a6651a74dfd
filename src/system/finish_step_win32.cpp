// The finish step after the last file: deferred files are placed (or
// dropped after a failure), the package is closed, the uninstall log (with
// the shortcuts and the registration) and the system entries are written,
// and the wizard moves on to the finish page.
#include <windows.h>
#include <string.h>

#include "actions/actions.h"
#include "common/bytes.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/stream.h"
#include "package/format.h"
#include "package/package.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "system/system_lists.h"
#include "system/uninstall_log.h"
#include "variables/destination.h"

// Places the files that waited under temporary names (shared system files
// and components to register); after a failure they are deleted.
static void CompleteDeferred(bool discard) {
    InstallRunState& r = gInstallRun;
    if (!r.deferred) return;
    for (uint32_t i = 0; i < r.deferredCount && i < gPackage.fileCount; ++i) {
        char* temp = r.deferred[i];
        if (!temp) continue;
        uint32_t size = 0;
        uint8_t* e = FileEntryAt(i, &size);
        if (discard) {
            DeleteFileA(temp);
        } else {
            int inUse = ResolveDestination(e, size);
            int result;
            if (inUse) {
                result = ScheduleAtRestart(gDestination, temp) ? kResultAtRestart : kResultDenied;
                if (result == kResultAtRestart) NoteRestartNeeded();
            } else {
                result = ReplaceFile(e, temp);
            }
            StoreU16(e + entry::kState, (uint16_t)result);
            if (result == kResultDenied) DeleteFileA(temp);
        }
        FreeBlock(temp);
        r.deferred[i] = nullptr;
    }
}

void FinishStep(int movesOnItself) {
    InstallRunState& r = gInstallRun;
    bool failed = gRun.runError != 0 || !r.inProgress;
    CompleteDeferred(failed);
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    r.source = kNoFile;
    ReleaseDownloads();
    // After a run that ended without error and was not cancelled (the user
    // may confirm Cancel while the last step runs): the system entries, then
    // the programs and documents of the first stage. Neither in a
    // fixed-page run.
    bool completed = !failed && !gRun.aborted && !CancelRequested();
    if (completed) WriteUninstallLog();  // with the shortcuts and the registration
    if (completed && !gPackage.fixedPageRun) {
        WriteInstallFolderValues();
        ApplyIniEntries();
        ApplyRegistryEntries();
        ApplyFileTextEdits();
        RunActions(kStage1, 0, 1);
    }
    // A cancel confirmed while the last step ran stays a cancel: the wizard
    // goes on to the closing page, not to the finish page.
    if (!movesOnItself && gPackage.fixedPage == 0xFFFF && !CancelRequested() && gUi.showFinishPage)
        gUi.showFinishPage();
    r.inProgress = false;
}
