// Putting a new file in the place of the old one, and copying files that
// are not in the package from the setup program's folder.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/format.h"
#include "run/run_control.h"
#include "run/system_win32.h"

// True when both files hold the same bytes (compared in 8 KiB blocks).
static bool SameContents(const char* a, const char* b, uint32_t size) {
    HANDLE fa = CreateFileA(a, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (fa == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileSize(fa, nullptr) == size;
    HANDLE fb = same ? CreateFileA(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                     : INVALID_HANDLE_VALUE;
    same = same && fb != INVALID_HANDLE_VALUE;
    uint8_t* buffers = same ? (uint8_t*)AllocBlock(2 * 8192) : nullptr;
    same = same && (size == 0 || buffers);
    for (uint32_t done = 0; same && done < size;) {
        DWORD n = size - done < 8192 ? size - done : 8192, ra = 0, rb = 0;
        same = ReadFile(fa, buffers, n, &ra, nullptr) && ReadFile(fb, buffers + 8192, n, &rb, nullptr) &&
               ra == n && rb == n && memcmp(buffers, buffers + 8192, n) == 0;
        done += n;
    }
    FreeBlock(buffers);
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

int ReplaceFile(const uint8_t* e, const char* temp) {
    const char* dest = gDestination;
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
    bool deleted = DeleteFileA(dest) != 0;
    if (!deleted) {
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
