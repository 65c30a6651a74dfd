// The install run: PrepareInstall checks and opens the package once;
// InstallStep installs one file entry per call (or fetches one external data
// file); AbortInstall cancels.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "install/install.h"
#include "install/install_plan.h"
#include "install/run_parts.h"
#include "package/format.h"
#include "package/package.h"
#include "package/solid_blocks.h"
#include "package/stream.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "actions/requirements.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "system/system_entries.h"
#include "uninstall/remove_earlier.h"
#include "variables/destination.h"
#include "variables/destination_table.h"
#include "variables/variables.h"

// True when the existing destination already holds the entry's contents.
static bool HoldsSameContents(const char* path, const uint8_t* e) {
    uint32_t size = 0;
    uint32_t sum = FileChecksum(path, &size);
    return size == EntryU32(e, entry::kFileSize) && sum == EntryU32(e, entry::kChecksum);
}

static bool AppliesToSystem(uint32_t flags) { return (flags & gRun.systemMask) != 0; }

// One entry of the plan: its destination (into the destination table) and
// what the run does with it. Asks the overwrite rules, which may ask the
// user. False when out of memory.
static bool PlanEntry(uint32_t i) {
    InstallRunState& r = gInstallRun;
    uint32_t size = 0;
    uint8_t* e = FileEntryAt(i, &size);
    uint32_t flags = EntryU32(e, entry::kFlags);
    uint16_t state = LoadU16(e + entry::kState);
    EntryFacts f = {};
    f.forThisSystem = AppliesToSystem(flags);
    bool special = (flags & (entry::kStaysBesideSetup | entry::kFolderEntry)) != 0;
    if (!f.forThisSystem && !special && !(state & entry::kStateUninstaller)) {
        // Neither checked for use, taken as screen saver nor registered.
        flags &= ~(0x1u | 0x800u | 0x1000u | 0xFF000000u);
        StoreU32(e + entry::kFlags, flags);
    }
    bool written = f.forThisSystem && !special;
    int inUse = ResolveDestination(e, size, written);
    const char* dest = gDestination;
    if (!SetDestination(i, dest)) return false;
    f.hasDestination = dest[0] != 0;
    if (written && f.hasDestination) {
        f.exists = Exists(dest);
        f.inUse = inUse != 0;
        f.sameContents = f.inUse && HoldsSameContents(dest, e);
        bool keptAnyway = ((flags & entry::kOnlyIfMissing) && f.exists) || f.sameContents;
        if (!keptAnyway && !(state & entry::kStateUninstaller) &&
            (flags & (entry::kCheckVersion | entry::kCheckLanguage)) && !CheckVersion(e, size)) {
            f.versionKeeps = true;
            flags |= entry::kOnlyIfMissing;
            StoreU32(e + entry::kFlags, flags);
        }
    }
    f.flags = flags;
    f.type = EntryU32(e, entry::kDestType);
    Placement place = PlanPlacement(f);
    r.placements[i] = (uint8_t)place;

    // External data files that the run writes are fetched first, with the
    // base file of a patch.
    if (IsWritePlacement(place) && (flags & entry::kExternalData) && !(state & entry::kStateUninstaller)) {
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
    return true;
}

// Plans every entry once the installation folder is final and earlier
// installations are gone (both change destinations and what is there).
static int MakePlan() {
    InstallRunState& r = gInstallRun;
    uint32_t count = gPackage.fileCount;
    r.queue = (uint32_t*)AllocBlock(((size_t)count * 2 + 1) * sizeof(uint32_t));
    r.placements = (uint8_t*)AllocBlock((size_t)count + 1);
    bool ok = r.queue && r.placements && BeginDestinations(count, gRun.installFolder);
    for (uint32_t i = 0; ok && i < count; ++i) ok = PlanEntry(i);
    if (!ok) {
        SetRunError(kErrNoMemory, nullptr);
        return 0;
    }
    if (r.queueCount) {
        r.downloadPhase = true;
        r.queuePos = 0;
        r.queueFetched = 0;
    }
    return 1;
}

// Checks that run once per program run: the required file, the folder, the
// disk space and the files that must not be in use.
static int RunChecks() {
    InstallRunState& r = gInstallRun;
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
    return CheckFolderSpelling();
}

int PrepareInstall() {
    InstallRunState& r = gInstallRun;
    FreeBlock(r.queue);
    FreeBlock(r.placements);
    r.queue = nullptr;
    r.placements = nullptr;
    r.queueCount = r.queueBytes = r.queueFetched = r.queuePos = 0;
    r.downloadPhase = false;
    r.lastIndex = -1;
    gRun.runError = 0;
    gStream.volumeIndex = 0;
    gStream.error = 0;
    ReleaseSolidBlock();
    ClearDestinations();
    // The wizard and the quiet run log the same start: the language and the
    // folder as chosen (without its trailing backslash).
    char folder[kPathSize];
    CopyBounded(folder, sizeof folder, gRun.installFolder);
    TrimValueBackslash(folder);
    LogLine("language: %d, %s", gPackage.currentSlot + 1, LanguageString(lang::kLanguageName));
    LogLine("folder: %s", folder);
    if (!RunChecks()) return 0;

    // Earlier installations: the other languages' first, else this language's.
    uint32_t cfg = ConfigU32(config::kFlags);
    int removed = 0;
    if (cfg & config::kRemoveOtherLanguages) removed = RemoveOtherLanguages();
    if (!removed && (cfg & config::kRemoveEarlierInstall)) RemoveSameLanguage();
    if (!MakePlan()) return 0;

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
    // The decoded solid block stays: a cancel may come while it is being
    // decoded; the step ends the run and hands it back.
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

void LogFileResult(int result, const char* dest) {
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

// Writes the entry's new file and puts it in place as planned: now, at the
// next restart, or at the end of the run (deferred). Returns the result
// code, or 0 when the run ends here (error set, or cancelled).
static int WriteAndPlace(uint8_t* e, uint32_t size, uint32_t index, uint16_t state, Placement place,
                         const char* dest, int low, int high) {
    InstallRunState& r = gInstallRun;
    uint32_t flags = EntryU32(e, entry::kFlags);
    if (!WriteTemporary(e, size, index, dest, state, low, high)) return 0;
    RemoveStaleTemporaries(r.tempPath);
    uint32_t type = EntryU32(e, entry::kDestType);
    if (type == kDestFonts && Exists(dest)) {
        // The system gives the font back; its file may be free now.
        RemoveFont(dest);
        place = WritePlacement(flags, type, IsInUse(dest) != 0);
    }
    // Only a plain replacement renames the still open temporary.
    if (place != kPlaceNow) CloseTemporary();
    int result;
    if (place == kPlaceAtEnd) {
        if (!Defer(e, index, r.tempPath)) {
            SetRunError(kErrNoMemory, FileEntryString(e, size, 0));
            return 0;
        }
        result = kResultDeferred;
    } else if (place == kPlaceAtRestart) {
        result = ScheduleAtRestart(dest, r.tempPath) ? kResultAtRestart : kResultDenied;
        if (result == kResultAtRestart) NoteRestartNeeded();
    } else {
        result = ReplaceFile(e, dest, r.tempPath);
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
static void AnnounceEntry(const uint8_t* e, uint32_t size, uint32_t index, int result, const char* dest) {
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
        Placement place = (Placement)r.placements[index];
        if (place == kPlaceNothing) continue;
        const char* dest = EntryDestination(index, e, size);
        // The texts of messages about the entry name gDestination.
        if (dest != gDestination) CopyBounded(gDestination, kDestinationSize, dest);
        uint32_t flags = EntryU32(e, entry::kFlags);
        if ((state & entry::kStateUninstaller) && KeepsExistingUninstaller(dest)) continue;

        int high = (int)((index + 1) * 100 / count);
        if (place == kPlaceProgressOnly) {
            ReportProgress(high);
            return 1;
        }
        if (place == kPlaceFolder) {
            CreateFolderChain(dest);
            LogLine("folder: %s", dest);
            ReportProgress(high);
            return 1;
        }

        // An earlier entry of this run may have placed the file since.
        if (place != kPlaceKeep && (flags & entry::kOnlyIfMissing) && Exists(dest)) place = kPlaceKeep;
        int result = kResultKept;
        if (place != kPlaceKeep) {
            result = WriteAndPlace(e, size, index, state, place, dest, low, high);
            if (!result) break;
        }
        StoreU16(e + entry::kState, (uint16_t)result);
        LogFileResult(result, dest);

        r.tempPath[0] = 0;
        if (state & entry::kStateUninstaller) StoreU16(e + entry::kState, 0);
        AnnounceEntry(e, size, index, result, dest);
        ReportProgress(high);
        return 1;
    }

    // The run is over, or failed in this call.
    ReleaseSolidBlock();
    if (gRun.runError && InstallLogOpen())
        LogSystemError("failed: %s: %s", gDestination, GetLastError());
    CloseTemporary();
    if (r.tempPath[0]) DeleteFileA(r.tempPath);
    r.tempPath[0] = 0;
    return 0;
}
