// Removing the installed files, newest first: shared counts, fonts,
// registered components, the read-only policy; then the extra deletion
// patterns. Failures are silent: the file stays and the run goes on.
#include <string.h>

#include "common/text.h"
#include "run/run_control.h"
#include "system/system_entries.h"
#include "uninstaller/uninstall_records.h"
#include "uninstaller/uninstaller_win32.h"
#include "variables/variables.h"

static const char kSharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

bool FileInUse(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool inUse = h == INVALID_HANDLE_VALUE;
    if (!inUse) CloseHandle(h);
    if (readOnly) SetFileAttributesA(path, attributes);
    return inUse;
}

// The full path of a file record; false when the record is skipped.
static bool RecordPath(const FileRecord& r, char* path) {
    char folder[kPathSize];
    if (!RecordFolderPath(r.folder, gUninstaller.folder, folder)) return false;
    return JoinRecordPath(folder, r.name, path);
}

bool AnyRequiredFileInUse() {
    FileRecord r;
    char path[kPathSize];
    for (uint32_t i = 0; i < gRecords.fileCount; ++i)
        if (GetFileRecord(i, &r) && (r.flags & kFileMustNotBeInUse) && r.name[0] && RecordPath(r, path) &&
            FileInUse(path))
            return true;
    return false;
}

static bool DeleteWithoutReadOnly(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileA(path) != 0;
}

// A refused deletion of a read-only file: fonts and components go without
// asking; others follow the read-only policy, asking while it is undecided.
static void DeleteReadOnly(const char* path, uint8_t flags) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    if (flags & (kFileFont | kFileRegistered)) {
        DeleteWithoutReadOnly(path);
        return;
    }
    if (gUninstaller.readOnlyPolicy == kNeverReadOnly) return;
    if (gUninstaller.readOnlyPolicy == kAskReadOnly) {
        char text[8];
        RecordText(kTextReadOnly, text, sizeof text);
        int answer = text[0] ? AskReadOnly(path) : kReadOnlyYesToAll;
        if (answer == kReadOnlyYesToAll) gUninstaller.readOnlyPolicy = kAlwaysReadOnly;
        if (answer == kReadOnlyNoToAll) gUninstaller.readOnlyPolicy = kNeverReadOnly;
        if (answer != kReadOnlyYes && answer != kReadOnlyYesToAll) return;
    }
    DeleteWithoutReadOnly(path);
}

// Lowers the file's shared count; false when the file must stay (count
// above 0). *counted tells whether a count was read.
static bool LowerSharedCount(HKEY key, const char* path, bool inUse, bool* counted) {
    DWORD type = 0, count = 0, size = sizeof count;
    *counted = key && RegQueryValueExA(key, path, nullptr, &type, (BYTE*)&count, &size) == ERROR_SUCCESS;
    if (!*counted) return true;
    if (size < sizeof count) count &= (1u << (8 * size)) - 1;
    if (count > 0) --count;
    if (!(count == 0 && inUse))
        RegSetValueExA(key, path, 0, type, (const BYTE*)&count, size < sizeof count ? size : sizeof count);
    return count == 0;
}

// A plain file that nobody holds open and that is not read-only goes in one
// step: opened for writing with no sharing (the in-use test) and deleted
// when that handle closes. False when that did not work (in use, read-only,
// missing): the caller then takes the long way with its questions.
static bool DeleteIfNotInUse(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

static void RemoveFile(const FileRecord& r) {
    char path[kPathSize];
    if (!r.name[0]) {  // a folder record
        char folder[kPathSize];
        if (RecordFolderPath(r.folder, gUninstaller.folder, folder)) RemoveFolderIfAllowed(folder);
        return;
    }
    if (!RecordPath(r, path)) return;
    if (!(r.flags & (kFileShared | kFileFont | kFileRegistered)) && DeleteIfNotInUse(path)) return;
    bool inUse = FileInUse(path);
    bool mayDelete = !inUse;

    HKEY shared = nullptr;
    if (r.flags & kFileShared) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedKey, 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS)
            shared = nullptr;
        bool counted = false;
        if (!LowerSharedCount(shared, path, inUse, &counted)) mayDelete = false;
        if (mayDelete && UninstallerQuestion(kTextSharedUnused, path, MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES)
            mayDelete = false;
    }

    if (mayDelete) {
        if (r.flags & kFileFont) RemoveFont(path);
        if (r.flags & kFileRegistered) SelfRegister(0, path);
        if (!DeleteFileA(path) && GetLastError() == ERROR_ACCESS_DENIED) DeleteReadOnly(path, r.flags);
        if (shared && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) RegDeleteValueA(shared, path);
    }
    if (shared) RegCloseKey(shared);
}

void RemoveFiles() {
    FileRecord r;
    for (uint32_t i = gRecords.fileCount; i-- > 0;) {
        if (GetFileRecord(i, &r)) RemoveFile(r);
        ProgressStep();
    }
}

// --- Extra deletion patterns ---

// Deletes the files of folder matching pattern, first inside every
// sub-folder that is not protected (sub-folders are removed when emptied).
// Links into other places (reparse points) are never followed.
static void DeleteMatching(const char* folder, const char* pattern, int depth) {
    if (depth > 64) return;
    char search[kPathSize], path[kPathSize];
    WIN32_FIND_DATAA found;
    if (!JoinRecordPath(folder, "*", search)) return;
    HANDLE find = FindFirstFileA(search, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            if (!JoinRecordPath(folder, found.cFileName, path)) continue;
            if (IsProtectedFolder(&gUninstaller.protectedFolders, path)) continue;
            DeleteMatching(path, pattern, depth + 1);
            RemoveDirectoryA(path);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    if (!JoinRecordPath(folder, pattern, search)) return;
    find = FindFirstFileA(search, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (JoinRecordPath(folder, found.cFileName, path)) DeleteFileA(path);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void RemoveExtraPatterns() {
    for (uint32_t i = 0; i < gRecords.patternCount; ++i) {
        const char* pattern = PatternAt(i);
        char full[kPathSize];
        if (strchr(pattern, '#')) {
            if (ExpandVariables(full, pattern, sizeof full) >= sizeof full) continue;
        } else if (!JoinRecordPath(gUninstaller.folder, pattern, full)) {
            continue;
        }
        int slash = LastBackslash(full);
        if (slash < 0 || !full[slash + 1]) continue;
        char folder[kPathSize], files[kPathSize];
        CopyBounded(files, sizeof files, full + slash + 1);
        full[slash] = 0;
        CopyBounded(folder, sizeof folder, full);
        if (IsProtectedFolder(&gUninstaller.protectedFolders, folder)) continue;
        if (!SetCurrentDirectoryA(folder)) continue;
        DeleteMatching(folder, files, 0);
        SetCurrentDirectoryA(gUninstaller.folder);
        RemoveDirectoryA(folder);
    }
}
