// Folder specifications of shortcuts and the shortcut section of the
// uninstall log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../common/code_page_932.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "system/shortcut_paths.h"

namespace {

// Marker names between # are case-blind, and only a marker that starts the text is recognised. A
// plain relative path is placed under kPlacePrograms with depth 1. Start Menu with a subpath has
// depth 1, while Desktop with a subpath has depth 0.
TEST(ShortcutPaths, FolderSpecificationsAndTheirDepth) {
    const struct { const char* where; ShortcutPlace place; const char* sub; int depth; } cases[] = {
        {"#Start Menu#", kPlaceStartMenu, "", 0},
        {"#start menu#\\X\\Y", kPlaceStartMenu, "X\\Y", 1},
        {"#Startup#", kPlaceStartup, "", 0},
        {"#QUICKLAUNCH#", kPlaceQuickLaunch, "", 0},
        {"#Desktop#\\Tools", kPlaceDesktop, "Tools", 0},
        {"Acme\\Notes", kPlacePrograms, "Acme\\Notes", 1},
        {"#Startup#\\Sub", kPlacePrograms, "#Startup#\\Sub", 1},  // only the whole text is the Startup folder
    };
    for (const auto& c : cases) {
        ShortcutFolder f = ReadShortcutFolder(c.where);
        EXPECT_EQ(f.place, c.place) << c.where;
        EXPECT_STREQ(f.subPath, c.sub) << c.where;
        EXPECT_EQ(f.depth, c.depth) << c.where;
    }
}

// An empty piece between two semicolons is kept, a trailing semicolon adds none, and an empty list
// yields nothing.
TEST(ShortcutPaths, FolderListsSplitAtSemicolons) {
    const struct { const char* list; std::vector<std::string> specs; } cases[] = {
        {"A;B", {"A", "B"}},
        {"A;", {"A"}},
        {"", {}},
        {"A;;B", {"A", "", "B"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        const char* p = c.list;
        char where[260];
        while (NextShortcutFolder(&p, where, sizeof where)) got.push_back(where);
        EXPECT_EQ(got, c.specs) << c.list;
    }
}

// A folder comes back only when the flag is true, the saved path differs from the intended one
// beyond letter case, and the saved name is the link's own name after a backslash; otherwise the
// output is empty.
TEST(ShortcutPaths, ActualFolderOnlyWhenTheShellMovedTheLink) {
    char out[260];
    ActualFolder("C:\\M\\a.lnk", "C:\\Other\\a.lnk", "a.lnk", true, out);
    EXPECT_STREQ(out, "C:\\Other");
    ActualFolder("C:\\M\\a.lnk", "c:\\m\\A.LNK", "a.lnk", true, out);
    EXPECT_STREQ(out, "");
    ActualFolder("C:\\M\\a.lnk", "C:\\Other\\a.lnk", "a.lnk", false, out);  // before version 6
    EXPECT_STREQ(out, "");
    ActualFolder("C:\\M\\a.lnk", "C:\\Other\\b.lnk", "a.lnk", true, out);
    EXPECT_STREQ(out, "");
}

// Code page 932: the second byte of SO and HYO is 0x5C, never a separator.
TEST(ShortcutPaths, DoubleByteNames) {
    // Switches the test's character handling to code page 932 while the object lives, so the trail
    // bytes in SO and HYO are not read as separators.
    CodePage932 japanese;
    // Depth matches the single-byte "#start menu#\X\Y" case, and SO HYO alone stays at depth 0, so
    // the 0x5C trail byte is not counted as a separator.
    EXPECT_EQ(ReadShortcutFolder("#Start Menu#\\" SO "\\" HYO).depth, 1);
    EXPECT_EQ(ReadShortcutFolder(SO HYO).depth, 0);
    char out[260];
    // The folder ends before the real backslash, not at the trail byte inside HYO.
    ActualFolder("C:\\M\\" SO ".lnk", "C:\\" HYO "\\" SO ".lnk", SO ".lnk", true, out);
    EXPECT_STREQ(out, "C:\\" HYO);
    // The saved name only ends like the link's: no backslash before it.
    ActualFolder("C:\\M\\a.lnk", "C:\\Other\\" SO "a.lnk", "a.lnk", true, out);
    EXPECT_STREQ(out, "");
}

// Writes "LOG", opens the section twice, writes two records and closes it, then compares the whole
// file byte for byte.
TEST(ShortcutPaths, SectionHeaderCountAndRecords) {
    char name[] = "/tmp/shortcut-log-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    FileHandle log = FileOpenReadWrite(name);
    ASSERT_NE(log, kNoFile);
    uint32_t done = 0;
    ASSERT_TRUE(FileWrite(log, "LOG", 3, &done));
    ShortcutSection s = {log, false, 0, 0};
    OpenShortcutSection(&s);
    OpenShortcutSection(&s);  // opened once only
    WriteShortcutRecord(&s, 1, "C:\\Menu\\Acme", "", "Notes.lnk");
    WriteShortcutRecord(&s, 0, "C:\\Desk", "D:\\Real", "N.pif");
    CloseShortcutSection(&s);
    FileClose(log);

    FILE* f = fopen(name, "rb");
    std::vector<uint8_t> b(4096);
    b.resize(fread(b.data(), 1, b.size(), f));
    fclose(f);
    unlink(name);
    // After "LOG" come the section header bytes written by OpenShortcutSection. A 4-byte
    // little-endian length and a 4-byte record count follow; CloseShortcutSection fills these in,
    // and the count is 2 here.
    std::vector<uint8_t> expected = {'L', 'O', 'G', 0x36, 0x12, 0, 0};
    // Each record is one byte (the second argument of WriteShortcutRecord) followed by the three
    // strings, each with a 16-bit little-endian length and no terminator. The first record has an
    // empty second string, so it shows as 00 00.
    std::string records = std::string("\x01\x0C\x00", 3) + "C:\\Menu\\Acme" + std::string("\x00\x00\x09\x00", 4) +
                          "Notes.lnk" + std::string("\x00\x07\x00", 3) + "C:\\Desk" + std::string("\x07\x00", 2) +
                          "D:\\Real" + std::string("\x05\x00", 2) + "N.pif";
    // The length covers the count field plus the records: 28 + 26 = 54 bytes of records, so 58.
    uint32_t length = 4 + (uint32_t)records.size();
    for (int i = 0; i < 4; ++i) expected.push_back((uint8_t)(length >> (8 * i)));
    for (uint8_t c : {2, 0, 0, 0}) expected.push_back(c);
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(b, expected);
}

}  // namespace
