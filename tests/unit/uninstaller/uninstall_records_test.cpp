// Reading the uninstaller file's record stream: sections in file order,
// headers that are skipped, options, damaged streams; and where the stream
// starts behind the program image.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "builder/records.h"
#include "uninstaller/uninstall_records.h"
#include "stream_fixture.h"

using namespace streamfixture;

namespace {

// Each read fills the global gRecords; TearDown resets it so that one test's sections cannot show
// up in the next.
class Records : public ::testing::Test {
  protected:
    void TearDown() override { ResetUninstallRecords(); }
    RecordsResult Read(const Bytes& s) {
        // The stream is kept in the fixture, so its bytes outlive Read and stay in place while the
        // accessors are called.
        stream_ = s;
        return ReadUninstallRecords(stream_.data(), stream_.size());
    }
    std::string Text(int i) {
        char out[256];
        // The tests expect an empty text for an index with no entry, such as 16.
        RecordText(i, out, sizeof out);
        return out;
    }
    std::string FileAt(uint32_t i) {
        FileRecord r;
        if (!GetFileRecord(i, &r)) return "<none>";
        return std::string(r.folder) + "|" + r.name + "|" + std::to_string(r.flags);
    }
    Bytes stream_;
};

// An associations record (0x5382): type name and extension per entry.
void AddAssociations(Bytes& s, const std::vector<std::pair<std::string, std::string>>& list) {
    // Written as a 32-bit count, then for each entry the type name and the extension, each with a
    // 16-bit length and no terminator.
    Bytes p;
    builder::PutU32(p, (uint32_t)list.size());
    for (const auto& a : list)
        for (const std::string* text : {&a.first, &a.second}) {
            builder::PutU16(p, (uint16_t)text->size());
            p.insert(p.end(), text->begin(), text->end());
        }
    builder::AppendRecord(s, kLogAssociations, p);
}

// Mixes every kind of record, with a second file, keys and options record, an empty section and
// record types outside those checked, closed by the end record.
Bytes FullStream() {
    Bytes s;
    AddTexts(s, StandardTexts());
    AddFiles(s, {{".", "a.txt", 0}, {"C:\\Shared", "x.dll", 0x05}});
    builder::AppendRawRecord(s, kLogFileSection, 0, 0, {});  // size 0: not read
    AddShortcuts(s, {{1, "C:\\Menu\\Maker\\Product", "", "Product.lnk"}});
    AddOptions(s, 0x1, "first.exe", "");
    // Neither this record nor the 0x4444 one changes any count checked below.
    builder::AppendRecord(s, 0x1238, Bytes{1, 2, 3});
    builder::AppendRecord(s, 0x4444, Bytes{0xFF, 0xFF, 0xFF, 0xFF});  // unknown type
    AddKeys(s, {{0x80000002u, "Software\\Maker\\Product"}});
    AddFiles(s, {{".\\data", "b.txt", 0x08}});  // a second install, appended
    AddPatterns(s, {"*.log", "", "#TempDir#\\maker\\*.tmp"});
    AddKeys(s, {{0x80000001u, "Software\\Maker\\\\Last"}});
    AddOptions(s, 0x2, "\"#InstallDir#\\cleanup.exe\" /quiet", "https://example.invalid/bye");
    AddAssociations(s, {{"Maker.Product.Document", ".mpd"}, {"Maker.Product.Template", ".mpt"}});
    builder::AppendRecord(s, kLogScope, Bytes{1, 0, 0, 0});
    AddEnd(s);
    return s;
}

TEST_F(Records, SectionsAccumulateInFileOrder) {
    ASSERT_EQ(Read(FullStream()), kRecordsOk);
    EXPECT_EQ(Text(kTextCaption), "Uninstall");
    EXPECT_EQ(Text(kTextInUse), "Some files are in use.");
    EXPECT_EQ(Text(16), "");

    // Two file sections add up, 2 entries plus 1, in file order.
    ASSERT_EQ(gRecords.fileCount, 3u);
    EXPECT_EQ(FileAt(0), ".|a.txt|0");
    EXPECT_EQ(FileAt(1), "C:\\Shared|x.dll|5");
    EXPECT_EQ(FileAt(2), ".\\data|b.txt|8");
    EXPECT_EQ(FileAt(3), "<none>");

    ASSERT_EQ(gRecords.shortcutCount, 1u);
    ShortcutRecord l;
    ASSERT_TRUE(GetShortcutRecord(0, &l));
    EXPECT_EQ(l.depth, 1);
    EXPECT_STREQ(l.folder, "C:\\Menu\\Maker\\Product");
    EXPECT_STREQ(l.actual, "");
    EXPECT_STREQ(l.link, "Product.lnk");

    ASSERT_EQ(gRecords.keyCount, 2u);
    uint32_t root = 0;
    char path[260];
    // Index 1 is the key from the second keys record, again in file order.
    ASSERT_TRUE(GetKeyRecord(1, &root, path, sizeof path));
    EXPECT_EQ(root, 0x80000001u);
    EXPECT_STREQ(path, "Software\\Maker\\\\Last");

    ASSERT_EQ(gRecords.patternCount, 2u);  // the empty pattern is left out
    EXPECT_STREQ(PatternAt(0), "*.log");
    EXPECT_STREQ(PatternAt(1), "#TempDir#\\maker\\*.tmp");

    // The last options record wins.
    EXPECT_EQ(gRecords.optionFlags, 0x2u);
    EXPECT_STREQ(RecordCommand(), "\"#InstallDir#\\cleanup.exe\" /quiet");
    EXPECT_STREQ(RecordDocument(), "https://example.invalid/bye");

    ASSERT_EQ(gRecords.associationCount, 2u);
    char type[260], extension[260];
    ASSERT_TRUE(GetAssociationRecord(1, type, extension));
    EXPECT_STREQ(type, "Maker.Product.Template");
    EXPECT_STREQ(extension, ".mpt");
    EXPECT_FALSE(GetAssociationRecord(2, type, extension));
    // The scope record's payload is expected to read as scope::kLogPerUser.
    EXPECT_EQ(gRecords.scopeFlags, scope::kLogPerUser);
}

TEST_F(Records, EmptyStreamPartsAreFine) {
    Bytes s;
    AddFiles(s, {});
    AddOptions(s, 0);
    AddEnd(s);
    builder::AppendRecord(s, kLogFileSection, Bytes{0xFF});  // after the end: never read
    ASSERT_EQ(Read(s), kRecordsOk);
    EXPECT_EQ(gRecords.fileCount, 0u);
    // With no texts the options record leaves both offsets at 0, so both accessors return null
    // rather than an empty string.
    EXPECT_EQ(RecordCommand(), nullptr);
    EXPECT_EQ(RecordDocument(), nullptr);
    // No texts record was read, so even the caption is empty.
    EXPECT_EQ(Text(kTextCaption), "");
}

// Wraps one record between the standard texts and an end record, so only that record can make the
// read fail.
Bytes WithPayload(uint16_t type, const Bytes& payload) {
    Bytes s;
    AddTexts(s, StandardTexts());
    builder::AppendRecord(s, type, payload);
    AddEnd(s);
    return s;
}

// Packs each value with builder::PutU32 in the order given.
Bytes U32s(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values) builder::PutU32(b, v);
    return b;
}

// A 64-bit product's log says so; a log without the record (any older one)
// is a 32-bit product's.
TEST_F(Records, TheTargetRecordTellsAProductOfTheSixtyFourBitView) {
    // The word after kLogTarget64 is extra payload; only the first word becomes targetFlags.
    ASSERT_EQ(Read(WithPayload(kLogTarget, U32s({kLogTarget64, 0x12345678u}))), kRecordsOk);
    EXPECT_EQ(gRecords.targetFlags, kLogTarget64);
    // Reading a stream without the record right after the first read shows that each read starts
    // again from zero target flags.
    ASSERT_EQ(Read(FullStream()), kRecordsOk);
    EXPECT_EQ(gRecords.targetFlags, 0u);
}

TEST_F(Records, DamagedStreamsAreReadErrors) {
    Bytes noEnd;
    AddTexts(noEnd, StandardTexts());
    AddFiles(noEnd, {{".", "a.txt", 0}});
    Bytes overrun;
    AddTexts(overrun, StandardTexts());
    // The record declares 1000 bytes but only four follow.
    builder::AppendRawRecord(overrun, kLogFileSection, 0, 1000, U32s({0}));
    // The command offset 12 points at the 'x' just after the three words, and no zero byte follows
    // it.
    Bytes unterminatedCommand = U32s({0, 12, 0});
    unterminatedCommand.push_back('x');
    Bytes fileStringOverrun = U32s({1});
    builder::PutU16(fileStringOverrun, 50);  // folder of 50 bytes, 2 there
    builder::PutU16(fileStringOverrun, 0);
    Bytes shortcutShort = U32s({1});
    builder::PutU8(shortcutShort, 0);
    builder::PutU16(shortcutShort, 0);
    Bytes keyShort = U32s({1, 0x80000002u});
    // Count 1 and a root, then a path length of 9 with no path bytes after it.
    builder::PutU16(keyShort, 9);
    Bytes textsOverrun;
    // The leading 1, a count of 2 and a first string claiming 40 bytes with none present.
    builder::PutU16(textsOverrun, 1);
    builder::PutU16(textsOverrun, 2);
    builder::PutU16(textsOverrun, 40);
    // In the document row the offset 12 equals the 12-byte payload size, so an offset just past
    // the end counts as outside.
    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"no end record", noEnd},
        {"record overrunning the file", overrun},
        {"file count that does not fit", WithPayload(kLogFileSection, U32s({1000000, 0}))},
        {"huge file count", WithPayload(kLogFileSection, U32s({0xFFFFFFFFu}))},
        {"file string overrunning the section", WithPayload(kLogFileSection, fileStringOverrun)},
        {"shortcut record cut short", WithPayload(kLogShortcutSection, shortcutShort)},
        {"key path overrunning", WithPayload(kLogRegistryKeys, keyShort)},
        {"key count that does not fit", WithPayload(kLogRegistryKeys, U32s({3, 0x80000002u, 0}))},
        {"options shorter than 12 bytes", WithPayload(kLogOptions, U32s({1, 0}))},
        {"command offset outside", WithPayload(kLogOptions, U32s({0, 400, 0}))},
        {"document offset outside", WithPayload(kLogOptions, U32s({0, 0, 12}))},
        {"command without terminator", WithPayload(kLogOptions, unterminatedCommand)},
        {"pattern without terminator", WithPayload(0x1239, Bytes{'a', 0, 'b'})},
        {"text overrunning", WithPayload(kUninstallTexts, textsOverrun)},
        {"section count cut", WithPayload(kLogFileSection, Bytes{1, 0})},
        {"association without its extension", WithPayload(kLogAssociations, Bytes{1, 0, 0, 0, 1, 0, 'T', 5, 0})},
        {"association count that does not fit",
         WithPayload(kLogAssociations, U32s({2, 0}))},
        {"target flags cut", WithPayload(kLogTarget, Bytes{1, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.stream), kRecordsDamaged);
        // After a damaged read every section count is zero and there is no command, even when the
        // records before the damage were whole.
        EXPECT_EQ(gRecords.fileCount + gRecords.shortcutCount + gRecords.keyCount, 0u);
        EXPECT_EQ(gRecords.patternCount + gRecords.associationCount, 0u);
        EXPECT_EQ(RecordCommand(), nullptr);
    }
}

TEST_F(Records, EveryTruncationIsAReadErrorAndKeepsTheTextsReadSoFar) {
    Bytes full = FullStream();
    Bytes textsOnly;
    AddTexts(textsOnly, StandardTexts());
    // Every prefix, from zero bytes up to one byte short, lacks the end record or cuts a record,
    // so each must read as damaged.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Read(Bytes(full.begin(), full.begin() + n)), kRecordsDamaged);
        EXPECT_EQ(gRecords.fileCount, 0u);
        // FullStream opens with the same texts record, so once a prefix holds all of it the texts
        // stay readable despite the damage.
        if (n >= textsOnly.size()) {
            EXPECT_EQ(Text(kTextCannotRead), StandardTexts()[8]);
        }
    }
}

TEST_F(Records, PathsThatDoNotFitAreSkippedNotCut) {
    Bytes s;
    // A 300-character folder and a 260-character name do not fit the record buffers.
    AddFiles(s, {{std::string(300, 'a'), "x", 0}, {"C:\\ok", std::string(260, 'n'), 0}});
    AddEnd(s);
    ASSERT_EQ(Read(s), kRecordsOk);
    // Both entries are still counted, but each lookup fails rather than returning a cut path.
    ASSERT_EQ(gRecords.fileCount, 2u);
    FileRecord r;
    EXPECT_FALSE(GetFileRecord(0, &r));
    EXPECT_FALSE(GetFileRecord(1, &r));
}

// --- Start of the stream ---

// A PE32 header with the given sections (PointerToRawData, SizeOfRawData)
// and security directory, in a file of fileSize bytes.
Bytes PeImage(std::vector<std::pair<uint32_t, uint32_t>> sections, uint32_t fileSize,
              uint32_t certAt = 0, uint32_t certSize = 0, uint16_t optionalSize = 224) {
    // 0x20000 zero bytes hold the headers even with a large optional header size; the later resize
    // to fileSize may cut them off.
    Bytes f(0x20000, 0);  // headers are written in full, then cut to fileSize
    f[0] = 'M';
    f[1] = 'Z';
    const uint32_t pe = 0x80;
    // Offset 0x3C holds the offset of the PE signature, placed here at 0x80.
    builder::SetU32(f, 0x3C, pe);
    memcpy(&f[pe], "PE\0\0", 4);
    // After the 4-byte signature the file header holds the section count at +2 and the optional
    // header size at +16, hence pe + 6 and pe + 20.
    builder::SetU16(f, pe + 6, (uint16_t)sections.size());
    builder::SetU16(f, pe + 20, optionalSize);
    uint32_t opt = pe + 24;
    // 0x10B marks a PE32 optional header; its 16 data directories start at opt + 96, and the
    // security directory, the fifth, gets its offset and size at 96 + 32 and 96 + 36.
    builder::SetU16(f, opt, 0x10B);
    builder::SetU32(f, opt + 92, 16);
    builder::SetU32(f, opt + 96 + 32, certAt);
    builder::SetU32(f, opt + 96 + 36, certSize);
    uint32_t table = opt + optionalSize;
    for (size_t i = 0; i < sections.size(); ++i) {
        // Each section header is 40 bytes, with SizeOfRawData at +16 and PointerToRawData at +20.
        builder::SetU32(f, table + 40 * i + 20, sections[i].first);
        builder::SetU32(f, table + 40 * i + 16, sections[i].second);
    }
    f.resize(fileSize);
    return f;
}

TEST(ImageEnd, FromTheHeadersOfTheImage) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t end;
    } cases[] = {
        {"largest section end", PeImage({{0x400, 0x1000}, {0x1400, 0x200}, {0x1600, 0}}, 0x3000), 0x1600},
        {"sections out of order", PeImage({{0x2400, 0x200}, {0x400, 0x2000}}, 0x3000), 0x2600},
        {"certificate table after the sections", PeImage({{0x400, 0x200}}, 0x3000, 0x600, 0x100), 0x700},
        {"section past the file", PeImage({{0x400, 0x4000}}, 0x3000), 0},
        {"certificate past the file", PeImage({{0x400, 0x200}}, 0x3000, 0x2F00, 0x200), 0},
        {"overflowing section end", PeImage({{0xFFFFFF00u, 0x200}}, 0x3000), 0},
        {"no sections", PeImage({}, 0x3000), 0},
        {"section table past the file", PeImage({{0x400, 0x100}}, 0x200, 0, 0, 0xFF00), 0},
        {"too small for a DOS header", Bytes(0x20, 'M'), 0},
    };
    // The expected end is the largest end of section data or certificate table: 0x400 + 0x1000 =
    // 0x1400 and 0x1400 + 0x200 = 0x1600 give 0x1600, and 0x600 + 0x100 = 0x700 for the
    // certificate. An end past the file, a sum that wraps, no sections or headers that cannot be
    // read give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImageEnd(c.file.data(), c.file.size()), c.end);
    }
    Bytes noMz = PeImage({{0x400, 0x200}}, 0x1000);
    noMz[0] = 'X';
    EXPECT_EQ(ImageEnd(noMz.data(), noMz.size()), 0u);
    Bytes farHeader = PeImage({{0x400, 0x200}}, 0x1000);
    // A signature offset of 0xFFFFFFF0 lies far beyond the 0x1000-byte file, and adding header
    // sizes to it would wrap, so the result must be 0.
    builder::SetU32(farHeader, 0x3C, 0xFFFFFFF0u);
    EXPECT_EQ(ImageEnd(farHeader.data(), farHeader.size()), 0u);
    // A null image of size 0 also gives 0.
    EXPECT_EQ(ImageEnd(nullptr, 0), 0u);
}

}  // namespace
