// The install run: PrepareInstall checks and opens the package once;
// InstallStep installs one file entry per call (or fetches one external data
// file); AbortInstall cancels.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "actions/requirements.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "system/system_entries.h"
#include "uninstall/remove_earlier.h"
#include "variables/destination.h"
#include "variables/variables.h"

static uint32_t EntryU32(const uint8_t* e, uint32_t offset) { return LoadU32(e + offset); }

static bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// True when the existing destination already holds the entry's contents.
static bool HoldsSameContents(const char* path, const uint8_t* e) {
    uint32_t size = 0;
    uint32_t sum = FileChecksum(path, &size);
    return size == EntryU32(e, entry::kFileSize) && sum == EntryU32(e, entry::kChecksum);
}

// Queue references: language slot in the top byte, entry index below.
static uint32_t QueueRef(int slot, uint32_t index) { return ((uint32_t)slot << 24) | index; }

static bool QueueAdd(uint32_t ref, const uint8_t* e) {
    for (uint32_t i = 0; i < gInstallRun.queueCount; ++i)
        if (gInstallRun.queue[i] == ref) return true;
    gInstallRun.queue[gInstallRun.queueCount++] = ref;
    gInstallRun.queueBytes += EntryU32(e, entry::kPackedSize);
    return true;
}

static const uint8_t* QueueEntry(uint32_t ref, uint32_t* size) {
    return SlotFileEntryAt((int)(ref >> 24), ref & 0xFFFFFF, size);
}

static bool AppliesToSystem(uint32_t flags) { return (flags & gRun.systemMask) != 0; }

int PrepareInstall() {
    InstallRunState& r = gInstallRun;
    FreeBlock(r.queue);
    r.queue = nullptr;
    r.queueCount = r.queueBytes = r.queueFetched = r.queuePos = 0;
    r.downloadPhase = false;
    r.lastIndex = -1;
    gRun.runError = 0;
    gStream.volumeIndex = 0;

    if (!r.requiredFileChecked) {
        if (!RequiredFilePresent()) {
            SetRunError(kErrRequiredFile, nullptr);
            return 0;
        }
        r.requiredFileChecked = true;
    }
    if (!r.folderChecksDone) {
        int e = CheckInstallFolder();
        if (e) {
            SetRunError(e, nullptr);
            return 0;
        }
        int disk = DiskCheck();
        if (disk & 1) {
            SetRunError(kErrDiskSpace, nullptr);
            return 0;
        }
        if (disk & 2) {
            gRun.runError = kErrFileInUse;  // DiskCheck recorded the path
            return 0;
        }
        r.folderChecksDone = true;
    }
    if (!CheckFolderSpelling()) return 0;

    // Earlier installations: the other languages' first, else this language's.
    uint32_t cfg = ConfigU32(config::kFlags);
    int removed = 0;
    if (cfg & config::kRemoveOtherLanguages) removed = RemoveOtherLanguages();
    if (!removed && (cfg & config::kRemoveEarlierInstall)) RemoveSameLanguage();

    r.queue = (uint32_t*)AllocBlock(((size_t)gPackage.fileCount * 2 + 1) * sizeof(uint32_t));
    if (!r.queue) {
        SetRunError(kErrNoMemory, nullptr);
        return 0;
    }
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        uint8_t* e = FileEntryAt(i, &size);
        uint32_t flags = EntryU32(e, entry::kFlags);
        uint16_t state = LoadU16(e + entry::kState);
        if ((flags & (entry::kStaysBesideSetup | entry::kFolderEntry)) ||
            (state & entry::kStateUninstaller))
            continue;
        if (!AppliesToSystem(flags)) {
            // Neither checked for use, taken as screen saver nor registered.
            StoreU32(e + entry::kFlags, flags & ~(0x1u | 0x800u | 0x1000u | 0xFF000000u));
            continue;
        }
        int inUse = ResolveDestination(e, size);
        const char* dest = gDestination;
        if (!dest[0] || ((flags & entry::kOnlyIfMissing) && Exists(dest))) continue;
        if (inUse && EntryU32(e, entry::kChecksum) != 0 && HoldsSameContents(dest, e)) continue;
        if ((flags & (entry::kCheckVersion | entry::kCheckLanguage)) && !CheckVersion(e, size)) {
            StoreU32(e + entry::kFlags, flags | entry::kOnlyIfMissing);
            continue;
        }
        if (flags & entry::kExternalData) {
            QueueAdd(QueueRef(gPackage.currentSlot, i), e);
            if (state & entry::kStatePatch) {
                int slot = LoadU16(e + entry::kBaseSlot);
                uint32_t index = EntryU32(e, entry::kBaseIndex);
                uint32_t baseSize = 0;
                const uint8_t* base = SlotFileEntryAt(slot, index, &baseSize);
                if (base && (EntryU32(base, entry::kFlags) & entry::kExternalData))
                    QueueAdd(QueueRef(slot, index), base);
            }
        }
    }
    if (r.queueCount) {
        r.downloadPhase = true;
        r.queuePos = 0;
        r.queueFetched = 0;
    }

    // Open the package source file at the start of the data area.
    CopyBounded(gStream.volumeName, kPathSize, gRun.setupPath);
    FileHandle source = FileOpenRead(gRun.setupPath);
    if (source == kNoFile) {
        SetRunError(kErrCannotOpen, gRun.setupPath);
        return 0;
    }
    gStream.current = source;
    gStream.volumeIndex = 0;
    gStream.bytesLeft = gPackage.dataSize;
    gStream.volumeSize = gPackage.dataSize;
    gStream.volumesPassed = 0;
    gStream.dataOrigin = gPackage.dataOrigin;
    FileSeek(source, gPackage.dataStart);
    r.source = source;
    r.inProgress = true;
    return 1;
}

// Closes the package source file (the stream may have moved on to a volume).
static void CloseSource() {
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    gInstallRun.source = kNoFile;
}

void AbortInstall() {
    CloseTemporary();
    CloseSource();
    ReleaseDownloads();
    if (gInstallRun.deferred) {
        for (uint32_t i = 0; i < gInstallRun.deferredCount; ++i) {
            if (gInstallRun.deferred[i]) {
                DeleteFileA(gInstallRun.deferred[i]);
                FreeBlock(gInstallRun.deferred[i]);
                gInstallRun.deferred[i] = nullptr;
            }
        }
    }
    gInstallRun.inProgress = false;
}

// Keeps a heap copy of the temporary path of a deferred entry.
static bool Defer(uint8_t* e, uint32_t index, const char* tempPath) {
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
static bool MakeTempName(char* out, const char* dest) {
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
static FileHandle CreateTemporary(char* out, const char* dest) {
    if (!ReplaceExtension(out, kPathSize, dest, ".$$A")) {
        out[0] = 0;
        return kNoFile;
    }
    size_t last = strlen(out) - 1;
    for (;;) {
        FileHandle h = FileCreateNew(out);
        if (h != kNoFile) return h;
        DWORD error = GetLastError();
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || Exists(out);
        if (!taken || out[last] == 'Z') return kNoFile;
        ++out[last];
    }
}

// True when the file at path holds the first bytes of the file at full (or
// all of them): what a write of the same contents that was cut off leaves.
static bool IsPrefixOf(const char* path, const char* full) {
    FileHandle a = FileOpenRead(path);
    if (a == kNoFile) return false;
    FileHandle b = FileOpenRead(full);
    uint32_t sizeA = FileSize(a), sizeB = b != kNoFile ? FileSize(b) : 0;
    uint8_t* buffers = (uint8_t*)AllocBlock(2 * 8192);
    bool same = b != kNoFile && buffers && sizeA != 0xFFFFFFFFu && sizeB != 0xFFFFFFFFu && sizeA <= sizeB;
    for (uint32_t done = 0; same && done < sizeA;) {
        uint32_t n = sizeA - done < 8192 ? sizeA - done : 8192, ra = 0, rb = 0;
        same = FileRead(a, buffers, n, &ra) && FileRead(b, buffers + 8192, n, &rb) && ra == n &&
               rb == n && memcmp(buffers, buffers + 8192, n) == 0;
        done += n;
    }
    FreeBlock(buffers);
    if (b != kNoFile) FileClose(b);
    FileClose(a);
    return same;
}

// A run that was ended while it wrote a temporary file (the process killed,
// the machine switched off) leaves that file behind, and this run's
// temporary took the next free name. Once this run's temporary holds the
// whole new file, the earlier names that hold a beginning of the same
// contents are such remnants and go; files with other contents stay.
static void RemoveStaleTemporaries(const char* tempPath) {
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

static void MapDecodeError(int result, const char* name) {
    if (CancelRequested()) return;  // a cancel ends the run without an error
    // The stream's own error (a volume given up or out of reach) says more.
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
    return StreamSeek(EntryU32(e, entry::kDataOffset)) == 0 && gRun.runError == 0;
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
    FileHandle ext = kNoFile;
    FileHandle* in = &gStream.current;
    if (baseFlags & entry::kExternalData) {
        ext = OpenExternalData(base, *low, mid);
        if (ext == kNoFile) return false;
        *low = mid;
        in = &ext;
    } else if (!SeekToEntry(base)) {
        return false;
    }
    bool mismatch = false;
    int d = UnpackEntry(*temp, in, base, true, &mismatch);
    if (ext != kNoFile) FileClose(ext);
    FileClose(*temp);
    *temp = kNoFile;
    if (d) {
        MapDecodeError(d, name);
        return false;
    }
    return !mismatch || AcceptMismatch();
}

// Writes the new contents of entry e to the temporary file. False when the
// run ends (error set, or cancelled).
static bool WriteTemporary(uint8_t* e, uint32_t size, uint16_t state, int low, int high) {
    InstallRunState& r = gInstallRun;
    const char* name = FileEntryString(e, size, 0);
    uint32_t flags = EntryU32(e, entry::kFlags);
    if (*LookupString(5, 2)) ShowFileName(gDestination);
    CreateFolderChain(gDestination);
    if (flags & entry::kFromSetupFolder) {
        if (!MakeTempName(r.tempPath, gDestination)) {
            SetRunError(kErrCannotCreate, gDestination);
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
    FileHandle temp = CreateTemporary(r.tempPath, gDestination);
    if (temp == kNoFile) {
        if (ext != kNoFile) FileClose(ext);
        SetRunError(kErrCannotCreate, r.tempPath[0] ? r.tempPath : gDestination);
        r.tempPath[0] = 0;  // not ours: never deleted
        return false;
    }

    bool ok = true;
    if (patch) {
        ok = RebuildBase(e, size, &temp, &low, mid) && ApplyPatch(e, size, r.tempPath, low, high);
    } else if (state & entry::kStateUninstaller) {
        // The uninstaller program, then the entry's own data (its texts).
        // The entry's size and checksum describe the whole file as
        // installed, so the checksum runs on from the program's over the
        // decoded data. An entry that carries 0 and 0 is not checked.
        const RecordBlock& program = gPackage.uninstaller;
        if (program.data) {
            uint32_t written = 0;
            bool w = FileWrite(temp, program.data, program.size, &written);
            if (!w || written != program.size) {
                SetRunError(written < program.size && w ? kErrDiskFull : kErrCannotWrite,
                             r.tempPath);
                ok = false;
            } else if (SeekToEntry(e)) {
                uint32_t streamSize = 0, sum = 0;
                int d = UnpackToFile(temp, &gStream.current, EntryU32(e, entry::kPackedSize),
                                     &streamSize, &sum, ChecksumBlock(0, program.data, program.size));
                if (d) {
                    MapDecodeError(d, name);
                    ok = false;
                } else {
                    FileClose(temp);
                    temp = kNoFile;
                    uint32_t wantSize = EntryU32(e, entry::kFileSize);
                    uint32_t wantSum = EntryU32(e, entry::kChecksum);
                    uint64_t installed = (uint64_t)program.size + streamSize;
                    bool checked = wantSize != 0 || wantSum != 0;
                    if (checked && (installed != wantSize || sum != wantSum) && !AcceptMismatch())
                        ok = false;
                }
            } else {
                ok = false;
            }
        }
    } else {
        FileHandle* in = ext != kNoFile ? &ext : &gStream.current;
        if (ext == kNoFile && !SeekToEntry(e)) {
            ok = false;
        } else {
            bool mismatch = false;
            int d = UnpackEntry(temp, in, e, true, &mismatch);
            if (d) {
                MapDecodeError(d, name);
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

// The install log's line for one file entry's result.
static void LogFileResult(int result, const char* dest) {
    if (!InstallLogOpen()) return;
    const char* word = result == kResultInstalled   ? "installed: %s"
                       : result == kResultUpdated   ? "updated: %s"
                       : result == kResultKept      ? "kept (the file there stays): %s"
                       : result == kResultAtRestart ? "in use, replaced at the next restart: %s"
                       : result == kResultDeferred  ? "written, placed at the end of the run: %s"
                                                    : "in use, cannot be replaced: %s";
    LogLine(word, dest);
}

// One step of the download phase. Returns 1 (call again), 0 (failed), or
// -1 when the queue is done and the file phase starts in this call.
static int DownloadStep() {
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
    if (gProgressTexts.restore) gProgressTexts.restore();
    if (gPackage.fileCount == 0) return 0;
    ReportProgress(0);
    return -1;
}

int InstallStep() {
    InstallRunState& r = gInstallRun;
    if (!r.inProgress) return 0;
    if (r.downloadPhase) {
        int d = DownloadStep();
        if (d >= 0) return d;
    }
    r.tempPath[0] = 0;
    uint32_t count = gPackage.fileCount;
    if (count == 0) return 0;
    int low = (int)((uint32_t)(r.lastIndex + 1) * 100 / count);
    bool did = false;

    for (;;) {
        // Take the next entry with a destination.
        uint32_t index = (uint32_t)(r.lastIndex + 1);
        if (index >= count) break;
        r.lastIndex = (int)index;
        uint32_t size = 0;
        uint8_t* e = FileEntryAt(index, &size);
        uint16_t state = LoadU16(e + entry::kState);
        StoreU16(e + entry::kState, 0);
        int inUse = ResolveDestination(e, size);
        const char* dest = gDestination;
        if (!dest[0]) continue;
        uint32_t flags = EntryU32(e, entry::kFlags);
        const char* name = FileEntryString(e, size, 0);

        if (state & entry::kStateUninstaller) {
            CopyBounded(r.uninstallerPath, kPathSize, dest);
            CopyBounded(r.uninstallerFolder, kPathSize, dest);
            r.uninstallerFolder[LastBackslash(r.uninstallerFolder) + 1] = 0;
            if (LoadU16(gPackage.currentLanguage + lang::kFlags) & lang::kAppendMode) {
                // An existing uninstaller that already carries a log stays.
                bool keep = false;
                FileHandle h = FileOpenRead(dest);
                if (h != kNoFile) {
                    uint32_t sizeNow = FileSize(h), got = 0;
                    uint8_t tail[8];
                    if (sizeNow != 0xFFFFFFFFu && sizeNow >= 8 && FileSeek(h, sizeNow - 8) &&
                        FileRead(h, tail, 8, &got) && got == 8)
                        keep = LoadU16(tail) == kEndRecordType && (LoadU16(tail + 2) & kEndRecordHasLog);
                    FileClose(h);
                }
                if (keep) continue;
                r.uninstallerPath[0] = 0;
            }
        }

        int high = (int)((index + 1) * 100 / count);
        if ((flags & entry::kStaysBesideSetup) || !AppliesToSystem(flags)) {
            ReportProgress(high);
            return 1;
        }
        if (flags & entry::kFolderEntry) {
            CreateFolderChain(dest);
            LogLine("folder: %s", dest);
            ReportProgress(high);
            return 1;
        }

        int result;
        if (((flags & entry::kOnlyIfMissing) && Exists(dest)) || (inUse && HoldsSameContents(dest, e))) {
            result = kResultKept;
        } else {
            if (!WriteTemporary(e, size, state, low, high)) break;
            RemoveStaleTemporaries(r.tempPath);
            // Place the file.
            uint32_t type = EntryU32(e, entry::kDestType);
            if (type == kDestFonts && Exists(dest)) {
                RemoveFont(dest);
                inUse = IsInUse(dest);
            }
            // Only a plain replacement renames the still open temporary.
            if (type == kDestSharedSystem || (flags & entry::kRegister) || inUse) CloseTemporary();
            if (type == kDestSharedSystem || (flags & entry::kRegister)) {
                if (!Defer(e, index, r.tempPath)) {
                    SetRunError(kErrNoMemory, name);
                    break;
                }
                result = kResultDeferred;
            } else if (inUse) {
                if (ScheduleAtRestart(dest, r.tempPath)) {
                    NoteRestartNeeded();
                    result = kResultAtRestart;
                } else {
                    result = kResultDenied;
                }
            } else {
                result = ReplaceFile(e, r.tempPath);
            }
            StoreU16(e + entry::kState, (uint16_t)result);
            if (result == kResultDenied) {
                SetRunError(kErrCannotReplace, dest);
                break;
            }
            // A deferred file gets its attributes when the finish step places
            // it; the file at the destination now is the old one.
            if (result != kResultDeferred)
                ApplyEntryAttributes(e, result == kResultAtRestart ? r.tempPath : dest);
        }
        StoreU16(e + entry::kState, (uint16_t)result);
        LogFileResult(result, dest);

        // Follow-up.
        r.tempPath[0] = 0;
        if (state & entry::kStateUninstaller) StoreU16(e + entry::kState, 0);
        uint32_t type = EntryU32(e, entry::kDestType);
        bool present = result == kResultUpdated || result == kResultInstalled;
        if ((flags & entry::kShared) && type != kDestInstallFolder &&
            (present || result == kResultAtRestart || result == kResultKept))
            RaiseSharedCount(dest);
        if (type == kDestFonts && present) AddFont(dest);
        if ((flags & entry::kRegister) &&
            (present || result == kResultAtRestart || (result == kResultKept && gRun.force)))
            RegisterComponent(e, size, dest);
        if (flags & entry::kScreenSaver) r.screenSaverIndex = (int)index;
        if (flags & entry::kNoCancelAfter) r.noCancel = true;
        ReportProgress(high);
        did = true;
        return 1;
    }

    // The run is over, or failed in this call.
    if (gRun.runError && InstallLogOpen())
        LogSystemError("failed: %s: %s", gDestination, GetLastError());
    CloseTemporary();
    if (!did && r.tempPath[0]) DeleteFileA(r.tempPath);
    r.tempPath[0] = 0;
    return 0;
}
