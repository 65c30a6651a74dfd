/*
 * Steps over record headers one at a time, in a file or in a memory block, reading each header's
 * type, flags and size and moving the position past its payload. Callers loop on NextRecord or
 * NextBlockRecord until the end record, and nothing but the position is kept between calls.
 */
#include "package/record_walk.h"

#include "common/bytes.h"
#include "package/format.h"

RecordWalk StartRecordWalk(FileHandle file, uint32_t pos) { return RecordWalk{file, FileSize(file), pos}; }

RecordStep NextRecord(RecordWalk* w, RecordHeader* h) {
    uint8_t header[kRecordHeaderSize];
    uint32_t got = 0;
    // The walk seeks to pos on every call, so a caller may leave the file anywhere after reading
    // part of a payload.
    if (w->fileSize == 0xFFFFFFFFu || !FileSeek(w->file, w->pos) ||
        !FileRead(w->file, header, sizeof header, &got) || got != sizeof header)
        return kRecordBroken;
    h->type = LoadU16(header);
    h->flags = LoadU16(header + 2);
    h->size = LoadU32(header + 4);
    h->payload = w->pos + kRecordHeaderSize;
    if (h->type == kEndRecordType) return kRecordEnd;
    // A record must end inside the file: a damaged size ends the walk.
    if (h->size > w->fileSize - h->payload) return kRecordBroken;
    w->pos = h->payload + h->size;
    return kRecordNext;
}

RecordStep NextBlockRecord(BlockWalk* w, RecordHeader* h) {
    if (w->pos >= w->size) return kRecordOut;
    if (w->size - w->pos < kRecordHeaderSize) return kRecordBroken;
    const uint8_t* header = w->data + w->pos;
    h->type = LoadU16(header);
    h->flags = LoadU16(header + 2);
    h->size = LoadU32(header + 4);
    h->payload = (uint32_t)(w->pos + kRecordHeaderSize);
    if (h->type == kEndRecordType) return kRecordEnd;
    if (h->size > w->size - h->payload) return kRecordBroken;
    w->pos = (size_t)h->payload + h->size;
    return kRecordNext;
}
