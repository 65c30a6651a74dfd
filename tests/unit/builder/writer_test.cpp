// Round trips of the package writer at the byte level: the container and
// its record order, the configuration and language records, and what the
// writer refuses. The reads here are deliberately small and independent of
// the package reader (writer_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "package/format.h"
#include "writer_fixture.h"

using namespace builder;
using namespace writerfixture;

namespace {

// The stub is copied unchanged to the start of the setup file, and the signature follows
// immediately after it.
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
    // Global records come first in a fixed order, with one background record per background. Each
    // language then adds its six records, and the fixed page record comes last.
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
    // The data area parsed from the file must equal the one the writer reports. With the sample's
    // settings the writer makes no volumes and no external files.
    EXPECT_EQ(p.data, r.dataArea);
    EXPECT_TRUE(r.volumes.empty());
    EXPECT_TRUE(r.externals.empty());

    // Global payloads as given.
    const PackageSpec desc = SampleSpec();
    // The title is stored as its text followed by a NUL.
    EXPECT_EQ(OfType(p, kTitleRecord)[0]->payload, Bytes({'D', 'e', 'm', 'o', 0}));
    EXPECT_EQ(OfType(p, kTitleStyleRecord)[0]->payload.size(), 72u);
    EXPECT_EQ(OfType(p, kUninstallerRecord)[0]->payload, desc.uninstaller);
    EXPECT_EQ(OfType(p, kBackgroundRecord)[1]->payload, desc.backgrounds[1].bitmap);
    // The screen-size list is a u32 count and then 8 bytes per size, width before height. The
    // second size therefore sits at 4 + 8 = 12 (width) and 16 (height).
    const Bytes& sizes = OfType(p, kScreenSizeListRecord)[0]->payload;
    ASSERT_EQ(sizes.size(), 4u + 2 * 8);
    EXPECT_EQ(U32(sizes, 0), 2u);
    EXPECT_EQ(U32(sizes, 12), 1920u);
    EXPECT_EQ(U32(sizes, 16), 1080u);
    const Bytes& fixed = OfType(p, kFixedPageRecord)[0]->payload;
    EXPECT_EQ(fixed, Bytes({3, 0, 1, 0}));

    // Picture list: count, offsets from the record start to each DIB.
    const Bytes& pics = OfType(p, kPictureListRecord)[0]->payload;
    // The picture list holds a count, then a u32 offset per picture measured from the start of the
    // payload.
    ASSERT_EQ(U32(pics, 0), 2u);
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(Slice(pics, U32(pics, 4 + 4 * n), desc.pictures[n].size()), desc.pictures[n]);
}

TEST(WriterContainer, OptionalRecordsAreLeftOutAndOutputIsDeterministic) {
    // A spec with one default language yields only the three records that are always required:
    // config, language and file list. Its file list has a count of 0 and the data area is empty.
    PackageSpec s;
    s.languages.resize(1);
    Parsed p = Parse(Write(s).setup);
    std::vector<uint16_t> types;
    for (const Record& rec : p.records) types.push_back(rec.type);
    EXPECT_EQ(types, std::vector<uint16_t>({kConfigRecord, kLanguageRecord, kFileListRecord}));
    EXPECT_EQ(U32(OfType(p, kFileListRecord)[0]->payload, 0), 0u);
    EXPECT_TRUE(p.data.empty());

    PackageSpec full = SampleSpec();
    // A volume limit of 700 bytes splits the data into volumes. Marking one file kExternalData
    // yields exactly one external. Two writes of the same spec must match byte for byte in every
    // output.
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
    // Each method is set for all seven global packing slots and all six per-language slots. The
    // decoded payloads are then compared, in order, with those of the unpacked reference write.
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
    // The spec varies three cases: requiredFile is present but empty, downloadBase is absent, and
    // layout 12 is present with no controls.
    s.config.flags = config::kBackgroundWindow | config::kRemoveEarlierInstall;
    s.config.requiredFile = "";  // present but empty
    s.config.downloadBase.reset();
    s.config.layouts[12] = PageLayout();  // a layout without controls
    const Bytes rec = OfType(Parse(Write(s).setup), kConfigRecord)[0]->payload;

    // 0x10002 is the two flags set above, ORed together.
    EXPECT_EQ(U32(rec, config::kFlags), 0x10002u);
    // Page size, kFlags2 and bar height are the values ApplyDefaultLayouts leaves in the sample's
    // config.
    EXPECT_EQ(U32(rec, config::kPageWidth), 490u);
    EXPECT_EQ(U32(rec, config::kPageHeight), 348u);
    EXPECT_EQ(U32(rec, config::kFlags2), config::kBarGroove);
    EXPECT_EQ(Slice(rec, config::kFont, 60), Bytes(s.config.font.begin(), s.config.font.end()));
    EXPECT_EQ(U32(rec, config::kBarHeight), 48u);
    EXPECT_EQ(U32(rec, config::kCondRoot), 0x80000002u);
    EXPECT_EQ(StringAt(rec, U32(rec, config::kCondSubkey)), "Software\\Demo");
    // A present but empty string gets a nonzero offset that points at a lone NUL. An absent one,
    // like downloadBase below, is stored as offset 0.
    ASSERT_NE(U32(rec, config::kRequiredFile), 0u);
    EXPECT_EQ(StringAt(rec, U32(rec, config::kRequiredFile)), "");
    EXPECT_EQ(U32(rec, config::kDownloadBase), 0u);
    EXPECT_EQ(Slice(rec, 0x74, 10), Bytes(10, 0));
    EXPECT_EQ(U32(rec, config::kLayoutSlot13), 0u);

    // Button bar entries: 32 bytes each at the stored offset.
    uint32_t barCount = U32(rec, config::kBarEntryCount);
    ASSERT_EQ(barCount, 3u);
    // The bar's controls are 32-byte entries starting at the stored offset, each byte-identical to
    // EncodeControlEntry's output.
    size_t bar = U32(rec, config::kBarEntries);
    for (uint32_t i = 0; i < barCount; ++i)
        EXPECT_EQ(Slice(rec, bar + 32 * i, 32), EncodeControlEntry(s.config.barControls[i]));

    // Layout table: page n's header and entries where the offsets say.
    for (int page = 0; page < kPageCount - 1; ++page) {
        SCOPED_TRACE(page);
        // Each slot of the layout table is a u32 offset into the record, and 0 for a page with no
        // layout.
        uint32_t offset = U32(rec, config::kLayoutTable + 4 * page);
        const auto& want = s.config.layouts[page];
        ASSERT_EQ(offset != 0, want.has_value());
        if (!want) continue;
        // Copying from the offset onward makes the offsets inside the layout relative to its own
        // start.
        Bytes l(rec.begin() + offset, rec.end());
        EXPECT_EQ(U32(l, 0x00), want->flags);
        EXPECT_EQ(U32(l, 0x04), want->bodyColor);
        EXPECT_EQ(U32(l, 0x10), (uint32_t)want->sideWidth);
        EXPECT_EQ(U32(l, 0x1C), (uint32_t)want->headerHeight);
        EXPECT_EQ(U32(l, 0x28), want->headerPicture);
        ASSERT_EQ(U16(l, layout::kBodyCount), want->body.size());
        ASSERT_EQ(U16(l, layout::kHeadCount), want->header.size());
        uint32_t body = U32(l, layout::kBodyEntries), head = U32(l, layout::kHeadEntries);
        // Body entries, when present, follow the layout header directly. Page 12's empty layout
        // has both counts at 0 and both entry offsets at 0.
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
    // The encoded entry is 32 bytes: kind and id as u16, then style, exStyle, options, left, top,
    // right and bottom as u32. A top of -2 is stored as 0xFFFFFFFE, while 0xFFFF stays 0xFFFF.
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
    // The two page options set above, ORed together.
    EXPECT_EQ(U32(rec, lang::kPageOptions), 0x20000020u);
    EXPECT_EQ(U32(rec, lang::kFolderRoot), 4u);
    // nullptr marks a field left unset, which must be stored as offset 0. Each present field, even
    // the empty languageName, points past kFixedSize into the string area.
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
    // The pages are stored in order, followed by a 0xFF end mark and then zeros up to
    // kPageSequenceSize.
    EXPECT_EQ(seq, Bytes({0, 2, 3, 4, 5, 6, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Groups: absent = 0; present = u16 count then the strings.
    for (int g = 0; g < kStringGroupCount; ++g) {
        SCOPED_TRACE(g);
        // Group 0 is present but empty, so it has a nonzero offset and a count of 0. The empty
        // string in group 7 takes up a single NUL byte.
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
    // Fourteen pages fill indices 0 to 13, and the end mark still lands at index 14 of the
    // sequence field.
    l.pages.assign(14, 1);
    Bytes seq = Slice(EncodeLanguageRecord(l), lang::kPageSequence, lang::kPageSequenceSize);
    EXPECT_EQ(seq[13], 1);
    EXPECT_EQ(seq[14], 0xFF);
}

TEST(WriterErrors, RejectsWhatTheFormatCannotHold) {
    // Each case starts from a one-language spec and makes one change. It must fail with its code,
    // a message and no setup bytes.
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
             // Strings are stored NUL-terminated, so a string with an embedded NUL could not be
             // read back as the bytes that were given.
             s.languages[0].groups[7] = std::vector<std::string>{std::string("a\0b", 3)};
         }, kWriteBadSpec},
        {"NUL in name", [](PackageSpec& s) {
             s.languages[0].files.push_back(File(std::string("a\0b", 3), {}));
         }, kWriteBadSpec},
        {"NUL in registry data", [](PackageSpec& s) {
             s.languages[0].registry.push_back({1, 0, "K", "V", std::string("1\0", 2)});
         }, kWriteBadSpec},
        {"file method 4", [](PackageSpec& s) {
             s.languages[0].files.push_back(File("a", {}));
             // The method is set one value past kMethodLzma.
             s.languages[0].files[0].method = kMethodLzma + 1;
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
    // A stub of 1019 zero bytes is rejected.
    EXPECT_EQ(WritePackage(base(), Bytes(1019, 0), &r), kWriteBadStub);
    Bytes stub = MakeTestStub(2000);
    // A full signature at 1500 would be found by the scan before the real one at 2000.
    memcpy(&stub[1500], kSignature, sizeof kSignature);
    EXPECT_EQ(WritePackage(base(), stub, &r), kWriteBadStub);
    // A partial signature at the stub's end that the real one completes.
    stub = MakeTestStub(2000);
    // The first four signature bytes sit at 1996 to 1999, directly before the real signature at
    // 2000, and the writer still accepts the stub.
    memcpy(&stub[1996], kSignature, 4);
    EXPECT_EQ(WritePackage(base(), stub, &r), kWriteOk);
    // A signature before offset 1020 is not seen by the scan.
    stub = MakeTestStub(2000);
    memcpy(&stub[100], kSignature, sizeof kSignature);
    EXPECT_EQ(WritePackage(base(), stub, &r), kWriteOk);
    // The planted signature at 100 lies before the scan's start, so Parse finds the real one right
    // after the 2000-byte stub.
    EXPECT_EQ(Parse(r.setup).signatureAt, 2000u);
}

}  // namespace
