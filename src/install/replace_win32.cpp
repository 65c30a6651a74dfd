// Putting a new file in the place of the old one, and copying files that
// are not in the package from the setup program's folder.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/file_compare.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/format.h"
#include "run/run_control.h"
#include "run/system_win32.h"

// True when both files hold the same bytes. The file in use (a) is opened
// letting its user go on writing.
static bool SameContents(const char* a, const char* b, uint32_t size) {
    HANDLE fa = CreateFileA(a, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (fa == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileSize(fa, nullptr) == size;
    HANDLE fb = same ? CreateFileA(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                     : INVALID_HANDLE_VALUE;
    same = same && fb != INVALID_HANDLE_VALUE && SameNextBytes((FileHandle)fa, (FileHandle)fb, size);
    if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
    CloseHandle(fa);
    return same;
}

// The destination cannot be touched now: if it already holds the new
// contents the temporary file goes; otherwise the replacement waits for the
// next restart.
static int InUseProcedure(const uint8_t* e, const char* dest, const char* temp) {
    if (SameContents(dest, temp, LoadU32(e + entry::kFileSize))) {
        DeleteFileA(temp);
        return kResultUpdated;
    }
    if (ScheduleAtRestart(dest, temp)) {
        NoteRestartNeeded();
        return kResultAtRestart;
    }
    return kResultDenied;
}

void CloseTemporary() {
    if (gInstallRun.tempFile != kNoFile) FileClose(gInstallRun.tempFile);
    gInstallRun.tempFile = kNoFile;
}

// The system's rename of an open file (the NT family). Each request to
// the system counts when thousands of small files are installed: renaming
// through the handle that wrote the file spares opening it again.
typedef LONG(WINAPI* SetInformationFileFn)(HANDLE, void* status, void* info, ULONG length, int infoClass);
const int kFileRenameInformation = 10;

static bool RenameHeldTemporary(const char* dest) {
    HANDLE h = (HANDLE)gInstallRun.tempFile;
    if (gInstallRun.tempFile == kNoFile || !gRun.ntFamily) return false;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    SetInformationFileFn setInformation =
        ntdll ? (SetInformationFileFn)(void*)GetProcAddress(ntdll, "NtSetInformationFile") : nullptr;
    if (!setInformation) return false;
    // FILE_RENAME_INFORMATION: replace flag, root folder, name length in
    // bytes, then the name as the system spells it ("\??\C:\...").
    struct RenameInfo {
        BOOLEAN replace;
        HANDLE root;
        ULONG length;
        WCHAR name[kPathSize + 8];
    } info;
    memset(&info, 0, sizeof info);
    memcpy(info.name, L"\\??\\", 4 * sizeof(WCHAR));
    int n = MultiByteToWideChar(CP_ACP, 0, dest, -1, info.name + 4, kPathSize + 2);
    if (n <= 1) return false;
    info.length = (ULONG)((n - 1 + 4) * sizeof(WCHAR));
    ULONG_PTR status[2] = {0, 0};
    return setInformation(h, status, &info, (ULONG)sizeof info, kFileRenameInformation) >= 0;
}

int ReplaceFile(const uint8_t* e, const char* dest, const char* temp) {
    // The rename never replaces: it succeeds only where no file is, which
    // spares looking for the destination first.
    if (RenameHeldTemporary(dest)) {
        CloseTemporary();
        return kResultInstalled;
    }
    CloseTemporary();
    DWORD a = GetFileAttributesA(dest);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesA(dest, a & ~FILE_ATTRIBUTE_READONLY);
        if (!DeleteFileA(dest)) {
            SetFileAttributesA(dest, a);
            return InUseProcedure(e, dest, temp);
        }
        if (!MoveFileA(temp, dest)) return kResultDenied;
        SetFileAttributesA(dest, GetFileAttributesA(dest) | FILE_ATTRIBUTE_READONLY);
        return kResultUpdated;
    }
    // Nothing there: no deletion to try (each try is a request to the system).
    bool deleted = a != INVALID_FILE_ATTRIBUTES && DeleteFileA(dest) != 0;
    if (!deleted && a != INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
            return InUseProcedure(e, dest, temp);
    }
    if (!MoveFileA(temp, dest)) return kResultDenied;
    return deleted ? kResultUpdated : kResultInstalled;
}

int CopyFromSetupFolder(const char* temp, const char* name) {
    char source[kPathSize];
    CopyBounded(source, sizeof source, gRun.setupPath);
    source[LastBackslash(source) + 1] = 0;
    AppendBounded(source, sizeof source, name);
    if (!CopyFileA(source, temp, FALSE)) {
        gRun.systemErrorNumber = GetLastError();
        SetRunError(kErrSystem, name);
        return 0;
    }
    DWORD a = GetFileAttributesA(temp);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(temp, a & ~FILE_ATTRIBUTE_READONLY);
    return 1;
}
