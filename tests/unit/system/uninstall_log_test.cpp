// Where the uninstall log records a file, and with which flags.
#include <gtest/gtest.h>

#include "../common/code_page_932.h"
#include "package/format.h"
#include "system/uninstall_log.h"

namespace {

// Files under "D:\App\" are logged relative to it, as "." or ".\sub", and the prefix match is
// case-blind. Because the prefix ends in a backslash, D:\Apple is outside and keeps its absolute
// folder.
TEST(UninstallLog, FileRecordsAreRelativeBelowTheUninstallerFolder) {
    const struct { const char* dest; const char* folder; const char* name; } cases[] = {
        {"D:\\App\\data\\a.txt", ".\\data", "a.txt"},
        {"D:\\App\\b.dll", ".", "b.dll"},
        {"d:\\app\\Sub\\Deeper\\c.txt", ".\\Sub\\Deeper", "c.txt"},
        {"D:\\Shared\\Lib\\x.dll", "D:\\Shared\\Lib", "x.dll"},
        {"D:\\Apple\\y.dll", "D:\\Apple", "y.dll"},
    };
    for (const auto& c : cases) {
        char folder[260], name[260];
        LogPlace(c.dest, "D:\\App\\", folder, name);
        EXPECT_STREQ(folder, c.folder) << c.dest;
        EXPECT_STREQ(name, c.name) << c.dest;
    }
}

// With code page 932, the split happens at the last real backslash, never at a 0x5C trail byte
// inside SO or HYO.
TEST(UninstallLog, DoubleByteNamesSplitAtTheirLastSeparator) {
    CodePage932 japanese;
    const struct { const char* dest; const char* folder; const char* name; } cases[] = {
        {"D:\\App\\" SO "\\" HYO ".txt", ".\\" SO, HYO ".txt"},
        {"D:\\App\\" SO ".txt", ".", SO ".txt"},
        {"D:\\" HYO "\\a.txt", "D:\\" HYO, "a.txt"},
    };
    for (const auto& c : cases) {
        char folder[260], name[260];
        LogPlace(c.dest, "D:\\App\\", folder, name);
        EXPECT_STREQ(folder, c.folder) << c.dest;
        EXPECT_STREQ(name, c.name) << c.dest;
    }
}

// Shared gives 0x01 only with a nonzero third argument, no flags with 3 gives 0x02, and register
// gives 0x04 unless the second argument is 0x2000. Must-not-be-in-use adds 0x08 to register's bit.
TEST(UninstallLog, FileRecordFlags) {
    EXPECT_EQ(LogFileFlags(entry::kShared, 0, 2), 0x01);
    EXPECT_EQ(LogFileFlags(entry::kShared, 0, 0), 0x00);  // shared in the install folder: no count
    EXPECT_EQ(LogFileFlags(0, 0, 3), 0x02);
    EXPECT_EQ(LogFileFlags(entry::kRegister, 0, 0), 0x04);
    EXPECT_EQ(LogFileFlags(entry::kRegister, 0x2000, 0), 0x00);
    EXPECT_EQ(LogFileFlags(entry::kMustNotBeInUse | entry::kRegister, 0, 0), 0x0C);
}

}  // namespace
