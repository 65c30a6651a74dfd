// The one walk over a package file's record headers, from the first record
// to the end record, used by the loader, by the copy of the package head and
// by mksetup's checks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/file_io.h"

struct RecordHeader {
    uint16_t type;
    uint16_t flags;
    uint32_t size;     // payload bytes after the header
    uint32_t payload;  // file offset of the payload
};

struct RecordWalk {
    FileHandle file;
    uint32_t fileSize;
    uint32_t pos;  // the next header
};

enum RecordStep { kRecordNext, kRecordEnd, kRecordBroken, kRecordOut };

// Starts a walk at the first record (pos: the package start).
RecordWalk StartRecordWalk(FileHandle file, uint32_t pos);
// Reads the header at the walk's position into h and leaves the file just
// after it, where the payload starts. kRecordNext: a record that ends inside
// the file, and the walk moves past it; kRecordEnd: the end record (the walk
// stays); kRecordBroken: the header cannot be read or the record would leave
// the file.
RecordStep NextRecord(RecordWalk* w, RecordHeader* h);

// The same walk over records held in memory: an uninstaller block of the
// package, or the record stream after the uninstaller program's image.
struct BlockWalk {
    const uint8_t* data;
    size_t size;
    size_t pos;  // the next header
};

inline BlockWalk StartBlockWalk(const uint8_t* data, size_t size) { return BlockWalk{data, size, 0}; }
// Reads the header at the walk's position into h (payload: offset from
// data). kRecordNext: a record inside the block, and the walk moves past it;
// kRecordEnd: the end record; kRecordOut: the block ends here, between two
// records; kRecordBroken: a header cut off or a record that leaves the block.
RecordStep NextBlockRecord(BlockWalk* w, RecordHeader* h);
