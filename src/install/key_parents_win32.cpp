// The parents of the uninstaller's listed keys that the install is about to
// create: the uninstaller removes an empty parent only when this install's
// log names it, so a maker's key that was there before stays.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "package/record_walk.h"
#include "package/uninstall_key.h"
#include "system/uninstall_log.h"
#include "install/finish_step.h"
#include "run/system_win32.h"

// Predefined root handle values a key record may name.
static HKEY RootKey(uint32_t value) {
    if (value < 0x80000000u || value > 0x80000005u) return nullptr;
    return (HKEY)(ULONG_PTR)value;
}

static bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    LONG r = RegOpenKeyExA(root, path, 0, KEY_READ | RegistryView(), &key);
    if (r == ERROR_SUCCESS) RegCloseKey(key);
    // A key we may not open is there all the same.
    return r != ERROR_FILE_NOT_FOUND;
}

// The missing parents of one key record (u32 root handle value, u16 length,
// path), deepest first, up to the first that exists: counted, and written
// (u32 root, log string) when log is a file.
static void NoteMissingParents(ByteCursor* c, FileHandle log, uint32_t* count, uint32_t* bytes) {
    uint32_t rootValue = ReadU32(c);
    uint16_t length = ReadU16(c);
    char path[kPathSize], key[kPathSize], value[kPathSize];
    if (!c->ok || length >= kPathSize || !ReadBytes(c, path, length)) return;
    path[length] = 0;
    HKEY root = RootKey(rootValue);
    if (!root || SplitRegistryPath(path, key, value) != kRegistryKey) return;
    while (ParentKeyBelowTopLevel(key) && !KeyExists(root, key)) {
        ++*count;
        *bytes += 6 + (uint32_t)strlen(key);
        if (log == kNoFile) continue;
        uint8_t b[4];
        StoreU32(b, rootValue);
        WriteLogBytes(log, b, 4);
        WriteLogString(log, key);
    }
}

// Walks the key records of the selected language's uninstaller block.
static void WalkKeyRecords(FileHandle log, uint32_t* count, uint32_t* bytes) {
    const RecordBlock& block = gPackage.slots[gPackage.currentSlot].uninstallerBlock;
    BlockWalk walk = StartBlockWalk(block.data, block.size);
    RecordHeader h;
    while (block.data && NextBlockRecord(&walk, &h) == kRecordNext) {
        if (h.type != kLogRegistryKeys) continue;
        ByteCursor c = MakeCursor(block.data + h.payload, h.size);
        uint32_t keys = ReadU32(&c);
        for (uint32_t i = 0; i < keys && c.ok; ++i) NoteMissingParents(&c, log, count, bytes);
    }
}

// Layout (kLogNewKeyParents): u32 count; per key u32 root handle value,
// u16 length, path bytes (a key path, no value name).
void WriteNewKeyParents(FileHandle log) {
    if (gPackage.currentSlot < 0) return;
    uint32_t count = 0, bytes = 0;
    WalkKeyRecords(kNoFile, &count, &bytes);
    if (count == 0) return;
    WriteLogHeader(log, kLogNewKeyParents, 0, 4 + bytes);
    uint8_t b[4];
    StoreU32(b, count);
    WriteLogBytes(log, b, 4);
    count = bytes = 0;
    WalkKeyRecords(log, &count, &bytes);
}
