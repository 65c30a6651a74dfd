// Round trips of the package writer at the byte level. The reads here are
// deliberately small and independent of the package reader: they walk the
// container, decode payloads with the libraries directly and follow the
// offsets the records store.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/checksum.h"
#include "package/format.h"

using namespace builder;

namespace {

uint16_t U16(const Bytes& b, size_t at) { return (uint16_t)(b.at(at) | b.at(at + 1) << 8); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (uint32_t)U16(b, at + 2) << 16; }
uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | (uint64_t)U32(b, at + 4) << 32; }

// The NUL-terminated string at offset, which must end inside b.
std::string StringAt(const Bytes& b, size_t offset) {
    EXPECT_LT(offset, b.size());
    if (offset >= b.size()) return "<outside>";
    const void* end = memchr(b.data() + offset, 0, b.size() - offset);
    EXPECT_NE(end, nullptr) << "string at " << offset << " runs off its record";
    if (!end) return "<unterminated>";
    return std::string((const char*)b.data() + offset);
}

Bytes Slice(const Bytes& b, size_t at, size_t n) {
    EXPECT_LE(at + n, b.size());
    if (at + n > b.size()) return {};
    return Bytes(b.begin() + at, b.begin() + at + n);
}

// Decodes a packed item (method byte, stream) of known unpacked size.
Bytes Unpack(const Bytes& item, size_t size) {
    Bytes out(size + 1);
    if (item.empty()) return {};
    if (item[0] == kMethodZlib) {
        uLongf n = (uLongf)out.size();
        if (uncompress(out.data(), &n, item.data() + 1, (uLong)item.size() - 1) != Z_OK) return {};
        out.resize(n);
    } else if (item[0] == kMethodBzip2) {
        unsigned n = (unsigned)out.size();
        if (BZ2_bzBuffToBuffDecompress((char*)out.data(), &n, (char*)item.data() + 1,
                                       (unsigned)item.size() - 1, 0, 0) != BZ_OK)
            return {};
        out.resize(n);
    } else {
        return {};
    }
    return out;
}

struct Record {
    uint16_t type, flags;
    Bytes payload;  // decoded
};

struct Parsed {
    size_t signatureAt = 0;
    std::vector<Record> records;
    uint32_t endSizeField = 0;
    Bytes data;  // data area of volume 0
};

// Walks signature, record headers and the end record of a setup file.
Parsed Parse(const Bytes& setup) {
    Parsed p;
    size_t at = kSignatureMinOffset;
    while (at + sizeof kSignature <= setup.size() &&
           memcmp(&setup[at], kSignature, sizeof kSignature) != 0)
        ++at;
    p.signatureAt = at;
    at += sizeof kSignature;
    for (;;) {
        uint16_t type = U16(setup, at), flags = U16(setup, at + 2);
        uint32_t size = U32(setup, at + 4);
        at += kRecordHeaderSize;
        if (type == kEndRecordType) {
            p.endSizeField = size;
            uint32_t dataSize = U32(setup, at);
            p.data = Slice(setup, at + 4, dataSize);
            EXPECT_EQ(at + 4 + dataSize, setup.size()) << "nothing may follow the data area";
            return p;
        }
        Bytes payload = Slice(setup, at, size);
        if (flags & kRecordCompressed) {
            uint32_t unpacked = U32(payload, 0);
            payload = Unpack(Bytes(payload.begin() + 4, payload.end()), unpacked);
            EXPECT_EQ(payload.size(), unpacked) << "record " << std::hex << type;
        }
        p.records.push_back({type, flags, payload});
        at += size;
        if (at > setup.size()) {
            ADD_FAILURE() << "records run past the file";
            return p;
        }
    }
}

std::vector<const Record*> OfType(const Parsed& p, uint16_t type) {
    std::vector<const Record*> out;
    for (const Record& r : p.records)
        if (r.type == type) out.push_back(&r);
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Filler(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245 + 12345;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

FileSpec File(const std::string& name, const Bytes& contents, uint32_t flags = 0) {
    FileSpec f;
    f.name = name;
    f.contents = contents;
    f.flags = flags;
    return f;
}

// A package with every kind of record: two languages, pictures, title,
// backgrounds, uninstaller, system-entry lists and a fixed page.
PackageSpec SampleSpec() {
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
    for (int i = 0; i < 2; ++i) {
        LanguageSpec l;
        l.flags = lang::kFolderChangeable | lang::kUninstallRegistration;
        l.displayName = "Demo";
        l.languageName = i ? "Deutsch" : "English";
        l.defaultFolder = "#ProgramFiles#\\Demo";
        l.pages = {10, 0, 3, 5, 6};
        l.groups[7] = std::vector<std::string>{"Demo Setup", "Choose a folder"};
        l.groups[8] = std::vector<std::string>{"< Back", "Next >", "Cancel"};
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
    s.fixedPage = FixedPageSpec{3, 1};
    return s;
}

WriteResult Write(const PackageSpec& desc, const Bytes& stub = MakeTestStub()) {
    WriteResult r;
    int rc = WritePackage(desc, stub, &r);
    EXPECT_EQ(rc, kWriteOk) << r.message;
    return r;
}

// File list payload -> offsets of its entries.
std::vector<size_t> EntryOffsets(const Bytes& list) {
    std::vector<size_t> out;
    size_t at = 4;
    for (uint32_t i = 0; i < U32(list, 0); ++i) {
        out.push_back(at);
        at += U32(list, at);
    }
    EXPECT_EQ(at, list.size());
    return out;
}

// The strings of the file entry at offset `at` in list.
std::vector<std::string> EntryStrings(const Bytes& list, size_t at) {
    uint32_t flags = U32(list, at + entry::kFlags);
    size_t pos = at + entry::kFixedSize;
    if (flags & (entry::kCheckVersion | entry::kCheckLanguage)) pos += entry::kVersionBlockSize;
    if (flags & entry::kSetTimes) pos += entry::kTimeBlockSize;
    size_t end = at + U32(list, at);
    std::vector<std::string> out;
    while (pos < end) {
        Bytes e(list.begin() + at, list.begin() + end);
        out.push_back(StringAt(e, pos - at));
        pos += out.back().size() + 1;
    }
    EXPECT_EQ(pos, end);
    return out;
}

TEST(WriterContainer, RecordsFollowTheLoaderOrder) {
    Bytes stub = MakeTestStub(1500);
    WriteResult r = Write(SampleSpec(), stub);
    Parsed p = Parse(r.setup);
    EXPECT_EQ(p.signatureAt, stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), r.setup.begin()));

    std::vector<uint16_t> types;
    for (const Record& rec : p.records) types.push_back(rec.type);
    std::vector<uint16_t> perLanguage = {kLanguageRecord,     kFileListRecord,
                                         kIniListRecord,      kRegistryListRecord,
                                         kTextEditListRecord, kUninstallerBlockRecord};
    std::vector<uint16_t> expected = {kConfigRecord,         kPictureListRecord, kTitleRecord,
                                      kTitleStyleRecord,     kScreenSizeListRecord,
                                      kBackgroundRecord,     kBackgroundRecord,
                                      kUninstallerRecord};
    expected.insert(expected.end(), perLanguage.begin(), perLanguage.end());
    expected.insert(expected.end(), perLanguage.begin(), perLanguage.end());
    expected.push_back(kFixedPageRecord);
    EXPECT_EQ(types, expected);

    // The end record's size field equals the data size that follows it.
    EXPECT_EQ(p.endSizeField, p.data.size());
    EXPECT_EQ(p.data, r.dataArea);
    EXPECT_TRUE(r.volumes.empty());
    EXPECT_TRUE(r.externals.empty());

    // Global payloads as given.
    const PackageSpec desc = SampleSpec();
    EXPECT_EQ(OfType(p, kTitleRecord)[0]->payload, Bytes({'D', 'e', 'm', 'o', 0}));
    EXPECT_EQ(OfType(p, kTitleStyleRecord)[0]->payload.size(), 72u);
    EXPECT_EQ(OfType(p, kUninstallerRecord)[0]->payload, desc.uninstaller);
    EXPECT_EQ(OfType(p, kBackgroundRecord)[1]->payload, desc.backgrounds[1].bitmap);
    const Bytes& sizes = OfType(p, kScreenSizeListRecord)[0]->payload;
    ASSERT_EQ(sizes.size(), 4u + 2 * 8);
    EXPECT_EQ(U32(sizes, 0), 2u);
    EXPECT_EQ(U32(sizes, 12), 1920u);
    EXPECT_EQ(U32(sizes, 16), 1080u);
    const Bytes& fixed = OfType(p, kFixedPageRecord)[0]->payload;
    EXPECT_EQ(fixed, Bytes({3, 0, 1, 0}));

    // Picture list: count, offsets from the record start to each DIB.
    const Bytes& pics = OfType(p, kPictureListRecord)[0]->payload;
    ASSERT_EQ(U32(pics, 0), 2u);
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(Slice(pics, U32(pics, 4 + 4 * n), desc.pictures[n].size()), desc.pictures[n]);
}

TEST(WriterContainer, OptionalRecordsAreLeftOutAndOutputIsDeterministic) {
    PackageSpec s;
    s.languages.resize(1);
    Parsed p = Parse(Write(s).setup);
    std::vector<uint16_t> types;
    for (const Record& rec : p.records) types.push_back(rec.type);
    EXPECT_EQ(types, std::vector<uint16_t>({kConfigRecord, kLanguageRecord, kFileListRecord}));
    EXPECT_EQ(U32(OfType(p, kFileListRecord)[0]->payload, 0), 0u);
    EXPECT_TRUE(p.data.empty());

    PackageSpec full = SampleSpec();
    full.maxVolumeSize = 700;
    full.languages[0].files[0].flags |= entry::kExternalData;
    WriteResult a = Write(full), b = Write(full);
    EXPECT_EQ(a.setup, b.setup);
    ASSERT_EQ(a.volumes.size(), b.volumes.size());
    for (size_t i = 0; i < a.volumes.size(); ++i) EXPECT_EQ(a.volumes[i].bytes, b.volumes[i].bytes);
    ASSERT_EQ(a.externals.size(), 1u);
    EXPECT_EQ(a.externals[0].bytes, b.externals[0].bytes);
}

TEST(WriterContainer, RecordPackingDecodesToThePlainPayload) {
    PackageSpec plain = SampleSpec();
    Parsed reference = Parse(Write(plain).setup);
    for (uint8_t method : {kMethodZlib, kMethodBzip2}) {
        PackageSpec s = SampleSpec();
        s.packing = {method, method, method, method, method, method, method};
        for (LanguageSpec& l : s.languages) l.packing = {method, method, method, method, method, method};
        Parsed p = Parse(Write(s).setup);
        ASSERT_EQ(p.records.size(), reference.records.size());
        for (size_t i = 0; i < p.records.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "record " << std::hex << p.records[i].type);
            // The fixed page record is always plain: the loader reads it directly.
            bool packable = p.records[i].type != kFixedPageRecord;
            EXPECT_EQ((p.records[i].flags & kRecordCompressed) != 0, packable);
            EXPECT_EQ(p.records[i].payload, reference.records[i].payload);
        }
    }
}

TEST(WriterConfig, FieldsOffsetsAndLayouts) {
    PackageSpec s = SampleSpec();
    s.config.flags = config::kBackgroundWindow | config::kRemoveEarlierInstall;
    s.config.requiredFile = "";  // present but empty
    s.config.downloadBase.reset();
    s.config.layouts[12] = PageLayout();  // a layout without controls
    const Bytes rec = OfType(Parse(Write(s).setup), kConfigRecord)[0]->payload;

    EXPECT_EQ(U32(rec, config::kFlags), 0x10002u);
    EXPECT_EQ(U32(rec, config::kPageWidth), 490u);
    EXPECT_EQ(U32(rec, config::kPageHeight), 348u);
    EXPECT_EQ(U32(rec, config::kFlags2), config::kBarGroove);
    EXPECT_EQ(Slice(rec, config::kFont, 60), Bytes(s.config.font.begin(), s.config.font.end()));
    EXPECT_EQ(U32(rec, config::kBarHeight), 48u);
    EXPECT_EQ(U32(rec, config::kCondRoot), 0x80000002u);
    EXPECT_EQ(StringAt(rec, U32(rec, config::kCondSubkey)), "Software\\Demo");
    ASSERT_NE(U32(rec, config::kRequiredFile), 0u);
    EXPECT_EQ(StringAt(rec, U32(rec, config::kRequiredFile)), "");
    EXPECT_EQ(U32(rec, config::kDownloadBase), 0u);
    EXPECT_EQ(Slice(rec, 0x74, 10), Bytes(10, 0));
    EXPECT_EQ(U32(rec, config::kLayoutSlot13), 0u);

    // Button bar entries: 32 bytes each at the stored offset.
    uint32_t barCount = U32(rec, config::kBarEntryCount);
    ASSERT_EQ(barCount, 3u);
    size_t bar = U32(rec, config::kBarEntries);
    for (uint32_t i = 0; i < barCount; ++i)
        EXPECT_EQ(Slice(rec, bar + 32 * i, 32), EncodeControlEntry(s.config.barControls[i]));

    // Layout table: page n's header and entries where the offsets say.
    for (int page = 0; page < kPageCount - 1; ++page) {
        SCOPED_TRACE(page);
        uint32_t offset = U32(rec, config::kLayoutTable + 4 * page);
        const auto& want = s.config.layouts[page];
        ASSERT_EQ(offset != 0, want.has_value());
        if (!want) continue;
        Bytes l(rec.begin() + offset, rec.end());
        EXPECT_EQ(U32(l, 0x00), want->flags);
        EXPECT_EQ(U32(l, 0x04), want->bodyColor);
        EXPECT_EQ(U32(l, 0x10), (uint32_t)want->sideWidth);
        EXPECT_EQ(U32(l, 0x1C), (uint32_t)want->headerHeight);
        EXPECT_EQ(U32(l, 0x28), want->headerPicture);
        ASSERT_EQ(U16(l, layout::kBodyCount), want->body.size());
        ASSERT_EQ(U16(l, layout::kHeadCount), want->header.size());
        uint32_t body = U32(l, layout::kBodyEntries), head = U32(l, layout::kHeadEntries);
        EXPECT_EQ(body, want->body.empty() ? 0u : layout::kHeaderSize);
        EXPECT_EQ(head == 0, want->header.empty());
        for (size_t i = 0; i < want->body.size(); ++i)
            EXPECT_EQ(Slice(l, body + 32 * i, 32), EncodeControlEntry(want->body[i]));
        for (size_t i = 0; i < want->header.size(); ++i)
            EXPECT_EQ(Slice(l, head + 32 * i, 32), EncodeControlEntry(want->header[i]));
    }
}

TEST(WriterConfig, ControlEntryLayout) {
    ControlEntry c;
    c.kind = 15;
    c.id = 100;
    c.style = 0x50000844;
    c.exStyle = 0x200;
    c.options = 1;
    c.left = 8;
    c.top = -2;
    c.right = 0xFFFF;
    c.bottom = 0xFFFF;
    Bytes e = EncodeControlEntry(c);
    ASSERT_EQ(e.size(), 32u);
    EXPECT_EQ(U16(e, 0), 15);
    EXPECT_EQ(U16(e, 2), 100);
    EXPECT_EQ(U32(e, 4), 0x50000844u);
    EXPECT_EQ(U32(e, 8), 0x200u);
    EXPECT_EQ(U32(e, 12), 1u);
    EXPECT_EQ(U32(e, 16), 8u);
    EXPECT_EQ(U32(e, 20), 0xFFFFFFFEu);
    EXPECT_EQ(U32(e, 24), 0xFFFFu);
    EXPECT_EQ(U32(e, 28), 0xFFFFu);
}

TEST(WriterLanguage, StringFieldsPageSequenceAndGroups) {
    LanguageSpec l;
    l.flags = 0x2025;
    l.pageOptions = lang::kTitleInCaption | lang::kInstallBetweenPages;
    l.displayName = "Demo";
    l.languageName = "";  // present, empty
    l.defaultFolder = "#parent#";
    l.folderRoot = 4;
    l.folderSubkey = "Software\\Demo";
    l.folderValue = "Path\\UserPath";
    l.folderIniFile = "#Windows#\\demo.ini";
    // folderIniSection absent
    l.folderIniKey = "Dir";
    l.pages = {0, 2, 3, 4, 5, 6};
    l.groups[0] = std::vector<std::string>{};
    l.groups[7] = std::vector<std::string>{"Setup", "", "third"};
    l.groups[12] = std::vector<std::string>{"last"};
    Bytes rec = EncodeLanguageRecord(l);

    EXPECT_EQ(U16(rec, lang::kFlags), 0x2025);
    EXPECT_EQ(U32(rec, lang::kPageOptions), 0x20000020u);
    EXPECT_EQ(U32(rec, lang::kFolderRoot), 4u);
    const struct { uint32_t field; const char* text; } fields[] = {
        {lang::kDisplayName, "Demo"},          {lang::kLanguageName, ""},
        {lang::kDefaultFolder, "#parent#"},     {lang::kFolderSubkey, "Software\\Demo"},
        {lang::kFolderValue, "Path\\UserPath"}, {lang::kFolderIniFile, "#Windows#\\demo.ini"},
        {lang::kFolderIniSection, nullptr},     {lang::kFolderIniKey, "Dir"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        uint32_t offset = U32(rec, f.field);
        if (!f.text) {
            EXPECT_EQ(offset, 0u);
            continue;
        }
        EXPECT_GE(offset, lang::kFixedSize);
        EXPECT_EQ(StringAt(rec, offset), f.text);
    }
    // Reserved fields stay 0.
    for (uint32_t reserved : {0x02u, 0x08u, 0x0Cu, 0x14u, 0x1Cu, 0x24u, 0x34u})
        EXPECT_EQ(U16(rec, reserved), 0) << reserved;

    Bytes seq = Slice(rec, lang::kPageSequence, lang::kPageSequenceSize);
    EXPECT_EQ(seq, Bytes({0, 2, 3, 4, 5, 6, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Groups: absent = 0; present = u16 count then the strings.
    for (int g = 0; g < kStringGroupCount; ++g) {
        SCOPED_TRACE(g);
        uint32_t offset = U32(rec, lang::kStringGroups + 4 * g);
        ASSERT_EQ(offset != 0, l.groups[g].has_value());
        if (!offset) continue;
        const std::vector<std::string>& want = *l.groups[g];
        ASSERT_EQ(U16(rec, offset), want.size());
        size_t at = offset + 2;
        for (const std::string& s : want) {
            EXPECT_EQ(StringAt(rec, at), s);
            at += s.size() + 1;
        }
    }
}

TEST(WriterLanguage, FullPageSequenceHasNoRoomForTheEndMark) {
    LanguageSpec l;
    l.pages.assign(14, 1);
    Bytes seq = Slice(EncodeLanguageRecord(l), lang::kPageSequence, lang::kPageSequenceSize);
    EXPECT_EQ(seq[13], 1);
    EXPECT_EQ(seq[14], 0xFF);
}

TEST(WriterFiles, EntryLayoutFollowsItsFlags) {
    struct Case {
        uint32_t flags;
        bool version, times;
    } cases[] = {
        {0, false, false},
        {entry::kCheckVersion, true, false},
        {entry::kCheckLanguage | entry::kSetTimes, true, true},
        {entry::kSetTimes | entry::kShared, false, true},
    };
    PackageSpec s;
    s.languages.resize(1);
    for (const Case& c : cases) {
        FileSpec f = File("sub\\f" + std::to_string(c.flags) + ".dll", Filler(500 + c.flags % 97, c.flags),
                          c.flags);
        f.iconIndex = 3;
        f.flags2 = 0x1005;
        f.destType = 8;
        f.version = {0x00020001, 0x00030004, 0xAAAA, 0xBBBB, 0x040C};
        f.times = {0x01D0000011111111ull, 0x01D0000022222222ull, 0x01D0000033333333ull};
        f.customFolder = "#Windows#\\x";
        s.languages[0].files.push_back(f);
    }
    s.languages[0].files.back().method = kMethodBzip2;
    WriteResult r = Write(s);
    Parsed p = Parse(r.setup);
    const Bytes list = OfType(p, kFileListRecord)[0]->payload;
    std::vector<size_t> at = EntryOffsets(list);
    ASSERT_EQ(at.size(), std::size(cases));

    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        const FileSpec& f = s.languages[0].files[i];
        size_t e = at[i];
        EXPECT_EQ(U16(list, e + entry::kState), 0);
        EXPECT_EQ(U16(list, e + entry::kIconIndex), 3);
        EXPECT_EQ(U32(list, e + entry::kFlags), cases[i].flags);
        EXPECT_EQ(U32(list, e + entry::kFlags2), 0x1005u);
        EXPECT_EQ(U32(list, e + entry::kDestType), 8u);
        EXPECT_EQ(U32(list, e + entry::kChecksum),
                  ChecksumUpdate(0, f.contents.data(), f.contents.size()));
        EXPECT_EQ(U32(list, e + entry::kFileSize), f.contents.size());
        EXPECT_EQ(U32(list, e + entry::kRuntimeRef), 0u);

        size_t pos = e + entry::kFixedSize;
        if (cases[i].version) {
            EXPECT_EQ(U32(list, pos), 0x00020001u);
            EXPECT_EQ(U32(list, pos + 4), 0x00030004u);
            EXPECT_EQ(U32(list, pos + 16), 0x040Cu);
            pos += entry::kVersionBlockSize;
        }
        if (cases[i].times) {
            EXPECT_EQ(U64(list, pos), 0x01D0000011111111ull);
            EXPECT_EQ(U64(list, pos + 16), 0x01D0000033333333ull);
            pos += entry::kTimeBlockSize;
        }
        EXPECT_EQ(StringAt(list, pos), f.name);
        std::vector<std::string> strings = EntryStrings(list, e);
        ASSERT_EQ(strings.size(), 10u);
        EXPECT_EQ(strings[9], "#Windows#\\x");

        // The packed item at the logical offset decodes to the contents.
        uint32_t offset = U32(list, e + entry::kDataOffset);
        uint32_t packed = U32(list, e + entry::kPackedSize);
        EXPECT_EQ(Unpack(Slice(p.data, offset, packed), f.contents.size()), f.contents);
        EXPECT_EQ(p.data[offset], i + 1 == at.size() ? kMethodBzip2 : kMethodZlib);
        // Items lie back to back in entry order.
        uint32_t next = i + 1 < at.size() ? U32(list, at[i + 1] + entry::kDataOffset)
                                          : (uint32_t)p.data.size();
        EXPECT_EQ(offset + packed, next);
    }
}

// All ten strings are written, empty ones as a lone NUL: a reader that
// counts terminators must find, say, the desktop name at 5 and empty
// arguments at 6, not whatever follows the entry.
TEST(WriterFiles, EveryEntryCarriesItsTenStrings) {
    const struct { std::string FileSpec::*field; size_t index; } cases[] = {
        {nullptr, 0},
        {&FileSpec::startMenuFolders, 1},
        {&FileSpec::desktopName, 5},
        {&FileSpec::actionArgs, 8},
        {&FileSpec::customFolder, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FileSpec f = File("a.txt", {});
        if (c.field) f.*c.field = "x";
        Bytes list;
        PutU32(list, 2);
        PutBytes(list, EncodeFileEntry(f, {}));
        PutBytes(list, EncodeFileEntry(File("next.txt", {}), {}));
        std::vector<size_t> at = EntryOffsets(list);
        std::vector<std::string> strings = EntryStrings(list, at[0]);
        ASSERT_EQ(strings.size(), 10u);
        for (size_t k = 1; k < 10; ++k) EXPECT_EQ(strings[k], k == c.index ? "x" : "") << k;
        EXPECT_EQ(strings[0], "a.txt");
        EXPECT_EQ(U32(list, at[0]), entry::kFixedSize + 6 + 9 + (c.field ? 1 : 0));
        EXPECT_EQ(EntryStrings(list, at[1])[0], "next.txt");
    }
}

// The uninstaller entry installs the program followed by its data: its size
// and checksum are those of that whole file, the checksum running on from
// the program's bytes. Its packed item holds the data alone.
TEST(WriterFiles, UninstallerEntryCarriesTheWholeFilesFigures) {
    Bytes data = MakeUninstallerEntryData({"Uninstall", "Remove?"});
    Bytes program = Filler(1500, 9);
    FileSpec u = File("uninst.exe", data);
    u.state = entry::kStateUninstaller;
    struct Case {
        Bytes program;
        std::optional<uint32_t> sizeOverride;
        uint32_t size, checksum;
    } cases[] = {
        {program, {}, (uint32_t)(program.size() + data.size()),
         ChecksumUpdate(ChecksumUpdate(0, program.data(), program.size()), data.data(), data.size())},
        {{}, {}, 0, 0},    // no program: the installer writes an empty file
        {program, 77, 77, ChecksumUpdate(ChecksumUpdate(0, program.data(), program.size()),
                                         data.data(), data.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.size());
        PackageSpec s;
        s.uninstaller = c.program;
        s.languages.resize(1);
        s.languages[0].files = {u, File("a.txt", Text("abc"))};
        s.languages[0].files[0].sizeOverride = c.sizeOverride;
        WriteResult r = Write(s);
        Parsed p = Parse(r.setup);
        const Bytes list = OfType(p, kFileListRecord)[0]->payload;
        std::vector<size_t> at = EntryOffsets(list);
        EXPECT_EQ(U32(list, at[0] + entry::kFileSize), c.size);
        EXPECT_EQ(U32(list, at[0] + entry::kChecksum), c.checksum);
        EXPECT_EQ(Unpack(Slice(p.data, U32(list, at[0] + entry::kDataOffset),
                               U32(list, at[0] + entry::kPackedSize)), data.size()),
                  data);
        // Other entries keep the figures of their own contents.
        EXPECT_EQ(U32(list, at[1] + entry::kFileSize), 3u);
        EXPECT_EQ(U32(list, at[1] + entry::kChecksum), ChecksumOfString("abc"));
    }
}

TEST(WriterFiles, OverridesNoDataEntriesAndPatchFields) {
    PackageSpec s;
    s.languages.resize(2);
    FileSpec damaged = File("bad.txt", Text("contents"));
    damaged.checksumOverride = 0x12345678;
    damaged.sizeOverride = 3;
    FileSpec raw = File("raw.bin", Text("abc"));
    raw.packed = Bytes({3, 1, 2, 3});  // unknown method, stored as given
    FileSpec folder = File("empty\\", {}, entry::kFolderEntry);
    FileSpec beside = File("extra.dat", Text("beside"), entry::kFromSetupFolder);
    FileSpec patch = File("app.exe", Text("patch data"));
    patch.state = entry::kStatePatch;
    patch.baseIndex = 7;
    patch.baseSlot = 1;
    s.languages[0].files = {damaged, raw, folder, beside, patch};
    WriteResult r = Write(s);
    Parsed p = Parse(r.setup);
    const Bytes list = OfType(p, kFileListRecord)[0]->payload;
    EXPECT_EQ(U32(OfType(p, kFileListRecord)[1]->payload, 0), 0u);
    std::vector<size_t> at = EntryOffsets(list);

    EXPECT_EQ(U32(list, at[0] + entry::kChecksum), 0x12345678u);
    EXPECT_EQ(U32(list, at[0] + entry::kFileSize), 3u);
    uint32_t rawOffset = U32(list, at[1] + entry::kDataOffset);
    EXPECT_EQ(U32(list, at[1] + entry::kPackedSize), 4u);
    EXPECT_EQ(Slice(p.data, rawOffset, 4), Bytes({3, 1, 2, 3}));
    EXPECT_EQ(U32(list, at[1] + entry::kChecksum), ChecksumOfString("abc"));
    // Entries without data take no room in the data area.
    for (size_t i : {2, 3}) {
        EXPECT_EQ(U32(list, at[i] + entry::kPackedSize), 0u);
        EXPECT_EQ(U32(list, at[i] + entry::kDataOffset), rawOffset + 4);
    }
    EXPECT_EQ(U32(list, at[3] + entry::kChecksum), ChecksumOfString("beside"));
    EXPECT_EQ(U16(list, at[4] + entry::kState), entry::kStatePatch);
    EXPECT_EQ(U32(list, at[4] + entry::kBaseIndex), 7u);
    EXPECT_EQ(U16(list, at[4] + entry::kBaseSlot), 1);
    EXPECT_EQ(U32(list, at[4] + entry::kDataOffset), rawOffset + 4);
    EXPECT_EQ(r.entries[0][4].dataOffset + r.entries[0][4].packedSize, p.data.size());
}

TEST(WriterLists, EncodingAndScrambling) {
    LanguageSpec l;
    l.ini = {{1, "f.ini", "S", "K", "V"}, {0, "", "", "", ""}};
    l.registry = {{4, 0x05, "Software\\X", "", ":hex:01,02"}};
    l.textEdits = {{0xFFFFFFFF, 0x99, 0x18, "a.txt", "T", Bytes({'p', 0, 'q'})}};

    // Layout of the plain lists.
    Bytes ini = EncodeIniList(l.ini);
    Bytes wantIni = {2, 0, 1, 'f', '.', 'i', 'n', 'i', 0, 'S', 0, 'K', 0, 'V', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ini, wantIni);
    Bytes reg = EncodeRegistryList(l.registry);
    Bytes wantReg = {1, 0, 4, 0, 0, 0, 5};
    for (const char* s : {"Software\\X", "", ":hex:01,02"}) PutCString(wantReg, s);
    EXPECT_EQ(reg, wantReg);
    Bytes edit = EncodeTextEditList(l.textEdits);
    Bytes wantEdit = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0x99, 0, 0, 0, 0x18};
    PutCString(wantEdit, "a.txt");
    PutCString(wantEdit, "T");
    PutBytes(wantEdit, Bytes({'p', 0, 'q'}));
    EXPECT_EQ(edit, wantEdit);

    // Scrambling: byte i ^= (i + K) & 0xFF, over more than 256 bytes so the
    // key wraps; and it undoes itself.
    Bytes zeros(300, 0);
    Scramble(zeros, kRegistryListKey);
    EXPECT_EQ(zeros[0], 0x41);
    EXPECT_EQ(zeros[190], 0xFF);
    EXPECT_EQ(zeros[191], 0x00);
    EXPECT_EQ(zeros[299], (299 + 0x41) & 0xFF);
    Unscramble(zeros, kRegistryListKey);
    EXPECT_EQ(zeros, Bytes(300, 0));

    // In the package each list is stored scrambled with its own key.
    PackageSpec s;
    s.languages = {l};
    Parsed p = Parse(Write(s).setup);
    const struct { uint16_t type; uint8_t key; const Bytes* plain; } records[] = {
        {kIniListRecord, kIniListKey, &ini},
        {kRegistryListRecord, kRegistryListKey, &reg},
        {kTextEditListRecord, kTextEditListKey, &edit},
    };
    for (const auto& rec : records) {
        Bytes stored = OfType(p, rec.type).at(0)->payload;
        EXPECT_NE(stored, *rec.plain);
        Unscramble(stored, rec.key);
        EXPECT_EQ(stored, *rec.plain) << std::hex << rec.type;
    }
}

// Data volume k's data (after its u32 size).
Bytes VolumeData(const NamedBytes& v) {
    EXPECT_EQ(U32(v.bytes, 0) + 4u, v.bytes.size()) << v.name;
    return Bytes(v.bytes.begin() + 4, v.bytes.end());
}

TEST(WriterVolumes, SplitDataConcatenatesToTheWholeArea) {
    PackageSpec s = SampleSpec();
    s.languages[0].files.push_back(File("big.bin", Filler(5000, 9), 0));
    WriteResult whole = Write(s);
    ASSERT_GT(whole.dataArea.size(), 3000u);

    for (uint32_t max : {1000u, 1u << 20, (uint32_t)whole.dataArea.size()}) {
        SCOPED_TRACE(max);
        s.maxVolumeSize = max;
        WriteResult r = Write(s);
        Parsed p = Parse(r.setup);
        EXPECT_EQ(r.dataArea, whole.dataArea);
        EXPECT_LE(p.data.size(), max);
        Bytes joined = p.data;
        for (size_t k = 0; k < r.volumes.size(); ++k) {
            char name[8];
            snprintf(name, sizeof name, ".D%02d", (int)k + 1);
            EXPECT_EQ(r.volumes[k].name, name);
            Bytes d = VolumeData(r.volumes[k]);
            EXPECT_LE(d.size(), max);
            EXPECT_GT(d.size(), 0u);
            joined.insert(joined.end(), d.begin(), d.end());
        }
        EXPECT_EQ(joined, whole.dataArea);
        EXPECT_EQ(r.volumes.size(), (whole.dataArea.size() - 1) / max);
        // Entry records are unchanged by the split.
        EXPECT_EQ(OfType(p, kFileListRecord)[0]->payload,
                  OfType(Parse(whole.setup), kFileListRecord)[0]->payload);
    }

    // With 1000-byte volumes the 5000-byte file straddles several volumes.
    s.maxVolumeSize = 1000;
    WriteResult r = Write(s);
    const WrittenEntry& big = r.entries[0].back();
    EXPECT_LT(big.dataOffset / 1000, (big.dataOffset + big.packedSize - 1) / 1000);
}

TEST(WriterExternal, ExternalItemsGoToNumberedFiles) {
    PackageSpec s;
    s.config.downloadBase = "http://127.0.0.1/d/";
    s.languages.resize(2);
    s.languages[0].files = {File("a.txt", Text("in the package")),
                            File("b.dat", Filler(700, 1), entry::kExternalData),
                            File("c.txt", Text("also inside")),
                            File("d.dat", Filler(90, 2), entry::kExternalData)};
    s.languages[1].files = {File("e.dat", Text("second language"), entry::kExternalData)};
    WriteResult r = Write(s);
    Parsed p = Parse(r.setup);

    // Data area: only the inside items, back to back.
    EXPECT_EQ(r.entries[0][0].dataOffset, 0u);
    EXPECT_EQ(r.entries[0][2].dataOffset, r.entries[0][0].packedSize);
    EXPECT_EQ(p.data.size(), r.entries[0][0].packedSize + r.entries[0][2].packedSize);

    // External files: "%s%d.bin" of the logical offset; numbered after the
    // data area in entry order, so no two share a name.
    struct { size_t lang, index; } ext[] = {{0, 1}, {0, 3}, {1, 0}};
    ASSERT_EQ(r.externals.size(), 3u);
    uint32_t next = (uint32_t)p.data.size();
    for (size_t i = 0; i < 3; ++i) {
        const WrittenEntry& w = r.entries[ext[i].lang][ext[i].index];
        const FileSpec& f = s.languages[ext[i].lang].files[ext[i].index];
        EXPECT_EQ(w.dataOffset, next);
        next += w.packedSize;
        EXPECT_EQ(r.externals[i].name, std::to_string(w.dataOffset) + ".bin");
        EXPECT_EQ(r.externals[i].bytes.size(), w.packedSize);
        EXPECT_EQ(Unpack(r.externals[i].bytes, f.contents.size()), f.contents);
    }
    // The entry itself says the same as the returned placement.
    const Bytes list = OfType(p, kFileListRecord)[1]->payload;
    EXPECT_EQ(U32(list, 4 + entry::kDataOffset), r.entries[1][0].dataOffset);
    EXPECT_EQ(U32(list, 4 + entry::kPackedSize), r.entries[1][0].packedSize);
}

TEST(WriterFiles, WritesSetupVolumesAndExternalsNextToTheOutput) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "writer_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    PackageSpec s;
    s.languages.resize(1);
    s.languages[0].files = {File("a.bin", Filler(3000, 5)),
                            File("x.dat", Text("external"), entry::kExternalData)};
    s.maxVolumeSize = 1000;
    WriteResult r = Write(s);
    ASSERT_EQ(WritePackageFiles(r, (dir / "setup.exe").string()), kWriteOk);

    Bytes b;
    ASSERT_TRUE(ReadFileBytes((dir / "setup.exe").string(), &b));
    EXPECT_EQ(b, r.setup);
    ASSERT_FALSE(r.volumes.empty());
    for (const NamedBytes& v : r.volumes) {
        ASSERT_TRUE(ReadFileBytes((dir / ("setup" + v.name)).string(), &b)) << v.name;
        EXPECT_EQ(b, v.bytes);
    }
    ASSERT_EQ(r.externals.size(), 1u);
    ASSERT_TRUE(ReadFileBytes((dir / r.externals[0].name).string(), &b));
    EXPECT_EQ(b, r.externals[0].bytes);
    fs::remove_all(dir);

    EXPECT_EQ(WritePackageFiles(r, (dir / "missing" / "setup.exe").string()), kWriteFileFailed);
}

TEST(WriterFiles, VolumeNamesReplaceTheExtension) {
    const struct { const char* path; const char* name; } cases[] = {
        {"setup.exe", "setup.D01"},
        {"out/setup.exe", "out/setup.D01"},
        {"C:\\a.b\\setup", "C:\\a.b\\setup.D01"},
        {"dir.v2/setup", "dir.v2/setup.D01"},
        {"setup.tar.exe", "setup.tar.D01"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.path, ".D01"), c.name) << c.path;
}

TEST(WriterErrors, RejectsWhatTheFormatCannotHold) {
    auto base = [] {
        PackageSpec s;
        s.languages.resize(1);
        return s;
    };
    struct Case {
        const char* what;
        void (*change)(PackageSpec&);
        int code;
    } cases[] = {
        {"no language", [](PackageSpec& s) { s.languages.clear(); }, kWriteBadSpec},
        {"17 languages", [](PackageSpec& s) { s.languages.resize(17); }, kWriteBadSpec},
        {"15 pages", [](PackageSpec& s) { s.languages[0].pages.assign(15, 0); }, kWriteBadSpec},
        {"page 14", [](PackageSpec& s) { s.languages[0].pages = {0, 14}; }, kWriteBadSpec},
        {"NUL in group", [](PackageSpec& s) {
             s.languages[0].groups[7] = std::vector<std::string>{std::string("a\0b", 3)};
         }, kWriteBadSpec},
        {"NUL in name", [](PackageSpec& s) {
             s.languages[0].files.push_back(File(std::string("a\0b", 3), {}));
         }, kWriteBadSpec},
        {"NUL in registry data", [](PackageSpec& s) {
             s.languages[0].registry.push_back({1, 0, "K", "V", std::string("1\0", 2)});
         }, kWriteBadSpec},
        {"file method 3", [](PackageSpec& s) {
             s.languages[0].files.push_back(File("a", {}));
             s.languages[0].files[0].method = 3;
         }, kWriteBadSpec},
        {"record packing 5", [](PackageSpec& s) { s.packing.title = 5; }, kWriteBadSpec},
    };
    for (const Case& c : cases) {
        PackageSpec s = base();
        c.change(s);
        WriteResult r;
        EXPECT_EQ(WritePackage(s, MakeTestStub(), &r), c.code) << c.what;
        EXPECT_FALSE(r.message.empty()) << c.what;
        EXPECT_TRUE(r.setup.empty()) << c.what;
    }

    // Stubs: too small, or holding the signature where the scan would find it.
    WriteResult r;
    EXPECT_EQ(WritePackage(base(), Bytes(1019, 0), &r), kWriteBadStub);
    Bytes stub = MakeTestStub(2000);
    memcpy(&stub[1500], kSignature, sizeof kSignature);
    EXPECT_EQ(WritePackage(base(), stub, &r), kWriteBadStub);
    // A partial signature at the stub's end that the real one completes.
    stub = MakeTestStub(2000);
    memcpy(&stub[1996], kSignature, 4);
    EXPECT_EQ(WritePackage(base(), stub, &r), kWriteOk);
    // A signature before offset 1020 is not seen by the scan.
    stub = MakeTestStub(2000);
    memcpy(&stub[100], kSignature, sizeof kSignature);
    EXPECT_EQ(WritePackage(base(), stub, &r), kWriteOk);
    EXPECT_EQ(Parse(r.setup).signatureAt, 2000u);
}

TEST(WriterHelpers, FontsBitmapsAndUninstallerData) {
    LogFont f = MakeLogFont("A face name longer than thirty-one chars", -13, 700, 0);
    Bytes fb(f.begin(), f.end());
    EXPECT_EQ(U32(fb, 0), (uint32_t)-13);
    EXPECT_EQ(U32(fb, 16), 700u);
    EXPECT_EQ(fb[23], 0);
    EXPECT_EQ(StringAt(fb, 28), std::string("A face name longer than thirty-one chars").substr(0, 31));

    Bytes style = MakeTitleStyle(0x10, 0x20, 1, f);
    ASSERT_EQ(style.size(), 72u);
    EXPECT_EQ(U32(style, 8), 1u);
    EXPECT_EQ(Slice(style, 12, 60), fb);

    // 3 x 2 pixels, 24 bits: rows of 9 bytes padded to 12.
    Bytes bmp = MakeSolidBmpFile(3, 2, 0x00332211);
    ASSERT_EQ(bmp.size(), 14u + 40 + 24);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 10), 54u);
    Bytes dib;
    ASSERT_TRUE(DibFromBmpFile(bmp, &dib));
    EXPECT_EQ(dib, Slice(bmp, 14, bmp.size() - 14));
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(U32(dib, 4), 3u);
    EXPECT_EQ(U32(dib, 8), 2u);  // positive: bottom-up
    EXPECT_EQ(U16(dib, 14), 24);
    EXPECT_EQ(Slice(dib, 40, 3), Bytes({0x33, 0x22, 0x11}));  // blue, green, red
    EXPECT_FALSE(DibFromBmpFile(Bytes(60, 0), &dib));
    EXPECT_FALSE(DibFromBmpFile(Slice(bmp, 0, 50), &dib));

    // Uninstaller entry data: texts record, then {0x7F7F, 0, 0}.
    Bytes data = MakeUninstallerEntryData({"Remove", ""});
    EXPECT_EQ(U16(data, 0), kUninstallTexts);
    uint32_t size = U32(data, 4);
    Bytes payload = Slice(data, 8, size);
    EXPECT_EQ(payload, Bytes({1, 0, 2, 0, 6, 0, 'R', 'e', 'm', 'o', 'v', 'e', 0, 0}));
    EXPECT_EQ(Slice(data, 8 + size, data.size() - 8 - size), Bytes({0x7F, 0x7F, 0, 0, 0, 0, 0, 0}));

    // Uninstaller block: options record of 12 bytes, then the key list.
    Bytes block = MakeUninstallerBlock(2, {{0x80000001, "K"}});
    EXPECT_EQ(U16(block, 0), kLogOptions);
    EXPECT_EQ(U32(block, 4), 12u);
    EXPECT_EQ(U32(block, 8), 2u);
    EXPECT_EQ(U16(block, 20), kLogRegistryKeys);
    EXPECT_EQ(Slice(block, 28, U32(block, 24)),
              Bytes({1, 0, 0, 0, 0x01, 0, 0, 0x80, 1, 0, 'K'}));
    EXPECT_EQ(block.size(), 28u + 11);
    EXPECT_EQ(MakeUninstallerBlock(0, {}).size(), 20u);
}

// Options record: flags, then the offsets of the command and the document
// from the payload start (0 when absent) and their texts; then the key list
// and the extra deletion list, each only when it has something to say.
TEST(WriterHelpers, UninstallerBlockWithCommandDocumentKeysAndPatterns) {
    UninstallerBlockSpec contents;
    contents.flags = kUninstallWaitForCommand | kUninstallVisualStyles;
    contents.command = "cleanup.exe /all";
    contents.document = "#InstallDir#\\bye.html";
    contents.keys = {{0x80000001, "Software\\Acme"}};
    contents.extraPatterns = {"notes.ini", "#AppData#\\Acme\\*.*"};
    Bytes block;
    ASSERT_TRUE(MakeUninstallerBlock(contents, &block));
    ASSERT_EQ(U16(block, 0), kLogOptions);
    Bytes options = Slice(block, 8, U32(block, 4));
    EXPECT_EQ(U32(options, 0), 3u);
    EXPECT_EQ(U32(options, 4), 12u);
    EXPECT_EQ(StringAt(options, U32(options, 4)), contents.command);
    EXPECT_EQ(StringAt(options, U32(options, 8)), contents.document);
    EXPECT_EQ(options.size(), 12 + contents.command.size() + 1 + contents.document.size() + 1);
    size_t at = 8 + options.size();
    ASSERT_EQ(U16(block, at), kLogRegistryKeys);
    at += 8 + U32(block, at + 4);
    ASSERT_EQ(U16(block, at), kLogExtraDeletions);
    Bytes patterns = Slice(block, at + 8, U32(block, at + 4));
    Bytes want;
    for (const std::string& x : contents.extraPatterns) PutCString(want, x);
    EXPECT_EQ(patterns, want);
    EXPECT_EQ(at + 8 + patterns.size(), block.size());

    // Only the document: the command offset stays 0.
    UninstallerBlockSpec doc;
    doc.document = "a.html";
    ASSERT_TRUE(MakeUninstallerBlock(doc, &block));
    EXPECT_EQ(U32(block, 8 + 4), 0u);
    EXPECT_EQ(U32(block, 8 + 8), 12u);
    EXPECT_EQ(block.size(), 8 + 12 + 7u);

    // What the records cannot hold is refused, not cut.
    for (auto broken : {std::function<void(UninstallerBlockSpec&)>(
                            [](UninstallerBlockSpec& b) { b.command = std::string("a\0b", 3); }),
                        std::function<void(UninstallerBlockSpec&)>(
                            [](UninstallerBlockSpec& b) { b.extraPatterns = {""}; }),
                        std::function<void(UninstallerBlockSpec&)>([](UninstallerBlockSpec& b) {
                            b.keys = {{0x80000002, std::string(70000, 'k')}};
                        })}) {
        UninstallerBlockSpec b;
        broken(b);
        Bytes out = {1};
        EXPECT_FALSE(MakeUninstallerBlock(b, &out));
        EXPECT_EQ(out, Bytes{1});
    }
}

TEST(WriterLayouts, DefaultLayoutsFitTheirPanels) {
    for (int languages : {1, 16}) {
        ConfigSpec c;
        c.pageWidth = 500;
        c.pageHeight = 360;
        ApplyDefaultLayouts(&c, languages);
        EXPECT_FALSE(c.layouts[7] || c.layouts[8] || c.layouts[9] || c.layouts[11] || c.layouts[12]);

        auto ids = [](const std::vector<ControlEntry>& v) {
            std::vector<int> out;
            for (const ControlEntry& e : v) out.push_back(e.id);
            return out;
        };
        auto within = [](const std::vector<ControlEntry>& v, int w, int h) {
            for (const ControlEntry& e : v) {
                EXPECT_GE(e.left, 0) << e.id;
                EXPECT_GE(e.top, 0) << e.id;
                EXPECT_LT(e.left, e.right) << e.id;
                EXPECT_LT(e.top, e.bottom) << e.id;
                EXPECT_LE(e.right, w) << e.id;
                EXPECT_LE(e.bottom, h) << e.id;
                EXPECT_NE(e.kind, 0) << e.id;
            }
        };
        within(c.barControls, c.pageWidth, c.barHeight);
        EXPECT_EQ(ids(c.barControls), std::vector<int>({1045, 1, 2}));

        const struct { int page; std::vector<int> need; } pages[] = {
            {0, {1000, 1001}},
            {1, {1000, 1001}},
            {2, {1000, 1001, 1002, 1003}},
            {3, {1000, 1001, 1004, 1005, 1016, 1017, 1018, 1019}},
            {4, {1000, 1001}},
            {5, {1000, 1008, 1009, 1010, 1011}},
            {6, {1000, 1001, 1014, 1015}},
            {10, {1000, 1021, 1020 + languages}},
        };
        for (const auto& pg : pages) {
            SCOPED_TRACE(pg.page);
            ASSERT_TRUE(c.layouts[pg.page]);
            const PageLayout& l = *c.layouts[pg.page];
            int bw = c.pageWidth - l.sideWidth;
            int bh = c.pageHeight - c.barHeight - l.headerHeight;
            within(l.body, bw, bh);
            within(l.header, c.pageWidth - l.sideWidth, l.headerHeight);
            std::vector<int> have = ids(l.body);
            for (int id : pg.need)
                EXPECT_NE(std::find(have.begin(), have.end(), id), have.end()) << id;
            if (l.headerHeight) {
                EXPECT_EQ(ids(l.header), std::vector<int>({1046, 1047}));
            }
            EXPECT_EQ(EncodePageLayout(l).size(),
                      layout::kHeaderSize + 32 * (l.body.size() + l.header.size()));
        }
        std::vector<int> radios = ids(c.layouts[10]->body);
        EXPECT_EQ(radios.size(), 1u + languages);
    }
}

}  // namespace
