/*
 * Keeps one planned destination path for each file entry, stored when the run starts and looked up
 * later. BeginDestinations sizes the offset array, marks every entry unplanned and records the
 * installation folder. SetDestination appends each path to one growing pool. PlannedDestination
 * returns a path only while the installation folder is still the recorded one, so after any change
 * of folder the caller gets null. ClearDestinations frees both blocks.
 */
#include <string.h>

#include "common/memory.h"
#include "common/text.h"
#include "variables/destination.h"
#include "variables/destination_table.h"

namespace {
// Offset value of an entry with no stored path; entries keep offsets rather than pointers because
// Grow moves the pool.
const uint32_t kUnplanned = 0xFFFFFFFFu;

// Paths one after the other in one growing block; each entry holds the
// offset of its path (offsets survive the block's growth).
struct DestinationTable {
    uint32_t* offsets;
    uint32_t count;
    char* pool;
    uint32_t used;
    uint32_t capacity;
    char folder[kDestinationSize];
};
DestinationTable gTable;
}  // namespace

void ClearDestinations() {
    FreeBlock(gTable.offsets);
    FreeBlock(gTable.pool);
    gTable = DestinationTable();
}

bool BeginDestinations(uint32_t count, const char* installFolder) {
    ClearDestinations();
    gTable.offsets = (uint32_t*)AllocRaw((size_t)count * sizeof(uint32_t) + sizeof(uint32_t));
    if (!gTable.offsets) return false;
    for (uint32_t i = 0; i < count; ++i) gTable.offsets[i] = kUnplanned;
    gTable.count = count;
    CopyBounded(gTable.folder, sizeof gTable.folder, installFolder);
    return true;
}

static bool Grow(uint32_t need) {
    // The pool starts at 4096 bytes and doubles until the free space holds need: with 4000 bytes
    // used and need 200, capacity becomes 8192.
    uint32_t capacity = gTable.capacity ? gTable.capacity : 4096;
    while (capacity - gTable.used < need) capacity *= 2;
    // There is already enough room, so the pool stays where it is.
    if (capacity == gTable.capacity) return true;
    char* pool = (char*)AllocRaw(capacity);
    if (!pool) return false;
    if (gTable.used) memcpy(pool, gTable.pool, gTable.used);
    FreeBlock(gTable.pool);
    gTable.pool = pool;
    gTable.capacity = capacity;
    return true;
}

bool SetDestination(uint32_t index, const char* path) {
    if (index >= gTable.count) return false;
    uint32_t length = (uint32_t)strlen(path) + 1;
    if (!Grow(length)) return false;
    memcpy(gTable.pool + gTable.used, path, length);
    gTable.offsets[index] = gTable.used;
    gTable.used += length;
    return true;
}

const char* PlannedDestination(uint32_t index, const char* installFolder) {
    if (index >= gTable.count || gTable.offsets[index] == kUnplanned) return nullptr;
    // Exact, case-sensitive comparison: a folder that differs only in case counts as unplanned.
    if (strcmp(gTable.folder, installFolder) != 0) return nullptr;
    return gTable.pool + gTable.offsets[index];
}
