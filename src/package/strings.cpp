// String lookup and the accessors that resolve record offsets. The records
// were checked when they were loaded, so the offsets lead to terminated
// strings inside their records.
#include <string.h>

#include "common/bytes.h"
#include "package/package.h"

static const char kEmpty[] = "";

const char* LookupStringIn(const uint8_t* record, uint32_t size, int group, int index) {
    if (!record || group < 0 || group >= kStringGroupCount) return kEmpty;
    uint32_t offset = FieldU32(record, size, lang::kStringGroups + 4 * group);
    if (offset == 0) return kEmpty;
    ByteCursor c = MakeCursor(record, size, offset);
    uint16_t count = ReadU16(&c);
    if ((uint16_t)index >= count) return kEmpty;
    for (int i = 0; i < (uint16_t)index; ++i) ReadCString(&c);
    const char* s = ReadCString(&c);
    return (c.ok && s) ? s : kEmpty;
}

const char* LookupString(int group, int index) {
    return LookupStringIn(gPackage.currentLanguage, gPackage.currentLanguageSize, group, index);
}

static const char* StringField(const uint8_t* data, uint32_t size, uint32_t field) {
    if (!data) return nullptr;
    uint32_t offset = FieldU32(data, size, field);
    return IsStringAt(data, size, offset) ? (const char*)data + offset : nullptr;
}

const char* LanguageString(uint32_t field) {
    return StringField(gPackage.currentLanguage, gPackage.currentLanguageSize, field);
}

const char* ConfigString(uint32_t field) {
    return StringField(gPackage.config.data, gPackage.config.size, field);
}

uint32_t ConfigU32(uint32_t offset) {
    return FieldU32(gPackage.config.data, gPackage.config.size, offset);
}

// Layout of the closing page: no panels, one read-only formatted-text control
// filling the body (kind 15, id 100) on a white background.
const uint8_t kClosingPageLayout[88] = {
    0x00, 0x00, 0x00, 0x00,  // flags
    0xFF, 0xFF, 0xFF, 0x00,  // body background
    0x00, 0x00, 0x00, 0x00,  // body text
    0xFF, 0xFF, 0xFF, 0x00,  // field background
    0x00, 0x00, 0x00, 0x00,  // side width
    0xFF, 0xFF, 0xFF, 0xFF,  // side background: none
    0x00, 0x00, 0x00, 0x00,  // side picture
    0x00, 0x00, 0x00, 0x00,  // header height
    0xFF, 0xFF, 0xFF, 0xFF,  // header background: none
    0xFF, 0xFF, 0xFF, 0xFF,  // header text: none
    0x00, 0x00, 0x00, 0x00,  // header picture
    0x01, 0x00, 0x00, 0x00,  // one body entry, no header entries
    0x38, 0x00, 0x00, 0x00,  // body entries at 0x38
    0x00, 0x00, 0x00, 0x00,  // no header entries
    // kind 15, id 100, style 0x50000844, ex-style 0, options 0,
    // left 8, top 8, right and bottom 0xFFFF (fill)
    0x0F, 0x00, 0x64, 0x00, 0x44, 0x08, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
    0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
};

const uint8_t* PageLayout(int page, uint32_t* size) {
    if (page == kClosingPage) {
        *size = sizeof kClosingPageLayout;
        return kClosingPageLayout;
    }
    if (page < 0 || page >= kClosingPage || !gPackage.config.data) return nullptr;
    uint32_t offset = LoadU32(gPackage.config.data + config::kLayoutTable + 4 * page);
    if (offset == 0) return nullptr;
    *size = gPackage.config.size - offset;
    return gPackage.config.data + offset;
}

uint8_t* SlotFileEntryAt(int slot, uint32_t index, uint32_t* size) {
    if (slot < 0 || slot >= gPackage.languageCount) return nullptr;
    LanguageSlot& s = gPackage.slots[slot];
    if (index >= s.entryCount) return nullptr;
    uint8_t* e = s.fileList.data + s.entryOffsets[index];
    if (size) *size = LoadU32(e);
    return e;
}

uint8_t* FileEntryAt(uint32_t index, uint32_t* size) {
    return SlotFileEntryAt(gPackage.currentSlot, index, size);
}

const char* FileEntryString(const uint8_t* e, uint32_t size, int k) {
    uint32_t flags = LoadU32(e + entry::kFlags);
    uint32_t pos = entry::kFixedSize;
    if (flags & (entry::kCheckVersion | entry::kCheckLanguage)) pos += entry::kVersionBlockSize;
    if (flags & entry::kSetTimes) pos += entry::kTimeBlockSize;
    ByteCursor c = MakeCursor(e, size, pos);
    const char* s = nullptr;
    for (int i = 0; i <= k; ++i) {
        s = ReadCString(&c);
        if (!c.ok) return kEmpty;
    }
    return s;
}
