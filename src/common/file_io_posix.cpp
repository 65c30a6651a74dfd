/*
 * Implements the file_io interface on POSIX descriptors, keeping the int descriptor in FileHandle
 * and returning kNoFile when an open fails. Reads and writes loop until the whole count is moved
 * and retry on EINTR, so a short read means end of file. Positions and sizes are limited to 32
 * bits.
 */
#include <errno.h>
#include <stdio.h>
#include <sys/time.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_io.h"

FileHandle FileOpenRead(const char* path) {
    int fd = open(path, O_RDONLY);
    return fd < 0 ? kNoFile : (FileHandle)fd;
}

FileHandle FileOpenReadWrite(const char* path) {
    int fd = open(path, O_RDWR);
    return fd < 0 ? kNoFile : (FileHandle)fd;
}

FileHandle FileCreate(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd < 0 ? kNoFile : (FileHandle)fd;
}

FileHandle FileCreateNew(const char* path) {
    // O_EXCL makes the open fail when the name already exists, which is what FileCreateFirstFree
    // relies on.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0644);
    return fd < 0 ? kNoFile : (FileHandle)fd;
}

bool FileRead(FileHandle h, void* buffer, uint32_t n, uint32_t* got) {
    *got = 0;
    uint8_t* p = (uint8_t*)buffer;
    while (*got < n) {
        ssize_t r = read((int)h, p + *got, n - *got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file still returns true, with *got below n, so the caller must compare counts.
        if (r == 0) break;
        *got += (uint32_t)r;
    }
    return true;
}

bool FileWrite(FileHandle h, const void* buffer, uint32_t n, uint32_t* written) {
    *written = 0;
    const uint8_t* p = (const uint8_t*)buffer;
    while (*written < n) {
        ssize_t r = write((int)h, p + *written, n - *written);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        *written += (uint32_t)r;
    }
    return true;
}

bool FileSeek(FileHandle h, uint32_t position) {
    return lseek((int)h, (off_t)position, SEEK_SET) == (off_t)position;
}

uint32_t FileTell(FileHandle h) {
    off_t p = lseek((int)h, 0, SEEK_CUR);
    return p < 0 ? 0xFFFFFFFFu : (uint32_t)p;
}

uint32_t FileSize(FileHandle h) {
    struct stat st;
    // Sizes above 0xFFFFFFFE are refused, so a real size can never equal the 0xFFFFFFFF failure
    // value.
    if (fstat((int)h, &st) != 0 || st.st_size > 0xFFFFFFFEll) return 0xFFFFFFFFu;
    return (uint32_t)st.st_size;
}

void FileClose(FileHandle h) {
    if (h != kNoFile) close((int)h);
}

bool FileProbe(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

bool FileDelete(const char* path) { return unlink(path) == 0; }

bool FileRename(const char* from, const char* to) {
    // rename would silently replace an existing target, so an existing one is refused first.
    if (FileProbe(to)) return false;
    return rename(from, to) == 0;
}

// FILETIME counts 100 ns units from 1601; Unix time seconds from 1970.
static struct timeval ToTimeval(uint64_t filetime) {
    const uint64_t kEpochDelta = 116444736000000000ull;
    // Times before 1970 clamp to the epoch. For example, kEpochDelta + 15000000 gives tv_sec 1 and
    // tv_usec 500000.
    uint64_t t = filetime > kEpochDelta ? filetime - kEpochDelta : 0;
    struct timeval tv;
    tv.tv_sec = (time_t)(t / 10000000ull);
    tv.tv_usec = (suseconds_t)((t % 10000000ull) / 10);
    return tv;
}

// The creation time is ignored, because futimes sets only the access and write times.
bool FileSetTimes(FileHandle h, uint64_t, uint64_t lastAccess, uint64_t lastWrite) {
    struct timeval tv[2] = {ToTimeval(lastAccess), ToTimeval(lastWrite)};
    return futimes((int)h, tv) == 0;
}
