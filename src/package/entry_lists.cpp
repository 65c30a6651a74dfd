/*
 * Unscrambles a list record into an owned copy and walks its entries with a bounded cursor, one
 * Next call per entry, until the u16 count runs out or an entry overruns the record. OpenEntryList
 * comes first and FreeEntryList last; a text edit's pattern points into the copy, so it lasts only
 * until FreeEntryList. Two helpers turn registry data text into bytes or a number.
 */
#include "package/entry_lists.h"

#include <string.h>

#include "common/memory.h"
#include "package/package.h"

bool OpenEntryList(const RecordBlock& block, uint8_t key, EntryList* list) {
    list->copy = nullptr;
    list->cursor = MakeCursor(nullptr, 0);
    list->left = 0;
    // A record under 2 bytes cannot hold the count, so it reads as an empty list with no copy.
    if (!block.data || block.size < 2) return true;
    list->copy = (uint8_t*)AllocBlock(block.size);
    if (!list->copy) return false;
    // Example: with key 0x40, byte 0 is XORed with 0x40 and byte 200 with (200 + 0x40) & 0xFF =
    // 0x08.
    for (uint32_t i = 0; i < block.size; ++i) list->copy[i] = block.data[i] ^ (uint8_t)(i + key);
    list->cursor = MakeCursor(list->copy, block.size);
    list->left = ReadU16(&list->cursor);
    return true;
}

void FreeEntryList(EntryList* list) {
    FreeBlock(list->copy);
    list->copy = nullptr;
    list->left = 0;
}

// Counts one entry off; an entry that did not fit ends the list.
static bool Took(EntryList* list) {
    // A failed cursor means some read of this entry ran past the record; zeroing left makes every
    // later call return false.
    if (!list->cursor.ok) {
        list->left = 0;
        return false;
    }
    --list->left;
    return true;
}

bool NextIniItem(EntryList* list, IniItem* item) {
    if (!list->left) return false;
    ByteCursor* c = &list->cursor;
    item->flags = ReadU8(c);
    item->file = ReadCString(c);
    item->section = ReadCString(c);
    item->key = ReadCString(c);
    item->value = ReadCString(c);
    return Took(list);
}

bool NextRegistryItem(EntryList* list, RegistryItem* item) {
    if (!list->left) return false;
    ByteCursor* c = &list->cursor;
    item->root = ReadU32(c);
    item->flags = ReadU8(c);
    item->key = ReadCString(c);
    item->valueName = ReadCString(c);
    item->data = ReadCString(c);
    return Took(list);
}

bool NextTextEditItem(EntryList* list, TextEditItem* item) {
    if (!list->left) return false;
    ByteCursor* c = &list->cursor;
    item->offset = ReadU32(c);
    item->patternLength = ReadU32(c);
    item->reserved = ReadU32(c);
    item->flags = ReadU8(c);
    item->file = ReadCString(c);
    item->text = ReadCString(c);
    // Taken before SkipBytes moves the position.
    item->pattern = c->ok ? c->data + c->pos : nullptr;
    SkipBytes(c, item->patternLength);
    return Took(list);
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint32_t ParseHexBytes(const char* p, uint8_t* out) {
    uint32_t n = 0;
    while (*p) {
        int high = HexValue(*p++);
        // A first character that is not hex counts as 0, so "g1" gives the byte 1.
        int value = high < 0 ? 0 : high;
        // A lone digit before a comma or the end is a byte of its own: "1,2f" gives 0x01 and 0x2F.
        if (*p && *p != ',') {
            int low = HexValue(*p++);
            if (low >= 0) value = value * 16 + low;
        }
        while (*p == ' ' || *p == ',') ++p;
        out[n++] = (uint8_t)value;
    }
    return n;
}

uint32_t DecimalValue(const char* p) {
    while (*p == ' ') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (uint32_t)(*p++ - '0');
    // Negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
    return negative ? 0u - v : v;
}
