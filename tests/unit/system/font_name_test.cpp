// Reading a font's full name from small TrueType files composed here.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "system/font_name.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Big-endian, as TrueType stores numbers: 0x1234 is pushed as 0x12 then 0x34.
void PutU16(Bytes& b, uint16_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
// High half first, so 0x00010000 becomes 00 01 00 00.
void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, (uint16_t)(v >> 16));
    PutU16(b, (uint16_t)v);
}

// Platform and name IDs follow TrueType: platform 1 is Macintosh and 3 is Windows; name 1 is the
// family, 2 the style, 4 the full name.
struct NameRecord {
    uint16_t platform, nameId;
    std::string text;  // Windows records: each byte becomes one UTF-16 unit
    // Windows language ID of the record; the cases use 0x0409 (US English) to test the preference
    // for English.
    uint16_t language = 0;
};

// A "name" table with the records in the given order; Windows-platform
// text is stored as UTF-16 big-endian (Unicode BMP encoding).
Bytes NameTable(const std::vector<NameRecord>& records) {
    Bytes t, strings;
    // Format 0 of the name table: no language-tag records.
    PutU16(t, 0);
    PutU16(t, (uint16_t)records.size());
    // String storage begins after the 6-byte header and 12 bytes per record; two records put it at
    // 30.
    PutU16(t, (uint16_t)(6 + 12 * records.size()));
    for (const NameRecord& r : records) {
        Bytes text;
        for (char c : r.text) {
            // A zero high byte before each character, so 0xE9 becomes the unit 0x00E9, which the
            // reader must reject as non-ASCII.
            if (r.platform == 3) text.push_back(0);
            text.push_back((uint8_t)c);
        }
        PutU16(t, r.platform);
        // Encoding 1 (Unicode BMP) for Windows records, 0 for the others.
        PutU16(t, r.platform == 3 ? 1 : 0);
        PutU16(t, r.language);
        PutU16(t, r.nameId);
        PutU16(t, (uint16_t)text.size());
        // Offsets count from the start of string storage, in record order.
        PutU16(t, (uint16_t)strings.size());
        strings.insert(strings.end(), text.begin(), text.end());
    }
    t.insert(t.end(), strings.begin(), strings.end());
    return t;
}

// A font file: the offset table, one record per table, the tables' data.
Bytes Font(const std::vector<std::pair<std::string, Bytes>>& tables) {
    Bytes f;
    // TrueType sfnt version; searchRange, entrySelector and rangeShift below stay zero, so the
    // reader must not depend on them.
    PutU32(f, 0x00010000);
    PutU16(f, (uint16_t)tables.size());
    PutU16(f, 0);
    PutU16(f, 0);
    PutU16(f, 0);
    // Table data starts after the 12-byte offset table and one 16-byte record per table: 44 for
    // two tables. Tables follow each other unpadded.
    uint32_t offset = (uint32_t)(12 + 16 * tables.size());
    for (const auto& t : tables) {
        // Tag is the first four characters of the name; "pad " keeps its space.
        f.insert(f.end(), t.first.begin(), t.first.begin() + 4);
        // Checksum left zero.
        PutU32(f, 0);
        PutU32(f, offset);
        PutU32(f, (uint32_t)t.second.size());
        offset += (uint32_t)t.second.size();
    }
    for (const auto& t : tables) f.insert(f.end(), t.second.begin(), t.second.end());
    return f;
}

std::string NameOf(const Bytes& font) {
    char name[kFontNameSize];
    // Filling with 'x' means a name the reader never terminated would not come back looking empty.
    memset(name, 'x', sizeof name);
    ReadFontNameFromBytes(font.data(), font.size(), name);
    return name;
}

// Cases fix the choice order. A Mac full name wins over any Windows one, and the last Mac full
// name wins. Without a Mac full name, a Windows full name is taken, English first, otherwise the
// first one. Non-ASCII Windows text yields nothing. Without any full name, the family alone is
// used, or family plus style unless the style is Regular, and a style alone gives nothing. The
// long case shows 600 characters cut to 519.
TEST(FontName, FullNameRecords) {
    struct Case {
        const char* what;
        std::vector<NameRecord> records;
        std::string expected;
    } cases[] = {
        {"mac full name", {{3, 4, "W"}, {1, 1, "Family"}, {1, 4, "Demo Sans"}}, "Demo Sans"},
        {"last one wins", {{1, 4, "First"}, {1, 4, "Second"}, {3, 4, "Win"}}, "Second"},
        {"windows only", {{3, 4, "Demo"}, {0, 4, "Unicode"}}, "Demo"},
        {"mac before windows wins", {{1, 4, "Mac"}, {3, 4, "Win"}}, "Mac"},
        {"mac after windows wins", {{3, 4, "Win"}, {1, 4, "Mac"}}, "Mac"},
        {"english windows name first", {{3, 4, "Andere", 0x0407}, {3, 4, "Other", 0x0409}}, "Other"},
        {"first of other languages", {{3, 4, "Eins", 0x0407}, {3, 4, "Zwei", 0x040C}}, "Eins"},
        {"windows name not ascii", {{3, 4, "Caf\xE9"}}, ""},
        {"windows family only", {{3, 1, "Demo"}}, "Demo"},
        {"style without family", {{1, 2, "Bold"}, {3, 2, "Bold"}}, ""},
        {"mac family only", {{1, 1, "Demo"}}, "Demo"},
        {"family and style", {{1, 1, "Demo"}, {1, 2, "Bold"}}, "Demo Bold"},
        {"family and regular style", {{3, 1, "Demo"}, {3, 2, "Regular"}}, "Demo"},
        {"windows full before family", {{1, 1, "Fam"}, {3, 4, "Full"}}, "Full"},
        {"empty record", {{1, 4, ""}}, ""},
        {"no records", {}, ""},
        {"long name cut", {{1, 4, std::string(600, 'n')}}, std::string(519, 'n')},
    };
    for (const Case& c : cases) {
        // A 54-byte zeroed head table sits before the name table, so the name table is found as
        // the second record.
        Bytes font = Font({{"head", Bytes(54, 0)}, {"name", NameTable(c.records)}});
        EXPECT_EQ(c.expected, NameOf(font)) << c.what;
    }
}

// The name table is found with 39 tables before it but not with 40, so the directory search looks
// at no more than 40 records.
TEST(FontName, DirectoryIsSearchedForAtMost40Tables) {
    for (size_t before : {0u, 39u, 40u}) {
        std::vector<std::pair<std::string, Bytes>> tables(before, {"pad ", Bytes(4, 0)});
        tables.push_back({"name", NameTable({{1, 4, "Demo"}})});
        EXPECT_EQ(before < 40 ? "Demo" : "", NameOf(Font(tables))) << before << " tables before";
    }
    // A font with no name table gives an empty name.
    Bytes noName = Font({{"head", Bytes(54, 0)}});
    EXPECT_EQ("", NameOf(noName));
}

TEST(FontName, DamagedFontGivesEmptyNameNeverPartOfIt) {
    Bytes font = Font({{"head", Bytes(54, 0)}, {"name", NameTable({{3, 1, "x"}, {1, 4, "Demo Sans"}})}});
    // Every prefix of the file is tried, and each must give either nothing or the whole name; a
    // name cut partway by truncation must never appear.
    for (size_t cut = 0; cut < font.size(); ++cut) {
        Bytes part(font.begin(), font.begin() + cut);
        std::string name = NameOf(part);
        EXPECT_TRUE(name.empty() || name == "Demo Sans") << "cut at " << cut;
    }
    // Single damaged fields, each pointing outside the file or past its data.
    size_t nameRecord = 12 + 16;                 // the "name" table's directory record
    // Data of the name table: 12-byte offset table, two directory records, then the 54-byte head
    // table, so it starts at byte 98.
    size_t nameTable = 12 + 2 * 16 + 54;
    // Skips the name table's 6-byte header and the first 12-byte record (the Windows family "x").
    size_t macRecord = nameTable + 6 + 12;       // the second name record
    // Each damage overwrites one field. In a directory record, +8 is the table offset. In the name
    // table, +2 is the record count and +4 the storage offset. In a name record, +8 is the string
    // length and +10 its offset.
    struct Damage {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"no tables in the directory", 4, {0, 0}},
        {"name table far outside", nameRecord + 8, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"name table at the last offset", nameRecord + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"string storage outside", nameTable + 4, {0xFF, 0xFF}},
        {"huge record count", nameTable + 2, {0xFF, 0xFF}},
        {"string runs past the end", macRecord + 8, {0x7F, 0xFF}},
        {"string starts past the end", macRecord + 10, {0xFF, 0x00}},
    };
    for (const Damage& d : damages) {
        Bytes bad = font;
        for (size_t i = 0; i < d.bytes.size(); ++i) bad[d.at + i] = d.bytes[i];
        EXPECT_EQ("", NameOf(bad)) << d.what;
    }
}

// Reads the same kind of font through a temporary file, then again after it is deleted.
TEST(FontName, ReadsFontFiles) {
    char path[] = "/tmp/setupkit-font-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    Bytes font = Font({{"head", Bytes(54, 0)}, {"name", NameTable({{1, 4, "Demo Sans"}})}});
    ASSERT_EQ((ssize_t)font.size(), write(fd, font.data(), font.size()));
    close(fd);
    // "stale" shows that a failed read still clears the buffer: once the file is gone, the name
    // must become empty.
    char name[kFontNameSize] = "stale";
    ReadFontName(path, name);
    EXPECT_STREQ("Demo Sans", name);
    unlink(path);
    ReadFontName(path, name);
    EXPECT_STREQ("", name);
}

}  // namespace
