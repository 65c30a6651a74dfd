// The three per-language lists of system entries the finish step applies:
// INI entries, registry entries and file text edits. Each is stored
// scrambled (byte i XOR the low byte of i + key) and starts with a u16
// count; entries follow back to back. Reading is bounded: an entry that
// does not fit its record ends the list.
#pragma once
#include <stdint.h>

#include "common/bytes.h"

struct RecordBlock;

// An unscrambled copy of a list record, and a cursor after its count.
struct EntryList {
    uint8_t* copy;       // owned; FreeEntryList releases it
    ByteCursor cursor;
    uint16_t left;       // entries not read yet
};

// Opens a list record (absent or empty: a list of no entries). False only
// when the copy cannot be had.
bool OpenEntryList(const RecordBlock& block, uint8_t key, EntryList* list);
void FreeEntryList(EntryList* list);

struct IniItem {
    uint8_t flags;
    const char* file;
    const char* section;
    const char* key;
    const char* value;
};

struct RegistryItem {
    uint32_t root;
    uint8_t flags;
    const char* key;
    const char* valueName;
    const char* data;
};

struct TextEditItem {
    uint32_t offset;     // 0xFFFFFFFF: right after the first match of the pattern
    uint32_t reserved;
    uint8_t flags;
    const char* file;
    const char* text;
    const uint8_t* pattern;
    uint32_t patternLength;
};

// The next entry of a list; false at its end or at an entry that does not
// fit (which ends the list).
bool NextIniItem(EntryList* list, IniItem* item);
bool NextRegistryItem(EntryList* list, RegistryItem* item);
bool NextTextEditItem(EntryList* list, TextEditItem* item);

// Registry data ":hex:" + rest: bytes written as hex pairs, separated by
// commas or spaces or not at all ("01,2f,FF", "01 2f FF", "012fFF"). out
// holds at least strlen(rest) bytes. Returns the number of bytes.
uint32_t ParseHexBytes(const char* rest, uint8_t* out);
// A decimal number as the registry's DWORD entries read it: leading spaces,
// an optional sign, digits up to the first other character.
uint32_t DecimalValue(const char* text);
