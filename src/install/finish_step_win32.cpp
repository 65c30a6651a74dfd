// The finish step after the last file: deferred files are placed (or
// dropped after a failure), the package is closed, the uninstall log (with
// the shortcuts and the registration) and the system entries are written,
// and the wizard moves on to the finish page.
#include <windows.h>
#include <shlobj.h>

#include "actions/actions.h"
#include "common/bytes.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "install/run_parts.h"
#include "package/stream.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "system/system_entries.h"
#include "system/system_lists.h"

void FinishStep(int movesOnItself) {
    InstallRunState& r = gInstallRun;
    // Deferred files are placed only after a run that ended well; placing
    // them can still fail (run error 22), which counts as a failed run.
    if (gRun.runError != 0 || !r.inProgress || gRun.aborted || CancelRequested())
        DiscardDeferred();
    else
        CompleteDeferred();
    bool failed = gRun.runError != 0 || !r.inProgress;
    CloseSource();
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
        if (gPackage.associations) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
        ApplyFileTextEdits();
        RunActions(kStage1, 0, 1);
    }
    // A cancel confirmed while the last step ran stays a cancel: the wizard
    // goes on to the closing page, not to the finish page.
    if (!movesOnItself && gPackage.fixedPage == 0xFFFF && !CancelRequested() && gUi.showFinishPage)
        gUi.showFinishPage();
    r.inProgress = false;
}

static bool AnyResult(uint16_t code) {
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (e && LoadU16(e + entry::kState) == code) return true;
    }
    return false;
}

void SettleRunOutcome() {
    if (*LookupString(kRestartNeededMark)) gRun.restartRequest = kRestartNeeded;
    if (gRun.runError) gRun.restartRequest = kRestartNone;
    if (gRun.runError == 0 && AnyResult(kResultDenied)) gRun.runError = kErrCannotReplace;
}
