// The install run: PrepareInstall checks and opens the package once;
// InstallStep installs one file entry per call (or fetches one external data
// file); AbortInstall cancels.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "install/install.h"
#include "install/run_parts.h"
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

// True when the existing destination already holds the entry's contents.
static bool HoldsSameContents(const char* path, const uint8_t* e) {
    uint32_t size = 0;
    uint32_t sum = FileChecksum(path, &size);
    return size == EntryU32(e, entry::kFileSize) && sum == EntryU32(e, entry::kChecksum);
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
    r.inProgress = true;
    LogLine("installing: %u file entries", gPackage.fileCount);
    return 1;
}

void CloseSource() {
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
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


// An uninstaller entry: notes the uninstaller's path and folder. True when
// the uninstaller already there stays as it is (append mode, and it carries
// a log already).
static bool KeepsExistingUninstaller(const char* dest) {
    InstallRunState& r = gInstallRun;
    CopyBounded(r.uninstallerPath, kPathSize, dest);
    CopyBounded(r.uninstallerFolder, kPathSize, dest);
    r.uninstallerFolder[LastBackslash(r.uninstallerFolder) + 1] = 0;
    if (!(LoadU16(gPackage.currentLanguage + lang::kFlags) & lang::kAppendMode)) return false;
    bool keep = false;
    FileHandle h = FileOpenRead(dest);
    if (h != kNoFile) {
        uint32_t sizeNow = FileSize(h), got = 0;
        uint8_t tail[8];
        if (sizeNow != 0xFFFFFFFFu && sizeNow >= 8 && FileSeek(h, sizeNow - 8) && FileRead(h, tail, 8, &got) &&
            got == 8)
            keep = LoadU16(tail) == kEndRecordType && (LoadU16(tail + 2) & kEndRecordHasLog);
        FileClose(h);
    }
    if (!keep) r.uninstallerPath[0] = 0;
    return keep;
}

// Writes the entry's new file and puts it in place: now, at the next
// restart, or at the end of the run (deferred). Returns the result code, or
// 0 when the run ends here (error set, or cancelled).
static int WriteAndPlace(uint8_t* e, uint32_t size, uint32_t index, uint16_t state, int inUse, int low,
                         int high) {
    InstallRunState& r = gInstallRun;
    const char* dest = gDestination;
    uint32_t flags = EntryU32(e, entry::kFlags);
    if (!WriteTemporary(e, size, state, low, high)) return 0;
    RemoveStaleTemporaries(r.tempPath);
    uint32_t type = EntryU32(e, entry::kDestType);
    if (type == kDestFonts && Exists(dest)) {
        RemoveFont(dest);
        inUse = IsInUse(dest);
    }
    // Only a plain replacement renames the still open temporary.
    if (type == kDestSharedSystem || (flags & entry::kRegister) || inUse) CloseTemporary();
    int result;
    if (type == kDestSharedSystem || (flags & entry::kRegister)) {
        if (!Defer(e, index, r.tempPath)) {
            SetRunError(kErrNoMemory, FileEntryString(e, size, 0));
            return 0;
        }
        result = kResultDeferred;
    } else if (inUse) {
        result = ScheduleAtRestart(dest, r.tempPath) ? kResultAtRestart : kResultDenied;
        if (result == kResultAtRestart) NoteRestartNeeded();
    } else {
        result = ReplaceFile(e, r.tempPath);
    }
    StoreU16(e + entry::kState, (uint16_t)result);
    if (result == kResultDenied) {
        SetRunError(kErrCannotReplace, dest);
        return 0;
    }
    // A deferred file gets its attributes when the finish step places it;
    // the file at the destination now is the old one.
    if (result != kResultDeferred) ApplyEntryAttributes(e, result == kResultAtRestart ? r.tempPath : dest);
    return result;
}

// What follows a placed (or kept) file: its shared count, the font table,
// the registration, the screen saver and the no-cancel mark.
static void AnnounceEntry(const uint8_t* e, uint32_t size, uint32_t index, int result) {
    const char* dest = gDestination;
    uint32_t flags = EntryU32(e, entry::kFlags);
    uint32_t type = EntryU32(e, entry::kDestType);
    bool present = result == kResultUpdated || result == kResultInstalled;
    if ((flags & entry::kShared) && type != kDestInstallFolder &&
        (present || result == kResultAtRestart || result == kResultKept))
        RaiseSharedCount(dest);
    if (type == kDestFonts && present) AddFont(dest);
    if ((flags & entry::kRegister) && (present || result == kResultAtRestart || (result == kResultKept && gRun.force)))
        RegisterComponent(e, size, dest, nullptr);
    if (flags & entry::kScreenSaver) gInstallRun.screenSaverIndex = (int)index;
    if (flags & entry::kNoCancelAfter) gInstallRun.noCancel = true;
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
        if ((state & entry::kStateUninstaller) && KeepsExistingUninstaller(dest)) continue;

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

        int result = kResultKept;
        bool keep = ((flags & entry::kOnlyIfMissing) && Exists(dest)) || (inUse && HoldsSameContents(dest, e));
        if (!keep) {
            result = WriteAndPlace(e, size, index, state, inUse, low, high);
            if (!result) break;
        }
        StoreU16(e + entry::kState, (uint16_t)result);
        LogFileResult(result, dest);

        r.tempPath[0] = 0;
        if (state & entry::kStateUninstaller) StoreU16(e + entry::kState, 0);
        AnnounceEntry(e, size, index, result);
        ReportProgress(high);
        return 1;
    }

    // The run is over, or failed in this call.
    if (gRun.runError && InstallLogOpen())
        LogSystemError("failed: %s: %s", gDestination, GetLastError());
    CloseTemporary();
    if (r.tempPath[0]) DeleteFileA(r.tempPath);
    r.tempPath[0] = 0;
    return 0;
}
