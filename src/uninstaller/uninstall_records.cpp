// Reading the uninstaller file's record stream. The stream is walked twice:
// the first walk checks every record and counts the list entries, the second
// (after the lists are allocated) stores where each entry starts.
#include "uninstaller/uninstall_records.h"

#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "package/format.h"
#include "package/record_walk.h"

UninstallRecords gRecords;

void ResetUninstallRecords() {
    FreeBlock(gRecords.files);
    FreeBlock(gRecords.shortcuts);
    FreeBlock(gRecords.keys);
    FreeBlock(gRecords.newKeyParents);
    FreeBlock(gRecords.associations);
    FreeBlock(gRecords.patterns);
    memset(&gRecords, 0, sizeof gRecords);
}

namespace {

struct Counts {
    uint32_t files, shortcuts, keys, newKeyParents, associations, patterns;
};

// Where a list entry starts, or only counts it in the first walk.
void Note(uint32_t* list, uint32_t* count, size_t at) {
    if (list) list[*count] = (uint32_t)at;
    ++*count;
}

// Counts are u32 from the file: never more than the bytes left could hold.
bool Fits(uint32_t count, uint32_t minRecordSize, const ByteCursor* c) {
    return (uint64_t)count * minRecordSize <= c->size - c->pos;
}

void SkipLogString(ByteCursor* c) { SkipBytes(c, ReadU16(c)); }

// Texts (0x1234): u16 group count; per group u16 string count, then per
// string u16 length and the bytes. Only group 0 is read.
bool ReadTexts(ByteCursor c, size_t base) {
    if (ReadU16(&c) == 0) return c.ok;
    uint16_t count = ReadU16(&c);
    LogText texts[kTextCount] = {};
    for (uint32_t i = 0; i < count && c.ok; ++i) {
        uint16_t length = ReadU16(&c);
        size_t at = c.pos;
        if (!SkipBytes(&c, length)) break;
        if (i < kTextCount) texts[i] = LogText{(uint32_t)(base + at), length};
    }
    if (!c.ok) return false;
    memcpy(gRecords.texts, texts, sizeof texts);
    return true;
}

// File section (0x1235): u32 count; per record folder (log string), name
// (log string), flags (u8).
bool ReadFiles(ByteCursor c, size_t base, uint32_t* list, uint32_t* n) {
    uint32_t count = ReadU32(&c);
    if (!c.ok || !Fits(count, 5, &c)) return false;
    for (uint32_t i = 0; i < count && c.ok; ++i) {
        size_t at = c.pos;
        SkipLogString(&c);
        SkipLogString(&c);
        ReadU8(&c);
        if (c.ok) Note(list, n, base + at);
    }
    return c.ok;
}

// Shortcut section (0x1236): u32 count; per record depth (u8), folder,
// actual folder and link name (log strings).
bool ReadShortcuts(ByteCursor c, size_t base, uint32_t* list, uint32_t* n) {
    uint32_t count = ReadU32(&c);
    if (!c.ok || !Fits(count, 7, &c)) return false;
    for (uint32_t i = 0; i < count && c.ok; ++i) {
        size_t at = c.pos;
        ReadU8(&c);
        SkipLogString(&c);
        SkipLogString(&c);
        SkipLogString(&c);
        if (c.ok) Note(list, n, base + at);
    }
    return c.ok;
}

// Registry keys (0x1237), and the parents of those keys that the install
// created (our own 0x5381, read only by this program): u32 count; per key
// u32 root handle value, u16 length, path bytes.
bool ReadKeys(ByteCursor c, size_t base, uint32_t* list, uint32_t* n) {
    uint32_t count = ReadU32(&c);
    if (!c.ok || !Fits(count, 6, &c)) return false;
    for (uint32_t i = 0; i < count && c.ok; ++i) {
        size_t at = c.pos;
        ReadU32(&c);
        SkipLogString(&c);
        if (c.ok) Note(list, n, base + at);
    }
    return c.ok;
}

// File associations (our own 0x5382, from the package's uninstaller
// block): u32 count; per association the type name and the extension (log
// strings).
bool ReadAssociations(ByteCursor c, size_t base, uint32_t* list, uint32_t* n) {
    uint32_t count = ReadU32(&c);
    if (!c.ok || !Fits(count, 4, &c)) return false;
    for (uint32_t i = 0; i < count && c.ok; ++i) {
        size_t at = c.pos;
        SkipLogString(&c);
        SkipLogString(&c);
        if (c.ok) Note(list, n, base + at);
    }
    return c.ok;
}

// Extra deletion list (0x1239): NUL-terminated patterns back to back; the
// last one must be terminated too. Empty patterns are left out.
bool ReadPatterns(ByteCursor c, size_t base, uint32_t* list, uint32_t* n) {
    while (c.ok && c.pos < c.size) {
        size_t at = c.pos;
        const char* pattern = ReadCString(&c);
        if (pattern && *pattern) Note(list, n, base + at);
    }
    return c.ok;
}

// Options (0x123A, 12 bytes or more): u32 flags; u32 offset of the command
// to run before removal; u32 offset of the document to open at the end.
// Offsets count from the payload start (0: none) and must name a
// NUL-terminated text inside the payload.
bool ReadOptions(const uint8_t* payload, uint32_t size, size_t base) {
    if (size < kOptionsMinSize) return false;
    uint32_t command = LoadU32(payload + 4), document = LoadU32(payload + 8);
    if (command && !IsStringAt(payload, size, command)) return false;
    if (document && !IsStringAt(payload, size, document)) return false;
    gRecords.optionFlags = LoadU32(payload);
    gRecords.commandAt = command ? (uint32_t)(base + command) : 0;
    gRecords.documentAt = document ? (uint32_t)(base + document) : 0;
    return true;
}

// One walk over the stream: 8-byte headers (u16 type, u16 flags, u32 size)
// until the end record. Headers of size 0 are not dispatched; unknown types
// are skipped. With lists null only checks and counts.
bool WalkStream(const uint8_t* data, size_t size, Counts* counts, bool fill) {
    BlockWalk walk = StartBlockWalk(data, size);
    for (;;) {
        RecordHeader h;
        RecordStep step = NextBlockRecord(&walk, &h);
        if (step == kRecordEnd) return true;
        // No end record before the stream ran out, or a record that overruns it.
        if (step != kRecordNext) return false;
        uint16_t type = h.type;
        uint32_t length = h.size;
        size_t start = h.payload;
        if (length == 0) continue;
        ByteCursor payload = MakeCursor(data + start, length);
        const uint8_t* p = data + start;
        bool ok = true;
        switch (type) {
        case kUninstallTexts:
            ok = ReadTexts(payload, start);
            break;
        case kLogFileSection:
            ok = ReadFiles(payload, start, fill ? gRecords.files : nullptr, &counts->files);
            break;
        case kLogShortcutSection:
            ok = ReadShortcuts(payload, start, fill ? gRecords.shortcuts : nullptr, &counts->shortcuts);
            break;
        case kLogRegistryKeys:
            ok = ReadKeys(payload, start, fill ? gRecords.keys : nullptr, &counts->keys);
            break;
        case kLogNewKeyParents:
            ok = ReadKeys(payload, start, fill ? gRecords.newKeyParents : nullptr, &counts->newKeyParents);
            break;
        case kLogAssociations:
            ok = ReadAssociations(payload, start, fill ? gRecords.associations : nullptr,
                                  &counts->associations);
            break;
        case kLogScope:
            // Our own 0x5383, written by the install: u32 flags.
            gRecords.scopeFlags = length >= 4 ? LoadU32(p) : 0;
            break;
        case kUninstallExtraList:
            ok = ReadPatterns(payload, start, fill ? gRecords.patterns : nullptr, &counts->patterns);
            break;
        case kLogOptions:
            ok = ReadOptions(p, length, start);
            break;
        case kLogTarget:  // our own: u32 flags of the installed product
            ok = length >= 4;
            if (ok) gRecords.targetFlags = LoadU32(p);
            break;
        default:  // 0x1238 and types this program does not know
            break;
        }
        if (!ok) return false;
    }
}

uint32_t* AllocList(uint32_t count, bool* ok) {
    if (count == 0) return nullptr;
    uint32_t* list = (uint32_t*)AllocBlock((size_t)count * sizeof(uint32_t));
    if (!list) *ok = false;
    return list;
}

}  // namespace

RecordsResult ReadUninstallRecords(const uint8_t* data, size_t size) {
    ResetUninstallRecords();
    gRecords.data = data;
    gRecords.size = size;
    // Offsets are kept as u32: a larger stream is not ours.
    if (!data || size > 0x7FFFFFFF) return kRecordsDamaged;
    Counts counts = {};
    if (!WalkStream(data, size, &counts, false)) {
        gRecords.optionFlags = gRecords.commandAt = gRecords.documentAt = 0;
        return kRecordsDamaged;
    }
    bool ok = true;
    gRecords.files = AllocList(counts.files, &ok);
    gRecords.shortcuts = AllocList(counts.shortcuts, &ok);
    gRecords.keys = AllocList(counts.keys, &ok);
    gRecords.newKeyParents = AllocList(counts.newKeyParents, &ok);
    gRecords.associations = AllocList(counts.associations, &ok);
    gRecords.patterns = AllocList(counts.patterns, &ok);
    if (!ok) {
        LogText texts[kTextCount];
        memcpy(texts, gRecords.texts, sizeof texts);
        ResetUninstallRecords();
        gRecords.data = data;
        gRecords.size = size;
        memcpy(gRecords.texts, texts, sizeof texts);
        return kRecordsNoMemory;
    }
    Counts filled = {};
    WalkStream(data, size, &filled, true);
    gRecords.fileCount = filled.files;
    gRecords.shortcutCount = filled.shortcuts;
    gRecords.keyCount = filled.keys;
    gRecords.newKeyParentCount = filled.newKeyParents;
    gRecords.associationCount = filled.associations;
    gRecords.patternCount = filled.patterns;
    return kRecordsOk;
}

// --- Accessors (the records were checked when read) ---

static void CopyText(uint32_t at, uint16_t length, char* out, size_t cap) {
    size_t n = length < cap ? length : cap - 1;
    memcpy(out, gRecords.data + at, n);
    out[n] = 0;
}

void RecordText(int index, char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = 0;
    if (index < 0 || index >= kTextCount || !gRecords.data) return;
    const LogText& t = gRecords.texts[index];
    if (t.length) CopyText(t.at, t.length, out, cap);
}

// Reads a log string into a 260-byte path buffer; false when it does not
// fit (a cut path would name another file).
static bool ReadPathString(ByteCursor* c, char* out) {
    uint16_t length = ReadU16(c);
    if (!c->ok || length >= kPathSize || length > c->size - c->pos) {
        c->ok = false;
        return false;
    }
    CopyText((uint32_t)c->pos, length, out, kPathSize);
    c->pos += length;
    return true;
}

bool GetFileRecord(uint32_t index, FileRecord* out) {
    if (index >= gRecords.fileCount) return false;
    ByteCursor c = MakeCursor(gRecords.data, gRecords.size, gRecords.files[index]);
    ReadPathString(&c, out->folder);
    ReadPathString(&c, out->name);
    out->flags = ReadU8(&c);
    return c.ok;
}

bool GetShortcutRecord(uint32_t index, ShortcutRecord* out) {
    if (index >= gRecords.shortcutCount) return false;
    ByteCursor c = MakeCursor(gRecords.data, gRecords.size, gRecords.shortcuts[index]);
    out->depth = ReadU8(&c);
    ReadPathString(&c, out->folder);
    ReadPathString(&c, out->actual);
    ReadPathString(&c, out->link);
    return c.ok;
}

bool GetKeyRecord(uint32_t index, uint32_t* root, char* path, size_t cap) {
    if (index >= gRecords.keyCount || cap < kPathSize) return false;
    ByteCursor c = MakeCursor(gRecords.data, gRecords.size, gRecords.keys[index]);
    *root = ReadU32(&c);
    ReadPathString(&c, path);
    return c.ok;
}

bool IsNewKeyParent(uint32_t root, const char* key) {
    char path[kPathSize];
    for (uint32_t i = 0; i < gRecords.newKeyParentCount; ++i) {
        ByteCursor c = MakeCursor(gRecords.data, gRecords.size, gRecords.newKeyParents[i]);
        uint32_t value = ReadU32(&c);
        if (ReadPathString(&c, path) && value == root && EqualsNoCase(path, key)) return true;
    }
    return false;
}

bool GetAssociationRecord(uint32_t index, char* typeName, char* extension) {
    if (index >= gRecords.associationCount) return false;
    ByteCursor c = MakeCursor(gRecords.data, gRecords.size, gRecords.associations[index]);
    ReadPathString(&c, typeName);
    ReadPathString(&c, extension);
    return c.ok;
}

const char* PatternAt(uint32_t index) {
    if (index >= gRecords.patternCount) return nullptr;
    return (const char*)gRecords.data + gRecords.patterns[index];
}

const char* RecordCommand() {
    return gRecords.commandAt ? (const char*)gRecords.data + gRecords.commandAt : nullptr;
}

const char* RecordDocument() {
    return gRecords.documentAt ? (const char*)gRecords.data + gRecords.documentAt : nullptr;
}

// --- Start of the stream ---

// PE layout used here: DOS header with e_lfanew (u32) at 0x3C; "PE\0\0";
// COFF header (20 bytes: section count u16 at +2, optional header size u16
// at +16); optional header (magic 0x10B PE32 or 0x20B PE32+; data
// directory count and the directories at 92/96 or 108/112); section table
// of 40-byte entries (SizeOfRawData u32 at +16, PointerToRawData u32 at
// +20). Directory 4 (security) holds a file offset and a size.
uint32_t ImageEnd(const uint8_t* file, size_t size) {
    if (!file || size < 0x40 || file[0] != 'M' || file[1] != 'Z') return 0;
    uint32_t pe = LoadU32(file + 0x3C);
    if (pe > size || size - pe < 24 || memcmp(file + pe, "PE\0\0", 4) != 0) return 0;
    uint32_t sections = LoadU16(file + pe + 6);
    uint32_t optionalSize = LoadU16(file + pe + 20);
    uint64_t optional = (uint64_t)pe + 24;
    uint64_t table = optional + optionalSize;
    if (sections == 0 || table + (uint64_t)sections * 40 > size) return 0;

    uint64_t end = table + (uint64_t)sections * 40;  // the headers themselves
    for (uint32_t i = 0; i < sections; ++i) {
        const uint8_t* s = file + table + (uint64_t)i * 40;
        uint32_t raw = LoadU32(s + 16), at = LoadU32(s + 20);
        if (raw && (uint64_t)at + raw > end) end = (uint64_t)at + raw;
    }

    uint16_t magic = optionalSize >= 2 ? LoadU16(file + optional) : 0;
    uint32_t countAt = magic == 0x20B ? 108 : 92, dirsAt = magic == 0x20B ? 112 : 96;
    if ((magic == 0x10B || magic == 0x20B) && optionalSize >= dirsAt + 5 * 8 &&
        LoadU32(file + optional + countAt) > 4) {
        const uint8_t* security = file + optional + dirsAt + 4 * 8;
        uint32_t at = LoadU32(security), length = LoadU32(security + 4);
        if (at && length && (uint64_t)at + length > end) end = (uint64_t)at + length;
    }
    return end <= size ? (uint32_t)end : 0;
}
