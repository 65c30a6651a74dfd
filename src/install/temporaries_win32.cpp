// The run's temporary files: each new file is written beside its
// destination under the first free name .$$A to .$$Z, and remnants that an
// ended run left under earlier names are removed.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/file_compare.h"
#include "common/memory.h"
#include "install/install.h"
#include "install/run_parts.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "variables/destination.h"

// Keeps a heap copy of the temporary path of a deferred entry.
bool Defer(uint8_t* e, uint32_t index, const char* tempPath) {
    InstallRunState& r = gInstallRun;
    if (!r.deferred) {
        r.deferred = (char**)AllocBlock(((size_t)gPackage.fileCount + 1) * sizeof(char*));
        if (!r.deferred) return false;
        r.deferredCount = gPackage.fileCount;
    }
    if (index >= r.deferredCount) return false;
    size_t n = strlen(tempPath) + 1;
    char* copy = (char*)AllocBlock(n);
    if (!copy) return false;
    memcpy(copy, tempPath, n);
    FreeBlock(r.deferred[index]);
    r.deferred[index] = copy;
    StoreU32(e + entry::kRuntimeRef, index + 1);
    return true;
}

// A free temporary name beside the destination: .$$A, .$$B, ...
bool MakeTempName(char* out, const char* dest) {
    if (!ReplaceExtension(out, kPathSize, dest, ".$$A")) return false;
    size_t last = strlen(out) - 1;
    while (Exists(out)) {
        if (out[last] == 'Z') return false;
        ++out[last];
    }
    return true;
}

// Creates the first free temporary name beside the destination (.$$A,
// .$$B, ...). The creation itself says whether a name is taken: looking
// first would cost a search of the folder for a name that is not there.
FileHandle CreateTemporary(char* out, const char* dest) {
    if (!ReplaceExtension(out, kPathSize, dest, ".$$A")) {
        out[0] = 0;
        return kNoFile;
    }
    return FileCreateFirstFree(out, 'Z');
}

// True when the file at path holds the first bytes of the file at full (or
// all of them): what a write of the same contents that was cut off leaves.
static bool IsPrefixOf(const char* path, const char* full) {
    FileHandle a = FileOpenRead(path);
    if (a == kNoFile) return false;
    FileHandle b = FileOpenRead(full);
    uint32_t sizeA = FileSize(a), sizeB = b != kNoFile ? FileSize(b) : 0;
    bool same = b != kNoFile && sizeA != 0xFFFFFFFFu && sizeB != 0xFFFFFFFFu && sizeA <= sizeB &&
                SameNextBytes(a, b, sizeA);
    if (b != kNoFile) FileClose(b);
    FileClose(a);
    return same;
}

// A run that was ended while it wrote a temporary file (the process killed,
// the machine switched off) leaves that file behind, and this run's
// temporary took the next free name. Once this run's temporary holds the
// whole new file, the earlier names that hold a beginning of the same
// contents are such remnants and go; files with other contents stay.
void RemoveStaleTemporaries(const char* tempPath) {
    char stale[kPathSize];
    if (!CopyBounded(stale, sizeof stale, tempPath)) return;
    size_t last = strlen(stale) - 1;
    if (stale[last] == 'A') return;  // the first name was free: nothing was left
    CloseTemporary();                // the comparison reads this run's temporary
    for (stale[last] = 'A'; stale[last] < tempPath[last]; ++stale[last]) {
        DWORD a = GetFileAttributesA(stale);
        if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
        bool ours = false;  // a deferred file of this run waits under that name
        for (uint32_t i = 0; gInstallRun.deferred && i < gInstallRun.deferredCount; ++i)
            ours = ours || (gInstallRun.deferred[i] && lstrcmpiA(gInstallRun.deferred[i], stale) == 0);
        if (!ours && IsPrefixOf(stale, tempPath)) DeleteFileA(stale);
    }
}
