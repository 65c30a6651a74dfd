/*
 * Thin wrappers that put the Win32 file calls behind the program's FileHandle type, turning
 * INVALID_HANDLE_VALUE into kNoFile and each BOOL result into a bool. Positions and sizes are
 * 32-bit: seek, tell and size report false or 0xFFFFFFFF instead of a value that does not fit. A
 * handle comes from one of the four open calls, is read, written and moved through, and is
 * released with FileClose.
 */
#include <windows.h>

#include "common/file_io.h"

static FileHandle Wrap(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kNoFile : (FileHandle)h; }

FileHandle FileOpenRead(const char* path) {
    return Wrap(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle FileOpenReadWrite(const char* path) {
    return Wrap(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle FileCreate(const char* path) {
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps other openers out until the
    // handle is closed.
    return Wrap(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
}

// CREATE_NEW fails when the path already exists, so an earlier file is never overwritten.
FileHandle FileCreateNew(const char* path) {
    // With the right to delete: the install renames a finished temporary
    // file through the handle it wrote it with.
    return Wrap(CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileRead(FileHandle h, void* buffer, uint32_t n, uint32_t* got) {
    DWORD done = 0;
    BOOL ok = ReadFile((HANDLE)h, buffer, n, &done, nullptr);
    *got = done;
    return ok != 0;
}

bool FileWrite(FileHandle h, const void* buffer, uint32_t n, uint32_t* written) {
    DWORD done = 0;
    BOOL ok = WriteFile((HANDLE)h, buffer, n, &done, nullptr);
    *written = done;
    return ok != 0;
}

bool FileSeek(FileHandle h, uint32_t position) {
    LONG high = 0;
    DWORD r = SetFilePointer((HANDLE)h, (LONG)position, &high, FILE_BEGIN);
    // Succeeds only when the call did not fail and the pointer landed exactly on position;
    // INVALID_SET_FILE_POINTER is also a valid low half, so GetLastError decides whether it means
    // failure.
    return !(r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) && r == position;
}

uint32_t FileTell(FileHandle h) {
    LONG high = 0;
    DWORD r = SetFilePointer((HANDLE)h, 0, &high, FILE_CURRENT);
    if (r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0xFFFFFFFFu;
    return r;
}

uint32_t FileSize(FileHandle h) {
    DWORD high = 0;
    DWORD low = GetFileSize((HANDLE)h, &high);
    // Returns 0xFFFFFFFF both on failure and when the file is 4 GiB or larger, that is, when any
    // bit of the high half is set.
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high) return 0xFFFFFFFFu;
    return low;
}

void FileClose(FileHandle h) {
    // Both kNoFile and 0 are passed over, so closing a handle that never opened does nothing.
    if (h != kNoFile && h != 0) CloseHandle((HANDLE)h);
}

bool FileProbe(const char* path) {
    WIN32_FIND_DATAA fd;
    // FindFirstFileA takes wildcards and also matches folders, so true means only that something
    // matches path.
    HANDLE f = FindFirstFileA(path, &fd);
    if (f == INVALID_HANDLE_VALUE) return false;
    FindClose(f);
    return true;
}

bool FileDelete(const char* path) { return DeleteFileA(path) != 0; }

bool FileRename(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

static FILETIME ToFiletime(uint64_t v) {
    FILETIME f;
    f.dwLowDateTime = (DWORD)v;
    f.dwHighDateTime = (DWORD)(v >> 32);
    return f;
}

bool FileSetTimes(FileHandle h, uint64_t creation, uint64_t lastAccess, uint64_t lastWrite) {
    FILETIME c = ToFiletime(creation), a = ToFiletime(lastAccess), w = ToFiletime(lastWrite);
    return SetFileTime((HANDLE)h, &c, &a, &w) != 0;
}
