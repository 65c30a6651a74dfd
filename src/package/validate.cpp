// Load-time checks of the records the rest of the program reads in place.
// After these pass, accessors may follow the record's offsets without
// further bounds checks: every string ends inside its record, every
// structure an offset names lies inside it.
#include <string.h>

#include "common/bytes.h"
#include "package/package.h"

static bool OptionalString(const uint8_t* data, uint32_t size, uint32_t field) {
    uint32_t offset = FieldU32(data, size, field);
    return offset == 0 || IsStringAt(data, size, offset);
}

static bool EntriesFit(uint32_t recordSize, uint64_t offset, uint64_t count) {
    return offset <= recordSize && count * layout::kControlEntrySize <= recordSize - offset;
}

// Configuration record: fixed part of 0xB6 bytes, then the layouts and
// strings the offsets name.
//   0x5C u32 button bar entry count, 0x60 u32 their offset (32 bytes each)
//   0x68, 0x6C, 0x70 u32 string offsets
//   0x7E 13 x u32 layout offsets; each layout is a 56-byte header with
//        u16 body count at 0x2C, u16 header count at 0x2E, u32 offsets of
//        the entries (from the layout start) at 0x30 and 0x34.
bool ValidateConfigRecord(const uint8_t* data, uint32_t size) {
    if (!data || size < config::kFixedSize) return false;
    uint32_t barCount = LoadU32(data + config::kBarEntryCount);
    uint32_t barOffset = LoadU32(data + config::kBarEntries);
    if (barCount && !EntriesFit(size, barOffset, barCount)) return false;
    if (!OptionalString(data, size, config::kCondSubkey)) return false;
    if (!OptionalString(data, size, config::kRequiredFile)) return false;
    if (!OptionalString(data, size, config::kDownloadBase)) return false;
    for (int page = 0; page < kPageCount - 1; ++page) {
        uint32_t offset = LoadU32(data + config::kLayoutTable + 4 * page);
        if (offset == 0) continue;
        if (offset > size || size - offset < layout::kHeaderSize) return false;
        const uint8_t* l = data + offset;
        uint32_t limit = size - offset;
        uint16_t bodyCount = LoadU16(l + layout::kBodyCount);
        uint16_t headCount = LoadU16(l + layout::kHeadCount);
        if (bodyCount && !EntriesFit(limit, LoadU32(l + layout::kBodyEntries), bodyCount)) return false;
        if (headCount && !EntriesFit(limit, LoadU32(l + layout::kHeadEntries), headCount)) return false;
    }
    return true;
}

// A string group: u16 count n, then n NUL-terminated strings back to back.
static bool ValidStringGroup(const uint8_t* data, uint32_t size, uint32_t offset) {
    ByteCursor c = MakeCursor(data, size, offset);
    uint16_t count = ReadU16(&c);
    for (uint32_t i = 0; i < count && c.ok; ++i) ReadCString(&c);
    return c.ok;
}

// Language record: fixed part of 0x8A bytes; eight string offsets, the page
// sequence at 0x44 (page numbers below 14, ended by 0xFF) and 13 string
// group offsets at 0x56.
bool ValidateLanguageRecord(const uint8_t* data, uint32_t size) {
    if (!data || size < lang::kFixedSize) return false;
    for (uint32_t field : lang::kStringFields)
        if (!OptionalString(data, size, field)) return false;
    for (uint32_t i = 0; i < lang::kPageSequenceSize; ++i) {
        uint8_t page = data[lang::kPageSequence + i];
        if (page == 0xFF) break;
        if (page >= kPageCount) return false;
    }
    for (int g = 0; g < kStringGroupCount; ++g) {
        uint32_t offset = LoadU32(data + lang::kStringGroups + 4 * g);
        if (offset && !ValidStringGroup(data, size, offset)) return false;
    }
    return true;
}

// File list: u32 count, then count entries. Each entry: u32 size of the
// entry, 46 fixed bytes, a 20-byte version block when flag 0x2 or 0x4 is
// set, a 24-byte time block when flag 0x8 is set, then up to ten strings;
// the name (string 0) must be there and end inside the entry.
bool WalkFileList(const uint8_t* data, uint32_t size, uint32_t* count, uint32_t* offsets) {
    if (!data || size < 4) return false;
    uint32_t n = LoadU32(data);
    if (n > (size - 4) / entry::kFixedSize) return false;
    uint32_t pos = 4;
    for (uint32_t i = 0; i < n; ++i) {
        if (size - pos < entry::kFixedSize) return false;
        const uint8_t* e = data + pos;
        uint32_t entrySize = LoadU32(e);
        if (entrySize < entry::kFixedSize || entrySize > size - pos) return false;
        uint32_t flags = LoadU32(e + entry::kFlags);
        uint32_t fixed = entry::kFixedSize;
        if (flags & (entry::kCheckVersion | entry::kCheckLanguage)) fixed += entry::kVersionBlockSize;
        if (flags & entry::kSetTimes) fixed += entry::kTimeBlockSize;
        if (entrySize <= fixed) return false;
        if (!memchr(e + fixed, 0, entrySize - fixed)) return false;
        if (offsets) offsets[i] = pos;
        pos += entrySize;
    }
    *count = n;
    return true;
}
