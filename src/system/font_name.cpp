// TrueType name lookup. Font files are untrusted: every read is bounded and
// any failed read leaves the name empty.
#include "system/font_name.h"

#include <string.h>

#include "common/file_io.h"

static uint16_t BigU16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
static uint32_t BigU32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// The font directory is searched no further than this many tables.
static const uint16_t kMaxTables = 40;

// Font layout, all fields big-endian:
//   offset table (12): u32 version, u16 table count, 6 bytes of search hints
//   table records (16 each) from 12: tag[4], u32 checksum, u32 offset, u32 length
//   "name" table: u16 format, u16 record count, u16 string-storage offset,
//     then name records (12 each): u16 platform, encoding, language,
//     name id, length, offset (from the string storage)
void ReadFontNameWith(FontReadFn read, void* context, char* name) {
    name[0] = 0;
    uint8_t head[12];
    if (!read(context, 0, head, sizeof head)) return;
    uint16_t tables = BigU16(head + 4);
    if (tables > kMaxTables) tables = kMaxTables;
    uint64_t tableOffset = 0;
    bool found = false;
    for (uint16_t i = 0; i < tables && !found; ++i) {
        uint8_t record[16];
        if (!read(context, 12 + 16 * (uint64_t)i, record, sizeof record)) return;
        if (memcmp(record, "name", 4) == 0) {
            tableOffset = BigU32(record + 8);
            found = true;
        }
    }
    if (!found) return;

    uint8_t header[6];
    if (!read(context, tableOffset, header, sizeof header)) return;
    uint16_t count = BigU16(header + 2);
    uint64_t storage = tableOffset + BigU16(header + 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[12];
        if (!read(context, tableOffset + 6 + 12 * (uint64_t)i, record, sizeof record)) {
            name[0] = 0;
            return;
        }
        // Macintosh platform, full name; single-byte text. The last one wins.
        if (BigU16(record) != 1 || BigU16(record + 6) != 4) continue;
        uint32_t length = BigU16(record + 8);
        if (length > kFontNameSize - 1) length = kFontNameSize - 1;
        if (!read(context, storage + BigU16(record + 10), (uint8_t*)name, length)) {
            name[0] = 0;
            return;
        }
        name[length] = 0;
    }
}

struct ByteSource {
    const uint8_t* data;
    size_t size;
};

static bool ReadFromBytes(void* context, uint64_t offset, uint8_t* out, uint32_t n) {
    const ByteSource* s = (const ByteSource*)context;
    if (offset > s->size || n > s->size - offset) return false;
    if (n) memcpy(out, s->data + offset, n);
    return true;
}

void ReadFontNameFromBytes(const uint8_t* data, size_t size, char* name) {
    ByteSource source = {data, size};
    ReadFontNameWith(ReadFromBytes, &source, name);
}

static bool ReadFromFile(void* context, uint64_t offset, uint8_t* out, uint32_t n) {
    FileHandle f = *(const FileHandle*)context;
    uint32_t got = 0;
    if (offset >= 0xFFFFFFFFu || !FileSeek(f, (uint32_t)offset)) return false;
    return FileRead(f, out, n, &got) && got == n;
}

void ReadFontName(const char* path, char* name) {
    name[0] = 0;
    FileHandle f = FileOpenRead(path);
    if (f == kNoFile) return;
    ReadFontNameWith(ReadFromFile, &f, name);
    FileClose(f);
}
