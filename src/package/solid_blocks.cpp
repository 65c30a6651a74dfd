// Solid blocks: finding an entry's member line in the record and decoding
// its block into memory once, through the stream's own decoders.
#include "package/solid_blocks.h"

#include "common/bytes.h"
#include "common/memory.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"

// The block decoded last: its bytes, how many of them the decoder produced
// before it stopped, and its result.
static struct {
    uint8_t* data;
    uint32_t valid;
    int result;
    int slot;
    uint32_t block;
} gBlock;

bool ValidSolidRecord(const uint8_t* data, uint32_t size) {
    if (size < 8) return false;
    uint64_t membersAt = 4 + (uint64_t)LoadU32(data) * solid::kBlockSize;
    if (membersAt + 4 > size) return false;
    return membersAt + 4 + (uint64_t)LoadU32(data + membersAt) * solid::kMemberSize == size;
}

void ReleaseSolidBlock() {
    FreeBlock(gBlock.data);
    gBlock.data = nullptr;
}

static uint32_t EntryFileSize(int slot, uint32_t index) {
    uint32_t size = 0;
    const uint8_t* e = SlotFileEntryAt(slot, index, &size);
    return e ? LoadU32(e + entry::kFileSize) : 0xFFFFFFFFu;
}

int SolidEntryBytes(int slot, uint32_t index, const uint8_t** bytes) {
    const RecordBlock& r = gPackage.slots[slot].solidBlocks;
    if (!r.data) return kNotInBlock;
    uint32_t blocks = LoadU32(r.data);
    const uint8_t* members = r.data + 8 + blocks * solid::kBlockSize;
    uint32_t count = LoadU32(members - 4);
    // Members are listed by rising entry index.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (LoadU32(members + mid * solid::kMemberSize) < index) lo = mid + 1;
        else hi = mid;
    }
    const uint8_t* m = members + lo * solid::kMemberSize;
    if (lo == count || LoadU32(m) != index) return kNotInBlock;

    uint32_t block = LoadU32(m + 4), start = LoadU32(m + 8);
    uint32_t fileSize = EntryFileSize(slot, index);
    if (block >= blocks) return kDecodeDamaged;
    const uint8_t* b = r.data + 4 + block * solid::kBlockSize;
    uint32_t decoded = LoadU32(b + 8);
    if (decoded > solid::kDecodedMost || LoadU32(b + 4) == 0 || start > decoded || fileSize > decoded - start)
        return kDecodeDamaged;
    // The entry before it in the same block ends where this one may start.
    if (lo > 0 && LoadU32(m - 8) == block &&
        (LoadU32(m - 12) >= index || (uint64_t)LoadU32(m - 4) + EntryFileSize(slot, LoadU32(m - 12)) > start))
        return kDecodeDamaged;

    if (!gBlock.data || gBlock.slot != slot || gBlock.block != block) {
        ReleaseSolidBlock();
        gBlock.data = (uint8_t*)AllocRaw(decoded + 1);
        if (!gBlock.data) return kDecodeNoMemory;
        gBlock.slot = slot;
        gBlock.block = block;
        gBlock.valid = 0;
        gBlock.result = kDecodeReadFailure;
        if (StreamSeek(LoadU32(b)) == 0 && !gStream.error)
            gBlock.result = UnpackToMemory(gBlock.data, &gStream.current, decoded, LoadU32(b + 4),
                                           &gBlock.valid);
    }
    // The entries the decoder reached before it stopped are still whole.
    if (start > gBlock.valid || fileSize > gBlock.valid - start)
        return gBlock.result ? gBlock.result : kDecodeDamaged;
    *bytes = gBlock.data + start;
    return kDecodeOk;
}
