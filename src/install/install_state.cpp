// The install run's state and the small calls every part of the run shares.
#include <string.h>

#include "common/memory.h"
#include "install/install.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "variables/destination_table.h"

InstallRunState gInstallRun;

// Frees the queue, the placements, the destination table and each deferred path before resetting
// the whole state, so no block from an earlier run is left; gDestination is emptied too.
void ResetInstallRunState() {
    FreeBlock(gInstallRun.queue);
    FreeBlock(gInstallRun.placements);
    ClearDestinations();
    if (gInstallRun.deferred) {
        for (uint32_t i = 0; i < gInstallRun.deferredCount; ++i) FreeBlock(gInstallRun.deferred[i]);
        FreeBlock(gInstallRun.deferred);
    }
    gInstallRun = InstallRunState();
    gDestination[0] = 0;
}

void SetRunError(int code, const char* argument) {
    gRun.runError = code;
    CopyBounded(gRun.runErrorArg, kPathSize, argument ? argument : "");
}

// Moves a pending stream error into the run error and clears it, so it is taken only once; only a
// missing volume names the volume as the argument.
bool TakeStreamError() {
    int error = gStream.error;
    if (!error) return false;
    gStream.error = 0;
    gRun.runError = error;
    if (error == kStreamVolumeMissing) CopyBounded(gRun.runErrorArg, kPathSize, gStream.volumeName);
    return true;
}

// An earlier restart request stays as it is.
void NoteRestartNeeded() {
    gInstallRun.restartNeeded = true;
    if (!gRun.restartRequest) gRun.restartRequest = kRestartNeeded;
}

// False when no cancel hook is set.
bool CancelRequested() { return gUi.cancelRequested && gUi.cancelRequested(); }

