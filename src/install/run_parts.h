// The pieces of the install run that its files share: temporaries, the
// download queue and the writing of one entry. Internal to src/install/.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "common/bytes.h"
#include "common/file_io.h"

inline uint32_t EntryU32(const uint8_t* e, uint32_t offset) { return LoadU32(e + offset); }
inline bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Closes the package source file the run opened (the stream may have moved
// on to a volume); the run is its one owner.
void CloseSource();

// The install log's line for one file entry's result.
void LogFileResult(int result, const char* dest);

// Temporaries (temporaries_win32.cpp).
// Keeps a heap copy of the temporary path of a deferred entry.
bool Defer(uint8_t* e, uint32_t index, const char* tempPath);
// A free temporary name beside the destination: .$$A, .$$B, ...
bool MakeTempName(char* out, const char* dest);
// Creates the first free temporary name beside the destination; kNoFile
// when none (out empty when no name could be formed).
FileHandle CreateTemporary(char* out, const char* dest);
// Removes remnants of an ended run under earlier temporary names that hold
// a beginning of the same contents as tempPath.
void RemoveStaleTemporaries(const char* tempPath);

// The download queue (download_queue_win32.cpp).
// Queue references: language slot in the top byte, entry index below.
uint32_t QueueRef(int slot, uint32_t index);
bool QueueAdd(uint32_t ref, const uint8_t* e);
// One step of the download phase. Returns 1 (call again), 0 (failed), or
// -1 when the queue is done and the file phase starts in this call.
int DownloadStep();

// Writing one entry (entry_writing_win32.cpp).
// Writes the new contents of entry e (index of the current list) to a
// temporary file beside dest. False when the run ends (error set, or
// cancelled).
bool WriteTemporary(uint8_t* e, uint32_t size, uint32_t index, const char* dest, uint16_t state, int low,
                    int high);
