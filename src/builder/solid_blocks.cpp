// Solid blocks in the package writer (record layout: package/format.h,
// namespace solid).
#include "builder/solid_blocks.h"

#include "builder/records.h"

namespace builder {

// Checks the blocks in list order and returns the first problem as a message. `next` is the end of
// the previous block, so an overlap or a backward block fails: {first 0, count 3} followed by
// {first 2} fails because 2 < 3.
std::string CheckSolidBlocks(const LanguageSpec& l) {
    size_t next = 0;  // blocks follow each other in list order
    for (const SolidBlockSpec& b : l.solidBlocks) {
        if (b.count == 0 || b.first < next || b.first + b.count > l.files.size())
            return "solid blocks must be non-empty, in order and inside the file list";
        next = b.first + b.count;
        // A block that already has its packed item skips the method check.
        if (!b.packed && b.method != kMethodZlib && b.method != kMethodBzip2 && b.method != kMethodLzma)
            return "unknown packing method of a solid block";
        uint64_t decoded = 0;
        for (size_t i = b.first; i < next; ++i) {
            const FileSpec& f = l.files[i];
            // Members must be plain, stored-in-package files: state 0, no patch base, not already
            // packed, holding data and not external.
            if (f.state != 0 || f.patchBase || f.packed || EntryHasNoData(f.flags) ||
                (f.flags & entry::kExternalData))
                return "a solid block holds only plain file entries: " + f.name;
            decoded += f.contents.size();
        }
        if (decoded > solid::kDecodedMost) return "a solid block decodes to more than 64 MiB";
    }
    return "";
}

Bytes PackSolidBlock(const LanguageSpec& l, const SolidBlockSpec& b) {
    // A given item is returned unchanged, whatever the method says.
    if (b.packed) return *b.packed;
    Bytes joined;
    for (size_t i = b.first; i < b.first + b.count; ++i) PutBytes(joined, l.files[i].contents);
    return PackItem(joined, b.method);
}

// Layout: u32 block count, then offset, packed size and decoded size per placed block, then a u32
// member count and one triple per member.
Bytes EncodeSolidRecord(const LanguageSpec& l, const std::vector<PlacedBlock>& placed) {
    Bytes rec;
    PutU32(rec, (uint32_t)placed.size());
    for (const PlacedBlock& p : placed) {
        PutU32(rec, p.dataOffset);
        PutU32(rec, p.packedSize);
        PutU32(rec, p.decodedSize);
    }
    uint32_t members = 0;
    for (const SolidBlockSpec& b : l.solidBlocks) members += (uint32_t)b.count;
    PutU32(rec, members);
    for (size_t k = 0; k < l.solidBlocks.size(); ++k) {
        const SolidBlockSpec& b = l.solidBlocks[k];
        // The start is the member's offset in its block's decoded data: members of 10 and 5 bytes
        // start at 0 and 10.
        uint32_t start = 0;
        for (size_t i = b.first; i < b.first + b.count; ++i) {
            PutU32(rec, (uint32_t)i);
            PutU32(rec, (uint32_t)k);
            PutU32(rec, start);
            start += (uint32_t)l.files[i].contents.size();
        }
    }
    return rec;
}

}  // namespace builder
