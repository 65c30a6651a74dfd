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

// A Windows-platform name: UTF-16 big-endian. Kept only when every
// character is printable ASCII (the Fonts key's value names are in the
// system's code page); otherwise out is left empty. False when the read
// fails.
static bool ReadWindowsName(FontReadFn read, void* context, uint64_t at, uint32_t length, char* out) {
    out[0] = 0;
    uint8_t unit[2];
    uint32_t chars = length / 2;
    if (chars > kFontNameSize - 1) chars = kFontNameSize - 1;
    for (uint32_t i = 0; i < chars; ++i) {
        if (!read(context, at + 2 * (uint64_t)i, unit, 2)) {
            out[0] = 0;
            return false;
        }
        uint16_t c = BigU16(unit);
        if (c < 0x20 || c > 0x7E) {
            out[0] = 0;
            return true;
        }
        out[i] = (char)c;
        out[i + 1] = 0;
    }
    return true;
}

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
    // Candidates by name id (1 family, 2 style, 4 full name) and platform
    // (0 Macintosh, 1 Windows); a Windows name in English (United States)
    // is preferred over one in another language.
    char names[3][2][kFontNameSize];
    int windowsRank[3] = {0, 0, 0};
    memset(names, 0, sizeof names);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[12];
        if (!read(context, tableOffset + 6 + 12 * (uint64_t)i, record, sizeof record)) return;
        uint16_t platform = BigU16(record), encoding = BigU16(record + 2), id = BigU16(record + 6);
        int slot = id == 1 ? 0 : id == 2 ? 1 : id == 4 ? 2 : -1;
        if (slot < 0) continue;
        uint32_t length = BigU16(record + 8);
        uint64_t at = storage + BigU16(record + 10);
        if (platform == 1) {
            // Single-byte text: the last one wins.
            char* out = names[slot][0];
            if (length > kFontNameSize - 1) length = kFontNameSize - 1;
            if (!read(context, at, (uint8_t*)out, length)) return;
            out[length] = 0;
        } else if (platform == 3 && encoding <= 1) {
            int rank = BigU16(record + 4) == 0x0409 ? 2 : 1;
            if (rank <= windowsRank[slot]) continue;
            if (!ReadWindowsName(read, context, at, length, names[slot][1])) return;
            windowsRank[slot] = rank;
        }
    }
    // The Macintosh full name; else the Windows one (many of today's fonts
    // carry no Macintosh names); else family and style, as a full name is
    // made of them ("Regular" left out).
    for (int platform = 0; platform < 2 && !name[0]; ++platform)
        memcpy(name, names[2][platform], kFontNameSize);
    for (int platform = 0; platform < 2 && !name[0]; ++platform) {
        const char* family = names[0][platform];
        const char* style = names[1][platform];
        if (!family[0]) continue;
        size_t n = strlen(family), m = strlen(style);
        memcpy(name, family, n + 1);
        if (m && strcmp(style, "Regular") != 0 && n + 1 + m < kFontNameSize) {
            name[n] = ' ';
            memcpy(name + n + 1, style, m + 1);
        }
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
