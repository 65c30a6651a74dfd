// Reading the uninstaller's own record streams back: the language's
// uninstaller block (options, registry keys, extra deletions) and the texts
// record of the uninstaller entry's data. Both are untrusted package bytes.
#include "reader.h"

#include "common/bytes.h"
#include "package/format.h"
#include "package/record_walk.h"

namespace mksetup {

namespace {

// A NUL-terminated text at offset inside the payload; false when it leaves it.
bool TextAt(const uint8_t* p, uint32_t size, uint32_t offset, std::string* out) {
    if (offset == 0) return true;
    ByteCursor c = MakeCursor(p, size, offset);
    if (offset >= size) return false;
    const char* s = ReadCString(&c);
    if (!c.ok) return false;
    *out = s;
    return true;
}

}  // namespace

// Record stream: 8-byte headers {u16 type, u16 flags, u32 size} and their
// payloads, up to the end of the block or an end record.
//   0x123A options: u32 flags, u32 command offset, u32 document offset
//          (from the payload start, 0 = none), the texts after them
//   0x1237 keys: u32 count, then per key u32 root, u16 length, path bytes
//   0x1239 extra deletions: NUL-terminated patterns back to back
//   0x5382 associations (ours): u32 count, then per association u16
//          length and the type name, u16 length and the extension
bool ReadUninstallerBlock(const uint8_t* data, size_t size, UninstallerView* out) {
    *out = UninstallerView();
    out->present = true;
    BlockWalk walk = StartBlockWalk(data, size);
    RecordHeader h;
    RecordStep step;
    while ((step = NextBlockRecord(&walk, &h)) == kRecordNext) {
        uint32_t length = h.size;
        const uint8_t* p = data + h.payload;
        ByteCursor r = MakeCursor(p, length);
        switch (h.type) {
        case kLogOptions: {
            out->hasOptions = true;
            out->flags = ReadU32(&r);
            uint32_t command = ReadU32(&r), document = ReadU32(&r);
            if (!r.ok || !TextAt(p, length, command, &out->command) ||
                !TextAt(p, length, document, &out->document))
                return false;
            break;
        }
        case kLogRegistryKeys: {
            uint32_t count = ReadU32(&r);
            for (uint32_t i = 0; i < count && r.ok; ++i) {
                builder::UninstallKey k;
                k.root = ReadU32(&r);
                uint16_t n = ReadU16(&r);
                if (!r.ok || n > length - r.pos) return false;
                k.path.assign((const char*)p + r.pos, n);
                SkipBytes(&r, n);
                out->keys.push_back(k);
            }
            if (!r.ok) return false;
            break;
        }
        case kLogExtraDeletions:
            while (r.pos < length) {
                const char* s = ReadCString(&r);
                if (!r.ok) return false;
                out->extraPatterns.push_back(s);
            }
            break;
        case kLogAssociations: {
            uint32_t count = ReadU32(&r);
            for (uint32_t i = 0; i < count && r.ok; ++i) {
                std::string names[2];
                for (std::string& name : names) {
                    uint16_t n = ReadU16(&r);
                    if (!r.ok || n > length - r.pos) return false;
                    name.assign((const char*)p + r.pos, n);
                    SkipBytes(&r, n);
                }
                out->associations.push_back({names[0], names[1]});
            }
            if (!r.ok) return false;
            break;
        }
        default:
            break;
        }
    }
    // An end record whose size leaves the block is damage too.
    if (step == kRecordEnd && h.size > size - h.payload) return false;
    return step != kRecordBroken;
}

// The first texts record (0x1234) of the entry's data: u16 group count, then
// per group u16 string count and per string u16 length and the bytes; only
// group 0 is read.
bool ReadUninstallerTexts(const builder::Bytes& stream, std::vector<std::string>* texts) {
    texts->clear();
    BlockWalk walk = StartBlockWalk(stream.data(), stream.size());
    RecordHeader h;
    while (NextBlockRecord(&walk, &h) == kRecordNext) {
        uint32_t length = h.size;
        if (h.type == kUninstallTexts) {
            const uint8_t* p = stream.data() + h.payload;
            ByteCursor r = MakeCursor(p, length);
            uint16_t groups = ReadU16(&r);
            uint16_t count = groups ? ReadU16(&r) : 0;
            for (uint16_t i = 0; i < count && r.ok; ++i) {
                uint16_t n = ReadU16(&r);
                if (!r.ok || n > length - r.pos) return false;
                texts->emplace_back((const char*)p + r.pos, n);
                SkipBytes(&r, n);
            }
            return r.ok;
        }
    }
    return false;
}

}  // namespace mksetup
