// Free space of the destination drive and the disk check before the run.
#include <windows.h>

#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "install/disk_space.h"
#include "install/install.h"
#include "package/package.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "variables/destination.h"

typedef BOOL(WINAPI* GetDiskFreeSpaceExFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                            PULARGE_INTEGER);

static bool StartsWithDrive(const char* path) {
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' &&
           path[2] == '\\';
}

// Asks GetDiskFreeSpaceExA, which the first Windows 95 release lacks, for the
// KB free to this user. kSpaceUnknown when the function is missing or fails.
// root is adjusted the way the function wants it: a share path ends with a
// backslash, other paths lose a trailing one unless they are a drive root.
static uint32_t FreeSpaceKBEx(char* root) {
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    HMODULE loaded = nullptr;
    if (!kernel) kernel = loaded = LoadSystemLibrary("KERNEL32.DLL");
    if (!kernel) return kSpaceUnknown;
    uint32_t answer = kSpaceUnknown;
    GetDiskFreeSpaceExFn query =
        (GetDiskFreeSpaceExFn)(void*)GetProcAddress(kernel, "GetDiskFreeSpaceExA");
    if (query) {
        size_t length = strlen(root);
        bool trailing = EndsWithBackslash(root);
        if (root[0] == '\\' && root[1] == '\\') {
            if (!trailing) AppendBounded(root, kPathSize, "\\");
        } else if (trailing && !(length == 3 && StartsWithDrive(root))) {
            root[length - 1] = 0;
        }
        ULARGE_INTEGER callerFree, total, totalFree;
        if (query(root, &callerFree, &total, &totalFree))
            answer = FreeKBFromBytes(callerFree.QuadPart);
    }
    if (loaded) FreeLibrary(loaded);
    return answer;
}

uint32_t FreeSpaceKB(const char* folder, uint32_t* clusterKB) {
    if (clusterKB) *clusterKB = 1;
    if (!folder || !folder[0]) return kSpaceUnknown;

    char root[kPathSize];
    CopyBounded(root, sizeof root, folder);
    if (StartsWithDrive(root)) root[3] = 0;

    uint32_t answer = FreeSpaceKBEx(root);
    if (answer != kSpaceUnknown && !clusterKB) return answer;

    // The cluster size, and the free space on systems without the Ex call.
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return answer;
    uint32_t clusterBytes = bytesPerSector * sectorsPerCluster;
    if (answer == kSpaceUnknown) answer = FreeKBFromClusters(clusterBytes, freeClusters);
    if (clusterKB) *clusterKB = ClusterKB(clusterBytes);
    return answer;
}

// Size and attributes of an existing file, without opening it (a file held
// open by another program still answers). False when no file is there.
static bool ExistingFile(const char* path, uint32_t* size, DWORD* attributes) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path, &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    *size = found.nFileSizeHigh ? 0xFFFFFFFFu : found.nFileSizeLow;
    *attributes = found.dwFileAttributes;
    return true;
}

int DiskCheck() {
    uint32_t clusterKB = 1;
    uint32_t freeKB = FreeSpaceKB(gRun.installFolder, &clusterKB);
    SpaceTally tally = MakeSpaceTally(clusterKB);
    int result = 0;
    gInstallRun.readOnlyFound = false;
    bool estimate = (FieldU16(gPackage.currentLanguage, gPackage.currentLanguageSize,
                              lang::kFlags) & lang::kDiskSpaceFlag) != 0;

    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        uint8_t* e = FileEntryAt(i, &size);
        if (!e) continue;
        uint32_t flags = FieldU32(e, size, entry::kFlags);
        if (flags & (entry::kStaysBesideSetup | entry::kFolderEntry)) continue;
        if (!(flags & gRun.systemMask)) continue;
        uint32_t fileSize = FieldU32(e, size, entry::kFileSize);
        bool font = FieldU32(e, size, entry::kDestType) == kDestFonts;

        // Quick estimate: the destination is not looked at.
        if (estimate && !font && !(flags & entry::kMustNotBeInUse)) {
            TallyEstimated(&tally, fileSize);
            continue;
        }

        // The check runs before the plan (on the folder page too, while the
        // folder may still change): it resolves for itself, and opens an
        // existing file only where the entry asks that it be free.
        int inUse = ResolveDestination(e, size, (flags & entry::kMustNotBeInUse) != 0);
        const char* destination = gDestination;
        if (!destination[0]) continue;
        uint32_t existingSize = 0;
        DWORD attributes = 0;
        if (!ExistingFile(destination, &existingSize, &attributes)) {
            TallyNew(&tally, fileSize);
        } else {
            TallyReplacing(&tally, fileSize, existingSize);
            if (font)
                StoreU32(e + entry::kFlags, flags | entry::kKeepAtUninstall);
            else if (attributes & FILE_ATTRIBUTE_READONLY)
                gInstallRun.readOnlyFound = true;
        }
        // Only the first file in use is reported.
        if ((flags & entry::kMustNotBeInUse) && !(result & kDiskFileInUse) &&
            (inUse || IsInUse(destination))) {
            result |= kDiskFileInUse;
            CopyBounded(gRun.runErrorArg, sizeof gRun.runErrorArg, destination);
        }
    }

    if (SpaceTooSmall(tally, freeKB)) result |= kDiskTooSmall;
    return result;
}

void SpaceFigures(uint32_t* freeMB, uint32_t* requiredMB) {
    uint32_t clusterKB = 1;
    uint32_t freeKB = FreeSpaceKB(gRun.installFolder, &clusterKB);
    *freeMB = FreeSpaceMB(freeKB);
    *requiredMB = RequiredSpaceMB(PackageSpaceBytes(clusterKB * 1024));
}
