// Destinations of file entries on Windows: the folder of each destination
// type, the in-use test, and the installation folder's checks.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "variables/destination.h"
#include "variables/destination_table.h"
#include "variables/variables.h"

// True for any existing path that is not a folder; the read-only attribute is not tested here, so
// IsInUse deals with it on its own.
static bool IsWritableFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Asks for write access while letting others only read, so the open fails when another process
// holds the file in a way that refuses this, or when access is denied; the handle is closed at
// once because only the outcome matters.
static bool CanOpenReadWrite(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Returns 1 when the file exists but cannot be opened for reading and writing, and 0 when it is
// missing, is a folder, or opens.
int IsInUse(const char* path) {
    DWORD a = GetFileAttributesA(path);
    if (!IsWritableFile(a)) return 0;
    // A read-only file would refuse write access whether or not anything uses it, so only files
    // without that attribute are tested directly.
    if (!(a & FILE_ATTRIBUTE_READONLY)) return CanOpenReadWrite(path) ? 0 : 1;
    // Read-only: lift the attribute for the test and put it back.
    if (!SetFileAttributesA(path, a & ~FILE_ATTRIBUTE_READONLY)) return 1;
    bool open = CanOpenReadWrite(path);
    // The original attributes go back whatever the test found; a file whose attribute could not be
    // lifted was already counted as in use.
    SetFileAttributesA(path, a);
    return open ? 0 : 1;
}

// Writes the entry's full destination into the shared gDestination buffer. Every type starts from
// the install folder, which stays in place whenever a folder lookup fails. Only shared-system and
// font destinations can return nonzero, and only when askInUse is set.
int ResolveDestination(const uint8_t* entry, uint32_t size, bool askInUse) {
    char* dest = gDestination;
    const char* name = FileEntryString(entry, size, 0);
    uint32_t flags = LoadU32(entry + entry::kFlags);
    CopyBounded(dest, kDestinationSize, gRun.installFolder);

    if (flags & entry::kStaysBesideSetup) {
        CopyBounded(dest, kDestinationSize, gRun.setupPath);
        // With setupPath "D:\Kit\setup.exe" the last backslash is at 6, so dest becomes "D:\Kit\"
        // followed by the entry name.
        int slash = LastBackslash(dest);
        dest[slash + 1] = 0;  // a path without backslash is replaced whole
        AppendBounded(dest, kDestinationSize, name);
        return 0;
    }

    uint32_t type = LoadU32(entry + entry::kDestType);
    // These three types keep the name's sub-folders, so "Acme\data.txt" becomes
    // AppData\Acme\data.txt. Every other type keeps only the last component, so "sub\a.dll" sent
    // to the Windows folder becomes Windows\a.dll.
    bool wholeName = type == kDestInstallFolder || type == kDestDocuments || type == kDestAppData;
    int inUse = 0;
    char folder[kPathSize];
    switch (type) {
    case kDestInstallFolder:
    case kDestInstallFolderFlat:
        break;
    case kDestWindows:
        // The Windows folder replaces dest only when it fits the buffer.
        if (GetWindowsDirectoryA(folder, sizeof folder) < sizeof folder) CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestSharedSystem: {
        // The folder the version library proposes for a shared file; a
        // 64-bit product's is the 64-bit system folder, which the library
        // of this 32-bit program does not know.
        char* work = gRun.native64 ? nullptr : (char*)AllocBlock(3 * kPathSize);
        // A 64-bit product, or a failed allocation, skips the version library and uses the
        // product's system folder.
        if (!work) {
            if (ProductSystemFolder(folder) < sizeof folder) CopyBounded(dest, kDestinationSize, folder);
            break;
        }
        char *windows = work, *current = work + kPathSize, *proposed = work + 2 * kPathSize;
        // At this point dest still holds the install folder, and it is passed to the library
        // without a trailing backslash as the application's folder.
        TrimValueBackslash(dest);
        GetWindowsDirectoryA(windows, kPathSize);
        UINT currentLen = kPathSize, proposedLen = kPathSize;
        // From the version library, loaded from the system folder (never
        // imported: an import could be taken from the program's folder).
        typedef DWORD(WINAPI * FindFile)(DWORD, LPSTR, LPSTR, LPSTR, LPSTR, PUINT, LPSTR, PUINT);
        FindFile findFile = (FindFile)(void*)SystemLibraryProc("version.dll", "VerFindFileA");
        proposed[0] = 0;
        // Only the name's last component is passed. When the library or its function cannot be
        // found, r stays 0, so the file counts as not reported in use.
        DWORD r = findFile ? findFile(VFFF_ISSHAREDFILE, (LPSTR)LastComponent(name), windows, dest,
                                      current, &currentLen, proposed, &proposedLen)
                           : 0;
        // The value -1 marks "not reported in use": the later check then tests the file itself
        // with IsInUse.
        inUse = (r & VFF_FILEINUSE) ? 1 : -1;
        // The folder the library proposes comes first; otherwise the product's system folder is
        // used, and otherwise the install folder stays.
        if (proposed[0])
            CopyBounded(dest, kDestinationSize, proposed);
        else if (ProductSystemFolder(folder) < sizeof folder)
            CopyBounded(dest, kDestinationSize, folder);
        FreeBlock(work);
        break;
    }
    case kDestFonts:
        if (SpecialFolder(folder, CSIDL_FONTS)) CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestDesktop:
        if (SpecialFolder(folder, CSIDL_DESKTOPDIRECTORY)) CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestCommonDesktop:
        if (SpecialFolder(folder, CSIDL_COMMON_DESKTOPDIRECTORY)) CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestTemp:
        if (TempFolder(folder)) CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestCustom:
        // String 9 of the entry holds the custom folder. Its variables, such as "#AppData#\Acme2",
        // are expanded through the resolver, and the result replaces dest even when it is empty.
        ExpandVariables(folder, FileEntryString(entry, size, 9), kPathSize);
        CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestDocuments:
        if (SpecialFolder(folder, CSIDL_PERSONAL)) CopyBounded(dest, kDestinationSize, folder);
        break;
    case kDestAppData:
        if (SpecialFolder(folder, CSIDL_APPDATA)) CopyBounded(dest, kDestinationSize, folder);
        break;
    default:
        break;
    }
    // Exactly one backslash separates the folder from the name, whichever branch chose the folder.
    AddBackslash(dest, kDestinationSize);
    AppendBounded(dest, kDestinationSize, wholeName ? name : LastComponent(name));
    if (!askInUse) return 0;
    // A file the version library reported in use is taken at its word; any other result is tested
    // on the final path.
    if (type == kDestSharedSystem) return inUse == 1 ? 1 : IsInUse(dest);
    if (type == kDestFonts) return IsInUse(dest);
    return 0;
}

// A plan from the table is used only while the install folder is unchanged; otherwise the entry is
// resolved again. The pointer returned is table storage or gDestination, which the next resolve
// overwrites.
const char* EntryDestination(uint32_t index, const uint8_t* entry, uint32_t size) {
    const char* planned = PlannedDestination(index, gRun.installFolder);
    if (planned) return planned;
    ResolveDestination(entry, size);
    return gDestination;
}

void ResolveEntryName(const char* name, char* path) {
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        // The first entry whose name matches, ignoring case, supplies the path. A name no entry
        // has is expanded as text with its install variables.
        if (e && EqualsNoCase(FileEntryString(e, size, 0), name)) {
            CopyBounded(path, kPathSize, EntryDestination(i, e, size));
            return;
        }
    }
    ExpandVariables(path, name, kPathSize);
}

static bool EnterFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

// Creates each missing folder in the part of path up to its last backslash. Returns 0 when the
// folder is there or was made, 1 when a folder could not be made or entered, and -1 when out of
// memory. Each folder entered becomes the current folder.
int CreateFolderChain(const char* path) {
    char* work = (char*)AllocBlock(kPathSize + 2);
    if (!work) return -1;
    // A relative path is made full first: each folder entered below becomes
    // the current folder, so relative prefixes would otherwise pile up.
    DWORD full = GetFullPathNameA(path, kPathSize, work, nullptr);
    // When the full path cannot be built or does not fit, path is used as given.
    if (full == 0 || full >= kPathSize) CopyBounded(work, kPathSize, path);
    // "C:\A\B\file.txt" keeps "C:\A\B\". A path without a backslash is taken whole as the folder.
    int slash = LastBackslash(work);
    if (slash >= 0)
        work[slash + 1] = 0;
    else
        TrimValueBackslash(work);
    size_t len = strlen(work);
    // The folder is there already (the file before went into it): one
    // look-up instead of entering each folder of the path.
    DWORD there = GetFileAttributesA(work);
    // On this early return the current folder is left unchanged.
    if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) {
        FreeBlock(work);
        return 0;
    }
    // Skip the root: \\server\share\ or X:\ .
    size_t pos = 0;
    // For "\\srv\share\dir\" the server's backslash is at 5 and the share's at 11, so creation
    // starts at 12. Without a share backslash pos equals len, and nothing is created.
    if (work[0] == '\\' && work[1] == '\\') {
        const char* server = FindBackslash(work + 2);
        const char* share = server ? FindBackslash(server + 1) : nullptr;
        pos = share ? (size_t)(share - work) + 1 : len;
    } else if (work[0] && work[1] == ':' && work[2] == '\\') {
        pos = 3;
    }
    int result = 0;
    // Each pass cuts the path at the next backslash and enters the whole prefix, which is
    // absolute, so the current folder does not matter. Empty components from doubled backslashes
    // are skipped because stop equals pos.
    while (pos < len) {
        char* end = FindBackslash(work + pos);
        size_t stop = end ? (size_t)(end - work) : len;
        char saved = work[stop];
        work[stop] = 0;
        if (stop > pos && !EnterFolder(work)) {
            // ERROR_ALREADY_EXISTS is accepted, since the folder may have appeared after the
            // failed entry; the entry right after this still decides.
            if (!CreateDirectoryA(work, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                result = 1;
                break;
            }
            if (!EnterFolder(work)) {
                result = 1;
                break;
            }
        }
        work[stop] = saved;
        pos = stop + 1;
    }
    FreeBlock(work);
    return result;
}

// An empty value stays empty. "C:\" keeps its backslash because only values longer than 3 are
// trimmed. When the full path fails or does not fit, the trimmed text stays.
void NormaliseInstallFolder(char* folder) {
    TrimValueBackslash(folder);
    if (!folder[0]) return;
    char full[kPathSize];
    DWORD n = GetFullPathNameA(folder, sizeof full, full, nullptr);
    if (n && n < sizeof full) CopyBounded(folder, kPathSize, full);
}

void SetInstallFolder(const char* folder) {
    CopyBounded(gRun.installFolder, kPathSize, folder);
    NormaliseInstallFolder(gRun.installFolder);
}

// Returns 0 with gRun.installFolder full and ending in one backslash, kErrNoFolder for an empty or
// uncreatable folder, or kErrDeclinedFolder when the question is answered no. An empty question
// string creates the folder without asking. On success the install folder becomes the current
// folder.
int CheckInstallFolder() {
    char* folder = gRun.installFolder;
    NormaliseInstallFolder(folder);
    if (!folder[0]) return kErrNoFolder;
    if (!EnterFolder(folder)) {
        const char* question = LookupString(kCreateFolderQuestion);
        if (*question && ShowMessage(question, kMbYesNo | kMbIconQuestion) != kIdYes)
            return kErrDeclinedFolder;
        // The trailing backslash makes CreateFolderChain treat the last component as a folder to
        // create rather than as a file name it would drop.
        AppendBounded(folder, kPathSize, "\\");
        // A fixed-page run returns here with the backslash already added and nothing created.
        if (gPackage.fixedPageRun) return 0;
        CreateFolderChain(folder);
        TrimValueBackslash(folder);
        if (!EnterFolder(folder)) return kErrNoFolder;
    }
    AddBackslash(folder, kPathSize);
    return 0;
}
