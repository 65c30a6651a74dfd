// libFuzzer entry point of the package target (the body is in
// fuzz_package.h, which the native regression test replays too).
//
//   fuzz_package --write-seeds DIR   writes seed inputs made by the writer
#include <string>
#include <vector>

#include "common/checksum.h"
#include "fuzz_package.h"
#include "seeds.h"

using builder::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOnePackage(data, size);
}

// Seeds: small but complete packages that reach every record handler.
static Bytes LanguageRecord(const std::vector<std::vector<std::string>>& groups) {
    // The fixed part starts zeroed, and every offset written into it points past it: each is the
    // record's size at the moment it is set. So the display name's offset is kFixedSize, and
    // "Product" plus its NUL puts the first string group 8 bytes later.
    Bytes r(lang::kFixedSize, 0);
    for (uint32_t i = 0; i < lang::kPageSequenceSize; ++i) r[lang::kPageSequence + i] = 0xFF;
    r[lang::kPageSequence] = 0;
    r[lang::kPageSequence + 1] = 3;
    builder::SetU32(r, lang::kDisplayName, (uint32_t)r.size());
    builder::PutCString(r, "Product");
    // Group g's offset goes in slot kStringGroups + 4*g; the group is a u16 count, then that many
    // NUL-ended strings. Slots past groups.size() keep offset 0, so {{"Welcome"}} fills one slot
    // only.
    for (size_t g = 0; g < groups.size(); ++g) {
        builder::SetU32(r, lang::kStringGroups + 4 * (uint32_t)g, (uint32_t)r.size());
        builder::PutU16(r, (uint16_t)groups[g].size());
        for (const std::string& s : groups[g]) builder::PutCString(r, s);
    }
    return r;
}

// The layout table sits right after the fixed part, so its offset is kFixedSize. Its body-entry
// offset, kHeaderSize, counts from the table's own start, where Walk reads it, not from the
// record's.
static Bytes ConfigRecord() {
    Bytes c(config::kFixedSize, 0);
    uint32_t layoutAt = (uint32_t)c.size();
    Bytes layout(layout::kHeaderSize, 0);
    builder::SetU16(layout, layout::kBodyCount, 1);
    builder::SetU32(layout, layout::kBodyEntries, layout::kHeaderSize);
    layout.resize(layout.size() + layout::kControlEntrySize, 0);
    layout[layout::kHeaderSize] = 1;
    builder::PutBytes(c, layout);
    builder::SetU32(c, config::kLayoutTable, layoutAt);
    return c;
}

// The list is a u32 count, then the entries. Only entry 1 has flags set, and it gets 44 zero bytes
// between the fixed part and its strings. Each entry's kSize is set last, after both strings, so
// it covers the whole entry.
static Bytes FileList(int n) {
    Bytes r;
    builder::PutU32(r, (uint32_t)n);
    for (int i = 0; i < n; ++i) {
        Bytes e(entry::kFixedSize, 0);
        uint32_t flags = i == 1 ? (entry::kCheckVersion | entry::kSetTimes) : 0;
        builder::SetU32(e, entry::kFlags, flags);
        e.resize(e.size() + (flags ? 44 : 0), 0);
        builder::PutCString(e, "file" + std::to_string(i) + ".txt");
        builder::PutCString(e, "Shortcut");
        builder::SetU32(e, entry::kSize, (uint32_t)e.size());
        builder::PutBytes(r, e);
    }
    return r;
}

// Only the config, language and file-list records take the method argument. With backgrounds there
// are two screen sizes, 800x600 and 1024x768, and two copies of a 1x1, 32-bit BMP. Its header
// fields and one pixel add up to the 58 bytes its size field states: 2+4+4+4+12+2+2+28.
static Bytes Seed(uint8_t method, bool fixed, bool backgrounds) {
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord(), method);
    if (backgrounds) {
        Bytes list;
        builder::PutU32(list, 2);
        for (int v : {800, 600, 1024, 768}) builder::PutU32(list, (uint32_t)v);
        builder::AppendRecord(r, kScreenSizeListRecord, list);
        Bytes bmp = {'B', 'M'};
        builder::PutU32(bmp, 58);
        builder::PutU32(bmp, 0);
        builder::PutU32(bmp, 54);
        for (uint32_t v : {40u, 1u, 1u}) builder::PutU32(bmp, v);
        builder::PutU16(bmp, 1);
        builder::PutU16(bmp, 32);
        for (int i = 0; i < 7; ++i) builder::PutU32(bmp, 0);
        builder::AppendRecord(r, kBackgroundRecord, bmp);
        builder::AppendRecord(r, kBackgroundRecord, bmp);
    }
    builder::AppendRecord(r, kTitleRecord, Bytes{'T', 0});
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord({{"Welcome"}, {}, {}, {}, {}, {}, {}, {"Setup", "a"}}), method);
    builder::AppendRecord(r, kFileListRecord, FileList(3), method);
    builder::AppendRecord(r, kIniListRecord, Bytes{0x40, 0x41});
    if (fixed) builder::AppendRecord(r, kFixedPageRecord, Bytes{0, 0, 0, 0});
    // FuzzOnePackage writes the stub and kSignature itself, so the first sizeof kSignature bytes
    // of the assembled container are dropped.
    Bytes full = builder::AssembleContainer(Bytes(), r, Bytes(8, 0x11));
    return Bytes(full.begin() + sizeof kSignature, full.end());
}

// Three entries of four bytes in one zlib block.
static Bytes SolidSeed() {
    // The three 4-byte entries are joined into 12 bytes, "abcdefghijkl", and packed as one zlib
    // item. Each entry's checksum covers only its own 4 bytes.
    const char* parts[] = {"abcd", "efgh", "ijkl"};
    Bytes list, joined;
    builder::PutU32(list, 3);
    for (const char* p : parts) {
        Bytes e(entry::kFixedSize, 0);
        builder::SetU32(e, entry::kFileSize, 4);
        builder::SetU32(e, entry::kChecksum, ChecksumUpdate(0, (const uint8_t*)p, 4));
        builder::PutCString(e, p);
        builder::SetU32(e, entry::kSize, (uint32_t)e.size());
        builder::PutBytes(list, e);
        builder::PutBytes(joined, p, 4);
    }
    Bytes item = builder::PackItem(joined, kMethodZlib);
    Bytes solid;
    // In the solid record, 12 and 3 match the unpacked size and the entry count. The third value
    // of each entry's triple, 4*i, is where that entry starts in the unpacked bytes: 0, 4 and 8.
    for (uint32_t v : {1u, 0u, (uint32_t)item.size(), 12u, 3u}) builder::PutU32(solid, v);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t v : {i, 0u, 4 * i}) builder::PutU32(solid, v);
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord({{"Welcome"}}));
    builder::AppendRecord(r, kFileListRecord, list);
    builder::AppendRecord(r, kSolidBlockRecord, solid);
    // The data area holds only the packed item.
    Bytes full = builder::AssembleContainer(Bytes(), r, item);
    return Bytes(full.begin() + sizeof kSignature, full.end());
}

// There are 4 methods, times fixed page on or off, times backgrounds on or off, giving 16 seeds;
// the solid seed makes 17.
static std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    for (uint8_t method : {0, 1, 2, 3})
        for (bool fixed : {false, true})
            for (bool backgrounds : {false, true}) seeds.push_back(Seed(method, fixed, backgrounds));
    seeds.push_back(SolidSeed());
    return seeds;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return HandleWriteSeeds(argc, argv, Seeds); }
