// Plain file access by path and handle, the same on Windows and on the build
// host, so that package reading and decoding can be tested natively. On
// Windows these are thin wrappers over CreateFileA/ReadFile/WriteFile.
#pragma once
#include <stdint.h>

typedef intptr_t FileHandle;
const FileHandle kNoFile = -1;

// Opens an existing file for reading; others may read it too.
FileHandle FileOpenRead(const char* path);
// Opens an existing file for reading and writing; others may read it.
FileHandle FileOpenReadWrite(const char* path);
// Creates (or truncates) a file for writing, no sharing.
FileHandle FileCreate(const char* path);
// Creates a new file that must not exist yet, exclusive access.
FileHandle FileCreateNew(const char* path);
// Creates a new file under the first free name: path as given, then with its
// last character counted up, at most to last (path is changed to the name
// taken). The creation itself says whether a name is free; the name is
// looked up only when the creation fails. kNoFile when every name is taken
// or the creation fails for another reason.
FileHandle FileCreateFirstFree(char* path, char last);
// Reads up to n bytes; false on error. *got receives the count read.
bool FileRead(FileHandle h, void* buffer, uint32_t n, uint32_t* got);
// Writes n bytes; false on error. *written receives the count written.
bool FileWrite(FileHandle h, const void* buffer, uint32_t n, uint32_t* written);
bool FileSeek(FileHandle h, uint32_t position);
// Current position, or 0xFFFFFFFF on failure.
uint32_t FileTell(FileHandle h);
// Size in bytes, or 0xFFFFFFFF on failure.
uint32_t FileSize(FileHandle h);
void FileClose(FileHandle h);
// Asks the file system for a name without opening it (on Windows a
// FindFirstFileA lookup, which also refreshes a changed disk's directory).
bool FileProbe(const char* path);
bool FileDelete(const char* path);
// Renames a file; the target must not exist.
bool FileRename(const char* from, const char* to);
// Sets creation, last-access and last-write times (FILETIME values: 100 ns
// units since 1601).
bool FileSetTimes(FileHandle h, uint64_t creation, uint64_t lastAccess, uint64_t lastWrite);
