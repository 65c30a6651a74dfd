// Writing one entry's new contents to its temporary file: from the stream,
// from an external data file, rebuilt from a patch, or the uninstaller
// program followed by its data.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "install/install.h"
#include "install/run_parts.h"
#include "package/format.h"
#include "package/package.h"
#include "package/solid_blocks.h"
#include "package/stream.h"
#include "package/string_ids.h"
#include "package/uninstaller_entry.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "variables/destination.h"

static void MapDecodeError(int result, const char* name) {
    // The stream's own error (a volume given up or out of reach) says more.
    if (TakeStreamError()) return;
    if (CancelRequested()) return;  // a cancel ends the run without an error
    if (gRun.runError) return;
    int code = result == kDecodeNoMemory      ? kErrNoMemory
               : result == kDecodeReadFailure  ? kErrCannotRead
               : result == kDecodeWriteFailure ? kErrCannotWrite
                                               : kErrInvalidData;
    SetRunError(code, name);
}

static void SetTimesFromEntry(FileHandle h, const uint8_t* e) {
    uint32_t flags = EntryU32(e, entry::kFlags);
    if (!(flags & entry::kSetTimes)) return;
    uint32_t at = entry::kFixedSize +
                  ((flags & (entry::kCheckVersion | entry::kCheckLanguage)) ? entry::kVersionBlockSize : 0);
    auto u64 = [&](uint32_t o) { return (uint64_t)LoadU32(e + o) | ((uint64_t)LoadU32(e + o + 4) << 32); };
    FileSetTimes(h, u64(at), u64(at + 8), u64(at + 16));
}

// Decodes a packed item from in (the stream, or an external data file) into
// out and checks it against the entry. 0, or -1 with the run ended.
static int UnpackEntry(FileHandle out, FileHandle* in, const uint8_t* e, bool check,
                       bool* mismatch) {
    uint32_t written = 0, sum = 0;
    int d = UnpackToFile(out, in, EntryU32(e, entry::kPackedSize), &written, &sum);
    if (d != kDecodeOk) return d;
    *mismatch = check && (written != EntryU32(e, entry::kFileSize) || sum != EntryU32(e, entry::kChecksum));
    return 0;
}

// Positions the stream at an entry's packed data; false with the run ended.
static bool SeekToEntry(const uint8_t* e) {
    int seek = StreamSeek(EntryU32(e, entry::kDataOffset));
    return !TakeStreamError() && seek == 0 && gRun.runError == 0;
}

// Writes entry index of a slot's list from the stream into out: decoded
// from its own item, or taken from its solid block, where a checksum that
// fails is damaged data. 0, -1 with the run ended, or a decoder result.
static int UnpackStreamEntry(FileHandle out, int slot, uint32_t index, const uint8_t* e, bool* mismatch) {
    const uint8_t* bytes = nullptr;
    int d = SolidEntryBytes(slot, index, &bytes);
    if (d == kNotInBlock) return SeekToEntry(e) ? UnpackEntry(out, &gStream.current, e, true, mismatch) : -1;
    if (d) return d;
    uint32_t n = EntryU32(e, entry::kFileSize), done = 0;
    if (!FileWrite(out, bytes, n, &done) || done != n) return kDecodeWriteFailure;
    return ChecksumBlock(0, bytes, n) == EntryU32(e, entry::kChecksum) ? 0 : kDecodeDamaged;
}

// Rebuilds a patch entry's base file into the temporary file. Returns true
// when the temporary file holds the base.
static bool RebuildBase(const uint8_t* e, uint32_t size, FileHandle* temp, int* low, int mid) {
    uint32_t baseSize = 0;
    const uint8_t* base = SlotFileEntryAt(LoadU16(e + entry::kBaseSlot), EntryU32(e, entry::kBaseIndex), &baseSize);
    const char* name = FileEntryString(e, size, 0);
    if (!base) {
        SetRunError(kErrInvalidData, name);
        return false;
    }
    uint32_t baseFlags = EntryU32(base, entry::kFlags);
    if (baseFlags & entry::kFromSetupFolder) {
        FileClose(*temp);
        *temp = kNoFile;
        return CopyFromSetupFolder(gInstallRun.tempPath, name) != 0;
    }
    bool mismatch = false;
    int d;
    if (baseFlags & entry::kExternalData) {
        FileHandle ext = OpenExternalData(base, *low, mid);
        if (ext == kNoFile) return false;
        *low = mid;
        d = UnpackEntry(*temp, &ext, base, true, &mismatch);
        FileClose(ext);
    } else {
        d = UnpackStreamEntry(*temp, LoadU16(e + entry::kBaseSlot), EntryU32(e, entry::kBaseIndex), base,
                              &mismatch);
        if (d < 0) return false;
    }
    FileClose(*temp);
    *temp = kNoFile;
    if (d) {
        MapDecodeError(d, name);
        return false;
    }
    return !mismatch || AcceptMismatch();
}

// The uninstaller entry: the uninstaller program, then the entry's own
// data. Closes *temp once written; false with the run ended.
static bool WriteUninstallerFile(const uint8_t* e, const char* name, FileHandle* temp) {
    const RecordBlock& program = gPackage.uninstaller;
    if (!program.data) return true;
    if (!SeekToEntry(e)) return false;
    UninstallerFile file;
    int d = UnpackUninstallerFile(*temp, &gStream.current, program.data, program.size,
                                  EntryU32(e, entry::kPackedSize), 0xFFFFFFFFu, &file);
    if (d == kDecodeWriteFailure && file.programSize < program.size) {
        SetRunError(file.diskFull ? kErrDiskFull : kErrCannotWrite, gInstallRun.tempPath);
        return false;
    }
    if (d) {
        MapDecodeError(d, name);
        return false;
    }
    FileClose(*temp);
    *temp = kNoFile;
    uint32_t wantSize = EntryU32(e, entry::kFileSize), wantSum = EntryU32(e, entry::kChecksum);
    uint64_t installed = (uint64_t)file.programSize + file.dataSize;
    bool mismatch = installed != wantSize || file.checksum != wantSum;
    return !(UninstallerEntryChecked(wantSize, wantSum) && mismatch) || AcceptMismatch();
}

// Writes the new contents of entry e to the temporary file. False when the
// run ends (error set, or cancelled).
bool WriteTemporary(uint8_t* e, uint32_t size, uint32_t index, const char* dest, uint16_t state, int low,
                    int high) {
    InstallRunState& r = gInstallRun;
    const char* name = FileEntryString(e, size, 0);
    uint32_t flags = EntryU32(e, entry::kFlags);
    if (*LookupString(kFileLineLabel)) ShowFileName(dest);
    CreateFolderChain(dest);
    if (flags & entry::kFromSetupFolder) {
        if (!MakeTempName(r.tempPath, dest)) {
            SetRunError(kErrCannotCreate, dest);
            return false;
        }
        return CopyFromSetupFolder(r.tempPath, name) != 0;
    }

    FileHandle ext = kNoFile;
    bool patch = (state & entry::kStatePatch) != 0;
    int mid = low + (int)((unsigned)(high - low) / 2);
    if ((flags & entry::kExternalData) && !patch) {
        ext = OpenExternalData(e, low, mid);
        if (ext == kNoFile) return false;
        low = mid;
    }
    FileHandle temp = CreateTemporary(r.tempPath, dest);
    if (temp == kNoFile) {
        if (ext != kNoFile) FileClose(ext);
        SetRunError(kErrCannotCreate, r.tempPath[0] ? r.tempPath : dest);
        r.tempPath[0] = 0;  // not ours: never deleted
        return false;
    }

    bool ok = true;
    if (patch) {
        ok = RebuildBase(e, size, &temp, &low, mid) && ApplyPatch(e, size, r.tempPath, low, high);
    } else if (state & entry::kStateUninstaller) {
        ok = WriteUninstallerFile(e, name, &temp);
    } else {
        bool mismatch = false;
        int d = ext != kNoFile ? UnpackEntry(temp, &ext, e, true, &mismatch)
                               : UnpackStreamEntry(temp, gPackage.currentSlot, index, e, &mismatch);
        if (d) {
            if (d > 0) MapDecodeError(d, name);
            ok = false;
        } else {
            SetTimesFromEntry(temp, e);
            if (mismatch && !AcceptMismatch()) {
                ok = false;
            } else {
                // Kept open: placing the file renames it through this handle.
                r.tempFile = temp;
                temp = kNoFile;
            }
        }
    }
    if (temp != kNoFile) FileClose(temp);
    if (ext != kNoFile) FileClose(ext);
    return ok;
}

void ApplyEntryAttributes(const uint8_t* e, const char* placed) {
    uint32_t flags2 = EntryU32(e, entry::kFlags2);
    DWORD add = (flags2 & 0x1000 ? FILE_ATTRIBUTE_READONLY : 0) | (flags2 & 0x800 ? FILE_ATTRIBUTE_HIDDEN : 0);
    if (!add) return;
    DWORD a = GetFileAttributesA(placed);
    if (a == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesA(placed, (a & ~0x1800u) | add);
}
