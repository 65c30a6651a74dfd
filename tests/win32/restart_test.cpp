// Work for the next restart: temporary program copies, replacement and
// deletion through MoveFileExA (NT family) and WININIT.INI (9x family).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// The 9x family reads rename entries from WININIT.INI in the Windows directory.
std::string Wininit() {
    char path[MAX_PATH];
    GetWindowsDirectoryA(path, sizeof path);
    return std::string(path) + "\\WININIT.INI";
}

TEST(RestartWin32, TemporaryCopiesTakeTheFirstFreeNumber) {
    // A unique prefix keeps leftover files from other runs from shifting the numbers; "%d"
    // receives the number.
    std::string format = UniqueName("_inst") + "_%d.exe";
    char first[kPathSize], second[kPathSize], third[kPathSize];
    HANDLE a = MakeTempFile(first, format.c_str());
    HANDLE b = MakeTempFile(second, format.c_str());
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    CloseHandle(a);
    CloseHandle(b);
    // The first two files still exist after their handles are closed, so existing files, not just
    // open handles, keep their numbers.
    HANDLE c = MakeTempFile(third, format.c_str());
    ASSERT_NE(c, INVALID_HANDLE_VALUE);
    CloseHandle(c);
    EXPECT_NE(std::string(first).find("_1.exe"), std::string::npos);
    EXPECT_NE(std::string(second).find("_2.exe"), std::string::npos);
    EXPECT_NE(std::string(third).find("_3.exe"), std::string::npos);
    for (const char* p : {first, second, third}) DeleteFileA(p);
}

// On the 9x family a deletion is written with the key "xyz" and turned into
// "NUL" in the file; deletions scheduled earlier stay as they are.
TEST(RestartWin32, NineXFamilyWritesRenameEntries) {
    TempDir dir;
    std::string target = dir.Path("target.dll"), source = dir.Path("source.tmp"), gone = dir.Path("gone.tmp");
    WriteFileBytes(target, "old");
    WriteFileBytes(source, "new");
    WriteFileBytes(gone, "x");
    std::string wininit = Wininit();
    std::string saved;
    // The current WININIT.INI is saved and put back at the end, or deleted when there was none.
    bool had = ReadFileBytes(wininit, &saved);
    // The earlier NUL entry seeded here must survive the new deletion.
    WriteFileBytes(wininit, "[Rename]\r\nNUL=C:\\OTHER.TMP\r\n");

    ResetRunControl();
    // Forces the 9x path whatever system the test runs on.
    gRun.ntFamily = false;
    EXPECT_EQ(ScheduleAtRestart(target.c_str(), source.c_str()), 1);
    EXPECT_EQ(ScheduleAtRestart(nullptr, gone.c_str()), 1);
    char shortTarget[MAX_PATH], shortSource[MAX_PATH], shortGone[MAX_PATH], value[MAX_PATH];
    // Entries are written in short form, so the expected values are built with GetShortPathNameA.
    GetShortPathNameA(target.c_str(), shortTarget, sizeof shortTarget);
    GetShortPathNameA(source.c_str(), shortSource, sizeof shortSource);
    GetShortPathNameA(gone.c_str(), shortGone, sizeof shortGone);
    GetPrivateProfileStringA("Rename", shortTarget, "", value, sizeof value, wininit.c_str());
    EXPECT_STREQ(value, shortSource);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(wininit, &text));
    EXPECT_NE(text.find(std::string("NUL=") + shortGone), std::string::npos) << text;
    EXPECT_NE(text.find("NUL=C:\\OTHER.TMP"), std::string::npos) << text;
    EXPECT_EQ(text.find("xyz="), std::string::npos) << text;

    if (had)
        WriteFileBytes(wininit, saved);
    else
        DeleteFileA(wininit.c_str());
}

TEST(RestartWin32, NtFamilyReplacesAndDeletesAtTheNextStart) {
    TempDir dir;
    std::string target = dir.Path("target.dll"), source = dir.Path("source.tmp"), gone = dir.Path("gone.tmp");
    WriteFileBytes(target, "old");
    WriteFileBytes(source, "new");
    WriteFileBytes(gone, "x");
    // The test checks that scheduling clears the read-only attribute on the target.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    ResetRunControl();
    gRun.ntFamily = true;
    EXPECT_EQ(ScheduleAtRestart(target.c_str(), source.c_str()), 1);
    EXPECT_EQ(ScheduleAtRestart(nullptr, gone.c_str()), 1);
    EXPECT_FALSE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    // "wineboot -r" carries out the pending renames and deletions as a restart would, within a
    // two-minute limit.
    ProcessResult restart = RunProcess(std::string(system) + "\\wineboot.exe", {"-r"}, 120000);
    EXPECT_TRUE(restart.started && !restart.timed_out);
    std::string got;
    EXPECT_TRUE(ReadFileBytes(target, &got));
    EXPECT_EQ(got, "new");
    EXPECT_FALSE(FileExists(source));
    EXPECT_FALSE(FileExists(gone));
}

}  // namespace
