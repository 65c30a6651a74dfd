// Deferred entries: shared system files and components to register wait
// under temporary names until the last file is in place. The finish step
// then puts each in place (now, or at the next restart when the old file is
// in use) and announces it; after a failure their copies are deleted.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "install/run_parts.h"
#include "package/format.h"
#include "package/package.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "system/system_entries.h"
#include "variables/destination.h"

// Deletes the entry's temporary copy (when still there) and forgets it.
static void DropCopy(uint32_t index) {
    char*& copy = gInstallRun.deferred[index];
    DeleteFileA(copy);
    FreeBlock(copy);
    copy = nullptr;
}

// Forgets the copy's path; the file itself stays (placed, or waiting for
// the restart that moves it).
static void ForgetCopy(uint32_t index) {
    FreeBlock(gInstallRun.deferred[index]);
    gInstallRun.deferred[index] = nullptr;
}

// Places one deferred entry and announces it. The run error is set when
// placing, scheduling or registering fails.
static void CompleteEntry(uint32_t index, uint8_t* e, uint32_t size) {
    const char* copy = gInstallRun.deferred[index];
    const char* dest = EntryDestination(index, e, size);
    if (!dest[0]) {
        DropCopy(index);
        return;
    }
    uint32_t flags = FieldU32(e, size, entry::kFlags);
    uint32_t type = FieldU32(e, size, entry::kDestType);
    bool selfRegistering = IsSelfRegistering(e, size);

    // Placement: at the next restart while the old file is in use, now
    // otherwise (the old file gives up its registration first). Asked again
    // here, not taken from the plan: the run may have started a program
    // that holds the file since.
    int result;
    if (IsInUse(dest)) {
        if (!ScheduleAtRestart(dest, copy)) {
            LogFileResult(kResultDenied, dest);
            SetRunError(kErrCannotReplace, dest);
            DropCopy(index);
            return;
        }
        NoteRestartNeeded();
        result = kResultAtRestart;
        LogFileResult(result, dest);
    } else {
        bool hadOld = GetFileAttributesA(dest) != INVALID_FILE_ATTRIBUTES;
        if (selfRegistering && hadOld) SelfRegister(0, dest);
        result = ReplaceFile(e, dest, copy);
        LogFileResult(result, dest);
        if (result == kResultDenied) {
            StoreU16(e + entry::kState, kResultDenied);
            SetRunError(kErrCannotReplace, dest);
            if (selfRegistering && hadOld) SelfRegister(1, dest);
            DropCopy(index);
            return;
        }
    }
    StoreU16(e + entry::kState, (uint16_t)result);
    ApplyEntryAttributes(e, result == kResultAtRestart ? copy : dest);

    // Announcements, as for a file the run placed directly.
    bool present = result == kResultUpdated || result == kResultInstalled;
    if ((flags & entry::kShared) && type != kDestInstallFolder && (present || result == kResultAtRestart))
        RaiseSharedCount(dest);
    if (type == kDestFonts && present) AddFont(dest);
    if ((flags & entry::kRegister) && (present || result == kResultAtRestart) &&
        !RegisterComponent(e, size, dest, copy)) {
        SetRunError(kErrCannotReplace, dest);
        DropCopy(index);
        return;
    }
    ForgetCopy(index);
}

void CompleteDeferred() {
    InstallRunState& r = gInstallRun;
    for (uint32_t i = 0; r.deferred && i < r.deferredCount && i < gPackage.fileCount; ++i) {
        if (!r.deferred[i]) continue;
        uint32_t size = 0;
        uint8_t* e = FileEntryAt(i, &size);
        // After a failure the entries that follow are dropped.
        if (gRun.runError || !e)
            DropCopy(i);
        else
            CompleteEntry(i, e, size);
    }
}

void DiscardDeferred() {
    InstallRunState& r = gInstallRun;
    for (uint32_t i = 0; r.deferred && i < r.deferredCount; ++i)
        if (r.deferred[i]) DropCopy(i);
}
