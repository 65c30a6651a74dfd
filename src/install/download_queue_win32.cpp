// The download queue: the external data files of the run, fetched before
// the first file is installed.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "install/install.h"
#include "install/run_parts.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "variables/destination.h"

// Queue references: language slot in the top byte, entry index below.
uint32_t QueueRef(int slot, uint32_t index) { return ((uint32_t)slot << 24) | index; }

bool QueueAdd(uint32_t ref, const uint8_t* e) {
    for (uint32_t i = 0; i < gInstallRun.queueCount; ++i)
        if (gInstallRun.queue[i] == ref) return true;
    gInstallRun.queue[gInstallRun.queueCount++] = ref;
    gInstallRun.queueBytes += EntryU32(e, entry::kPackedSize);
    return true;
}

static const uint8_t* QueueEntry(uint32_t ref, uint32_t* size) {
    return SlotFileEntryAt((int)(ref >> 24), ref & 0xFFFFFF, size);
}

// One step of the download phase. Returns 1 (call again), 0 (failed), or
// -1 when the queue is done and the file phase starts in this call.
int DownloadStep() {
    InstallRunState& r = gInstallRun;
    if (r.queuePos < r.queueCount) {
        uint32_t size = 0;
        const uint8_t* e = QueueEntry(r.queue[r.queuePos++], &size);
        ShowFileName(FileEntryString(e, size, 0));
        uint32_t packed = EntryU32(e, entry::kPackedSize);
        double total = r.queueBytes ? (double)r.queueBytes : 1.0;
        int from = (int)(r.queueFetched * 100.0 / total);
        int to = (int)((r.queueFetched + (double)packed) * 100.0 / total);
        r.queueFetched += packed;
        FileHandle h = OpenExternalData(e, from, to);
        if (h == kNoFile) return 0;
        FileClose(h);
        return 1;
    }
    r.downloadPhase = false;
    if (gUi.restoreProgressTexts) gUi.restoreProgressTexts();
    if (gPackage.fileCount == 0) return 0;
    ReportProgress(0);
    return -1;
}
