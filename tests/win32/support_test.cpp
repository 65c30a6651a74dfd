// The Win32 test support itself: if these fail, other Win32 test failures
// may be the harness's fault rather than the product's.
#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testsupport;

// Host paths that start with "/" gain the drive Z: and backslashes, so "/a/b" becomes "Z:\a\b" and
// "/" becomes "Z:\"; a path that already has a drive letter, or is relative, only has its slashes
// turned, and the drive letter keeps its case.
TEST(TestSupportPaths, HostPathsBecomeDriveZPaths) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b", "Z:\\a\\b"},
        {"/", "Z:\\"},
        {"/work/with space/setup.exe", "Z:\\work\\with space\\setup.exe"},
        {"C:\\windows\\temp", "C:\\windows\\temp"},
        {"c:/x/y", "c:\\x\\y"},
        {"relative/dir", "relative\\dir"},
    };
    // Streaming the input names the failing case, since one test walks every row.
    for (const Case& c : cases) EXPECT_EQ(HostToWindowsPath(c.in), c.out) << c.in;
}

TEST(TestSupportPaths, BuildOutputsAreReachable) {
    EXPECT_TRUE(FileExists(SetupExePath())) << SetupExePath();
    EXPECT_TRUE(DirectoryExists(HelpersDir())) << HelpersDir();
    EXPECT_TRUE(FileExists(HelperPath("probe"))) << HelperPath("probe");
    // HelperPath adds ".exe" only when it is missing, so both spellings must give the same path.
    EXPECT_EQ(HelperPath("probe"), HelperPath("probe.exe"));
    EXPECT_EQ(FileNamePart("C:\\x\\probe.exe"), "probe.exe");
    // Two calls with the same prefix must still give different names.
    EXPECT_NE(UniqueName("n-"), UniqueName("n-"));
}

// The inner block ends the TempDir's life, so the last check shows that its destructor removed
// nested folders, a binary file and a read-only file.
TEST(TestSupportTempDir, IsRemovedWithItsContents) {
    std::string kept;
    {
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        kept = dir.path();
        ASSERT_TRUE(DirectoryExists(kept));
        ASSERT_TRUE(CreateDirectoryA(dir.Path("sub").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(dir.Path("sub\\deeper").c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(dir.Path("top.txt"), "top"));
        // The explicit length keeps the zero byte; a plain literal would end at it and write only
        // "a".
        ASSERT_TRUE(WriteFileBytes(dir.Path("sub\\deeper\\data.bin"), std::string("a\0b", 3)));
        ASSERT_TRUE(WriteFileBytes(dir.Path("sub\\locked.txt"), "read-only"));
        ASSERT_TRUE(SetFileAttributesA(dir.Path("sub\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(dir.Path("sub\\deeper\\data.bin"), &bytes));
        EXPECT_EQ(bytes, std::string("a\0b", 3));

        // A second TempDir, alive at the same time, must not share the first one's folder.
        TempDir other;
        EXPECT_NE(other.path(), dir.path());
    }
    // The path was copied into kept because dir no longer exists here.
    EXPECT_FALSE(DirectoryExists(kept)) << kept;
}

TEST(TestSupportProcess, ReturnsTheExitCode) {
    // 3010 does not fit in a byte, so an exit code cut to 8 bits would fail this case.
    for (unsigned code : {0u, 1u, 42u, 255u, 3010u}) {
        ProcessResult r = RunProcess(HelperPath("probe"), {"exit", std::to_string(code)});
        ASSERT_TRUE(r.started) << "error " << r.error;
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, code);
    }
}

// Each argument is a case where Windows command-line quoting can go wrong: spaces, an empty
// string, an inner quote, a trailing backslash, backslashes before a quote and a tab. The probe
// writes every argument it got on its own line, so one comparison checks all of them.
TEST(TestSupportProcess, PassesArgumentsUnchanged) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<std::string> args = {
        "plain", "two words", "", "quote\"inside", "trailing\\", "C:\\Program Files\\x\\",
        "back\\\\\"slash", "tab\there",
    };
    // "args" and the output file come first; the arguments under test follow.
    std::vector<std::string> command = {"args", dir.Path("out.txt")};
    command.insert(command.end(), args.begin(), args.end());
    ProcessResult r = RunProcess(HelperPath("probe"), command);
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exit_code, 0u);

    std::string written, expected;
    ASSERT_TRUE(ReadFileBytes(dir.Path("out.txt"), &written));
    // An empty argument must appear as an empty line.
    for (const std::string& a : args) expected += a + "\n";
    EXPECT_EQ(written, expected);
}

TEST(TestSupportProcess, TimeLimitTerminatesTheChild) {
    // With a 300 ms limit, the sleeping probe is cut off and timed_out has to report it.
    ProcessResult r = RunProcess(HelperPath("probe"), {"sleep"}, 300);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
}

TEST(TestSupportProcess, MissingProgramIsReported) {
    ProcessResult r = RunProcess(JoinPath(HelpersDir(), "no-such-program.exe"), {});
    EXPECT_FALSE(r.started);
    // A program that cannot be found leaves the system's error code, never 0.
    EXPECT_NE(r.error, 0u);
}

TEST(TestSupportRegistry, ValuesAndKeysAreSetReadAndDeleted) {
    std::string key;
    {
        // The fixture key must vanish at the end of the block along with everything written below
        // it, including the nested subkeys.
        ScopedRegKey fixture;
        key = fixture.key();
        ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key));
        const std::string sub = fixture.Subkey("Nested\\Deeper");

        ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key, "Name", "value"));
        // A null value name addresses the key's default value.
        ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key, nullptr, "default"));
        ASSERT_TRUE(SetRegExpandString(HKEY_CURRENT_USER, key, "Expand", "%TEMP%\\x"));
        ASSERT_TRUE(SetRegDword(HKEY_CURRENT_USER, sub, "Count", 7));
        ASSERT_TRUE(SetRegBinary(HKEY_CURRENT_USER, sub, "Blob", std::string("\x01\x00\x02", 3)));

        std::string s;
        DWORD d = 0;
        EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, key, "Name", &s));
        EXPECT_EQ(s, "value");
        EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, key, nullptr, &s));
        EXPECT_EQ(s, "default");
        EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, key, "Expand", &s));
        // An expandable string is read back as stored, with %TEMP% unexpanded.
        EXPECT_EQ(s, "%TEMP%\\x");
        EXPECT_TRUE(ReadRegDword(HKEY_CURRENT_USER, sub, "Count", &d));
        EXPECT_EQ(d, 7u);
        // ReadRegDword refuses a value of another type rather than converting it.
        EXPECT_FALSE(ReadRegDword(HKEY_CURRENT_USER, key, "Name", &d)) << "a string is no DWORD";
        EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, sub, "Blob"));

        EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, key, "Name"));
        EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, key, "Name"));
        EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, key, "Name")) << "already gone is fine";

        // Deleting "Nested" removes its subkey "Deeper" as well.
        EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, fixture.Subkey("Nested")));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, fixture.Subkey("Nested")));
        // Writing under the deleted path must succeed, which shows that the setters create missing
        // keys; the fixture then has a fresh nested tree to remove.
        ASSERT_TRUE(SetRegDword(HKEY_CURRENT_USER, sub, "Again", 1));
    }
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key));
}

// Wine reports the configured version to the one program it is set for.
TEST(TestSupportWindowsVersion, AppliesToOneProgramOnly) {
    struct Case {
        const char* version;
        const char* reported;  // platform major minor
    } cases[] = {
        {"win95", "1 4 0"}, {"win98", "1 4 10"}, {"winme", "1 4 90"}, {"nt40", "2 4 0"},
        {"win2k", "2 5 0"}, {"winxp", "2 5 1"},  {"vista", "2 6 0"},  {"win7", "2 6 1"},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // Wine keys the setting by program file name, so two uniquely named copies of the probe tell
    // the pretended program apart from any other.
    const std::string program = dir.Path(UniqueName("probe-") + ".exe");
    const std::string other = dir.Path(UniqueName("probe-") + ".exe");
    ASSERT_TRUE(CopyFileA(HelperPath("probe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(HelperPath("probe").c_str(), other.c_str(), FALSE));
    const std::string key = ScopedWindowsVersion::KeyFor(program);

    // A failed start, a nonzero exit or an unreadable file gives a text that matches no row, so
    // the failure shows which version was being pretended.
    auto reported = [&](const std::string& exe) {
        std::string text;
        ProcessResult r = RunProcess(exe, {"version", dir.Path("version.txt")});
        if (!r.started || r.exit_code != 0 || !ReadFileBytes(dir.Path("version.txt"), &text))
            return std::string("(probe failed)");
        return text;
    };

    for (const Case& c : cases) {
        // Each ScopedWindowsVersion ends with its loop pass, which lets the check after the loop
        // see the key removed.
        ScopedWindowsVersion pretend(program, c.version);
        ASSERT_TRUE(pretend.ok());
        EXPECT_EQ(reported(program), c.reported) << c.version;
    }
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key)) << "the setting is removed afterwards";

    // This one lives until the end of the test, so the copy named "other" is run while the setting
    // is in force.
    ScopedWindowsVersion pretend(program, "win95");
    EXPECT_EQ(reported(program), "1 4 0");
    EXPECT_NE(reported(other), "1 4 0") << "another program keeps the default version";
}
