// What the writer tests share: small byte readers, a walk over the container
// that decodes packed records with the libraries directly (independent of the
// package reader), and a sample package with every kind of record.
#pragma once
#include <bzlib.h>
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "package/format.h"

namespace writerfixture {

using namespace builder;

// Reads little-endian: bytes 0x34 0x12 give 0x1234. U32 and U64 join two reads of half the width
// with the lower half first, so each read goes through b.at and stays bounds-checked.
inline uint16_t U16(const Bytes& b, size_t at) { return (uint16_t)(b.at(at) | b.at(at + 1) << 8); }
inline uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (uint32_t)U16(b, at + 2) << 16; }
inline uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | (uint64_t)U32(b, at + 4) << 32; }

// The NUL-terminated string at offset, which must end inside b.
inline std::string StringAt(const Bytes& b, size_t offset) {
    // An EXPECT failure marks the test failed but carries on. The marker strings returned below
    // then make the caller's comparison fail instead of reading past b.
    EXPECT_LT(offset, b.size());
    if (offset >= b.size()) return "<outside>";
    // The search for the terminator is limited to the bytes left after offset, so a string without
    // a NUL is reported rather than read beyond the buffer.
    const void* end = memchr(b.data() + offset, 0, b.size() - offset);
    EXPECT_NE(end, nullptr) << "string at " << offset << " runs off its record";
    if (!end) return "<unterminated>";
    return std::string((const char*)b.data() + offset);
}

inline Bytes Slice(const Bytes& b, size_t at, size_t n) {
    // A range past the end is a test failure and yields an empty slice, which later comparisons
    // then reject.
    EXPECT_LE(at + n, b.size());
    if (at + n > b.size()) return {};
    return Bytes(b.begin() + at, b.begin() + at + n);
}

// Decodes a packed item (method byte, stream) of known unpacked size.
inline Bytes Unpack(const Bytes& item, size_t size) {
    // The buffer is one byte larger than expected, so a stream that decodes to more than size
    // bytes comes back longer, and the caller's size check catches it. An empty item or an unknown
    // method yields an empty result.
    Bytes out(size + 1);
    if (item.empty()) return {};
    if (item[0] == kMethodZlib) {
        // n goes in as the buffer's capacity and comes back as the number of bytes decoded.
        uLongf n = (uLongf)out.size();
        if (uncompress(out.data(), &n, item.data() + 1, (uLong)item.size() - 1) != Z_OK) return {};
        out.resize(n);
    } else if (item[0] == kMethodBzip2) {
        unsigned n = (unsigned)out.size();
        // The two zeros are bzip2's small-memory switch and verbosity. Byte 0 of item is the
        // method, so the stream starts at item + 1.
        if (BZ2_bzBuffToBuffDecompress((char*)out.data(), &n, (char*)item.data() + 1,
                                       (unsigned)item.size() - 1, 0, 0) != BZ_OK)
            return {};
        out.resize(n);
    } else {
        return {};
    }
    return out;
}

// type and flags are the record header as read. payload is already unpacked when the header's
// compressed flag is set.
struct Record {
    uint16_t type, flags;
    Bytes payload;  // decoded
};

// endSizeField is the size field of the end record's header. data is the area that follows the end
// record's u32 length.
struct Parsed {
    size_t signatureAt = 0;
    std::vector<Record> records;
    uint32_t endSizeField = 0;
    Bytes data;  // data area of volume 0
};

// Walks signature, record headers and the end record of a setup file.
inline Parsed Parse(const Bytes& setup) {
    Parsed p;
    // The scan begins at kSignatureMinOffset, so signatureAt is the first match at or after it.
    // WriterErrors relies on this when it plants a signature at offset 100 that must be ignored.
    size_t at = kSignatureMinOffset;
    while (at + sizeof kSignature <= setup.size() &&
           memcmp(&setup[at], kSignature, sizeof kSignature) != 0)
        ++at;
    p.signatureAt = at;
    at += sizeof kSignature;
    for (;;) {
        // Each record header holds a u16 type, a u16 flags and a u32 payload size, and
        // kRecordHeaderSize bytes in all.
        uint16_t type = U16(setup, at), flags = U16(setup, at + 2);
        uint32_t size = U32(setup, at + 4);
        at += kRecordHeaderSize;
        // The end record closes the walk. After its header come a u32 data size and that many
        // bytes of data, which must reach exactly to the end of the file.
        if (type == kEndRecordType) {
            p.endSizeField = size;
            uint32_t dataSize = U32(setup, at);
            p.data = Slice(setup, at + 4, dataSize);
            EXPECT_EQ(at + 4 + dataSize, setup.size()) << "nothing may follow the data area";
            return p;
        }
        Bytes payload = Slice(setup, at, size);
        // A packed payload is a u32 unpacked size followed by the item Unpack takes: a method
        // byte, then the stream.
        if (flags & kRecordCompressed) {
            uint32_t unpacked = U32(payload, 0);
            payload = Unpack(Bytes(payload.begin() + 4, payload.end()), unpacked);
            EXPECT_EQ(payload.size(), unpacked) << "record " << std::hex << type;
        }
        p.records.push_back({type, flags, payload});
        // at advances by the stored size, that is the packed size, not the decoded size.
        at += size;
        // The check comes after advancing, so a record whose size runs past the file stops the
        // walk. Its Slice has already reported the failure.
        if (at > setup.size()) {
            ADD_FAILURE() << "records run past the file";
            return p;
        }
    }
}

// The pointers point into p.records, so they stay valid only while p lives and is not changed.
inline std::vector<const Record*> OfType(const Parsed& p, uint16_t type) {
    std::vector<const Record*> out;
    for (const Record& r : p.records)
        if (r.type == type) out.push_back(&r);
    return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A linear congruential step keeps bits 16 to 23 of each state. The same seed always gives the
// same bytes, so the sample's two languages get different app.exe contents (seeds 0 and 1).
inline Bytes Filler(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245 + 12345;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

inline FileSpec File(const std::string& name, const Bytes& contents, uint32_t flags = 0) {
    FileSpec f;
    f.name = name;
    f.contents = contents;
    f.flags = flags;
    return f;
}

// A package with every kind of record: two languages, pictures, title,
// backgrounds, uninstaller, system-entry lists and a fixed page.
inline PackageSpec SampleSpec() {
    // Both pictures share one DIB. The two backgrounds each pair a screen size with a bitmap,
    // which produces two background records and a screen-size list of two.
    PackageSpec s;
    ApplyDefaultLayouts(&s.config, 2);
    s.config.condRoot = 0x80000002;
    s.config.condSubkey = "Software\\Demo";
    s.config.downloadBase = "http://127.0.0.1/data/";
    Bytes dib;
    EXPECT_TRUE(DibFromBmpFile(MakeSolidBmpFile(4, 3, 0x00112233), &dib));
    s.pictures = {dib, dib};
    s.title = "Demo";
    s.titleStyle = MakeTitleStyle(0, 0x00FFFFFF, 0, MakeLogFont("Arial", -32, 700));
    s.backgrounds = {{1024, 768, MakeSolidBmpFile(8, 6, 0x000000FF)},
                     {1920, 1080, MakeSolidBmpFile(16, 9, 0x0000FF00)}};
    s.uninstaller = MakeTestStub(1100);
    // The two languages differ only in languageName and in the Filler seed of bin\app.exe.
    for (int i = 0; i < 2; ++i) {
        LanguageSpec l;
        l.flags = lang::kFolderChangeable | lang::kUninstallRegistration;
        l.displayName = "Demo";
        l.languageName = i ? "Deutsch" : "English";
        l.defaultFolder = "#ProgramFiles#\\Demo";
        l.pages = {10, 0, 3, 5, 6};
        l.groups[7] = std::vector<std::string>{"Demo Setup", "Choose a folder"};
        l.groups[8] = std::vector<std::string>{"< Back", "Next >", "Cancel"};
        // The uninstaller entry is an ordinary FileSpec whose state is set to kStateUninstaller
        // after File builds it.
        FileSpec un = File("uninst.exe", MakeUninstallerEntryData({"Remove", "Done"}));
        un.state = entry::kStateUninstaller;
        l.files = {File("readme.txt", Text("hello")), un,
                   File("bin\\app.exe", Filler(3000, i), entry::kCheckVersion)};
        l.ini = {{0, "#InstallDir#\\demo.ini", "Main", "Path", "#InstallDir#"}};
        l.registry = {{2, 0x02, "Software\\Demo", "Count", "42"}};
        l.textEdits = {{0xFFFFFFFF, 0, 0, "#InstallDir#\\readme.txt", "!", Text("hel")}};
        l.uninstallerBlock = MakeUninstallerBlock(2, {{0x80000002, "Software\\Demo"}});
        s.languages.push_back(l);
    }
    // The writer stores the fixed page as two u16 values, 3 then 1, which the container test reads
    // back as the bytes 3 0 1 0.
    s.fixedPage = FixedPageSpec{3, 1};
    return s;
}

// A failing write still returns its WriteResult, after the EXPECT has printed r.message.
inline WriteResult Write(const PackageSpec& desc, const Bytes& stub = MakeTestStub()) {
    WriteResult r;
    int rc = WritePackage(desc, stub, &r);
    EXPECT_EQ(rc, kWriteOk) << r.message;
    return r;
}

// File list payload -> offsets of its entries.
inline std::vector<size_t> EntryOffsets(const Bytes& list) {
    std::vector<size_t> out;
    // A file list is a u32 count followed by entries that each begin with their own u32 length.
    // With a count of 2 and entries of 40 and 60 bytes, the offsets are 4 and 44, and at ends at
    // 104, which must equal the size of the list.
    size_t at = 4;
    for (uint32_t i = 0; i < U32(list, 0); ++i) {
        out.push_back(at);
        at += U32(list, at);
    }
    EXPECT_EQ(at, list.size());
    return out;
}

// The strings of the file entry at offset `at` in list.
inline std::vector<std::string> EntryStrings(const Bytes& list, size_t at) {
    // The fixed part comes first. A version block follows when either check flag is set, and a
    // time block when kSetTimes is set. After those, NUL-terminated strings run to the entry's
    // end.
    uint32_t flags = U32(list, at + entry::kFlags);
    size_t pos = at + entry::kFixedSize;
    if (flags & (entry::kCheckVersion | entry::kCheckLanguage)) pos += entry::kVersionBlockSize;
    if (flags & entry::kSetTimes) pos += entry::kTimeBlockSize;
    size_t end = at + U32(list, at);
    std::vector<std::string> out;
    while (pos < end) {
        // Working on a copy of just this entry makes StringAt's bounds check stop at the entry's
        // end instead of the list's end.
        Bytes e(list.begin() + at, list.begin() + end);
        out.push_back(StringAt(e, pos - at));
        pos += out.back().size() + 1;
    }
    // pos must land exactly on the entry's end. A string that ran over its entry, or bytes left
    // after the last string, fail here.
    EXPECT_EQ(pos, end);
    return out;
}

}  // namespace writerfixture
