// The uninstall log through a real install run under Wine: the uninstaller
// file as written (program, texts, file section, block, end record), the
// registration, and append mode keeping an earlier log.
#include <windows.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/bytes.h"
#include "common/text.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "system/uninstall_log.h"
#include "variables/destination.h"

using namespace testsupport;
using builder::Bytes;

namespace {

const Bytes kProgram(300, 0xCC);  // stands in for the uninstaller program

builder::FileSpec File(const std::string& name, uint32_t flags = 0) {
    builder::FileSpec f;
    f.name = name;
    f.flags = flags | entry::kSystemMaskBits;
    if (!builder::EntryHasNoData(flags)) f.contents = Bytes(name.begin(), name.end());
    return f;
}

class UninstallLog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        display_ = UniqueName("setupkit-product");
        key_ = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + display_;
    }
    void TearDown() override {
        AbortInstall();  // closes the package file the last run kept open
        ResetInstallRunState();
        ResetPackageState();
        ClearUserHooks();
        DeleteRegKey(HKEY_CURRENT_USER, key_);
        DeleteRegKey(HKEY_LOCAL_MACHINE, key_);
    }
    builder::LanguageSpec Language(uint16_t flags) {
        builder::LanguageSpec l;
        l.displayName = display_;
        l.flags = flags | lang::kUninstallRegistration;
        builder::FileSpec u = File("uninst.exe");
        u.state = entry::kStateUninstaller;
        u.contents = builder::MakeUninstallerEntryData({"Remove"});
        builder::FileSpec outside = File("x.dll");
        outside.destType = kDestCustom;
        outside.customFolder = dir_.Path("Shared");
        l.files = {u, File("data\\a.txt"), File("b.txt"), File("logs", entry::kFolderEntry), outside,
                   File("keep.txt", entry::kKeepAtUninstall)};
        l.uninstallerBlock = builder::MakeUninstallerBlock(2, {{0x80000001u, key_}});
        return l;
    }
    // Installs a package into dir/App and runs the log writer as the finish
    // step does.
    void Install(const builder::LanguageSpec& language) {
        StartFreshRun();
        builder::PackageSpec desc;
        desc.uninstaller = kProgram;
        desc.languages.push_back(language);
        // A file per run: the run keeps its package file open until its finish step.
        ASSERT_EQ(LoadTestPackage(desc, dir_.Path("setup" + std::to_string(++runs_) + ".exe")), "");
        CopyBounded(gRun.installFolder, kPathSize, (dir_.Path("App") + "\\").c_str());
        ASSERT_TRUE(PrepareInstall());
        while (InstallStep()) {
        }
        ASSERT_EQ(gRun.runError, 0);
        WriteUninstallLog();
    }
    std::string Uninstaller() {
        std::string s;
        ReadFileBytes(dir_.Path("App\\uninst.exe"), &s);
        return s;
    }
    TempDir dir_;
    std::string display_, key_;
    int runs_ = 0;
};

// Reads one log string at *at.
std::string LogString(const std::string& b, size_t* at) {
    uint16_t n = LoadU16((const uint8_t*)b.data() + *at);
    std::string s = b.substr(*at + 2, n);
    *at += 2 + n;
    return s;
}

TEST_F(UninstallLog, ProgramTextsFilesBlockAndEndRecord) {
    // The parent of the listed key is there before the install, so no
    // record names parents the install made (a fresh prefix has none).
    HKEY parent;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &parent), 0);
    RegCloseKey(parent);
    Install(Language(0));
    std::string b = Uninstaller();
    const uint8_t* p = (const uint8_t*)b.data();
    ASSERT_GT(b.size(), kProgram.size() + 16);
    EXPECT_EQ(b.substr(0, kProgram.size()), std::string(kProgram.begin(), kProgram.end()));
    Bytes texts = builder::MakeUninstallerEntryData({"Remove"});
    size_t at = kProgram.size() + texts.size() - 8;  // the file section took the end record's place
    EXPECT_EQ(b.substr(kProgram.size(), texts.size() - 8), std::string(texts.begin(), texts.end() - 8));
    ASSERT_EQ(LoadU16(p + at), kLogFileSection);
    uint32_t length = LoadU32(p + at + 4);
    size_t records = at + 12, end = at + 8 + length;
    ASSERT_EQ(LoadU32(p + at + 8), 4u);  // a.txt, b.txt, the folder, x.dll; not keep.txt nor uninst.exe
    std::vector<std::string> seen;
    for (at = records; at < end;) {
        std::string folder = LogString(b, &at);
        std::string name = LogString(b, &at);
        seen.push_back(folder + "|" + name + "|" + std::to_string(p[at++]));
    }
    EXPECT_EQ(at, end);
    EXPECT_EQ(seen, (std::vector<std::string>{".\\data|a.txt|0", ".|b.txt|0", ".|logs|0",
                                              dir_.Path("Shared") + "|x.dll|0"}));
    // No shortcuts: the language's block follows, then the end record that
    // says the file carries a log.
    Bytes block = builder::MakeUninstallerBlock(2, {{0x80000001u, key_}});
    EXPECT_EQ(b.substr(end, block.size()), std::string(block.begin(), block.end()));
    ASSERT_EQ(b.size(), end + block.size() + 8);
    EXPECT_EQ(LoadU16(p + end + block.size()), kEndRecordType);
    EXPECT_EQ(LoadU16(p + end + block.size() + 2), kEndRecordHasLog);
    // Registered for the current user.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key), 0);
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "UninstallString", nullptr, nullptr, (BYTE*)value, &size), 0);
    EXPECT_STREQ(value, dir_.Path("App\\uninst.exe").c_str());
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "DisplayName", nullptr, nullptr, (BYTE*)value, &size), 0);
    EXPECT_STREQ(value, display_.c_str());
    RegCloseKey(key);
}

// In append mode an uninstaller that already carries a log stays: the new
// file section starts where its end record was.
// Keys the uninstaller removes whose parents are missing when the log is
// written: a record of their own names those parents, deepest first and
// below the top-level key, before the registration makes any key. Values,
// keys whose parents exist and top-level keys add nothing.
TEST_F(UninstallLog, ParentsTheInstallWillMakeAreNamed) {
    std::string maker = "Software\\" + UniqueName("setupkit-maker");
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, maker + "\\There", "v", "1"));
    builder::LanguageSpec l = Language(0);
    l.uninstallerBlock = builder::MakeUninstallerBlock(
        2, {{0x80000001u, maker + "\\Product\\Settings"},
            {0x80000002u, maker + "\\There\\Product"},
            {0x80000001u, maker + "\\Other\\\\Value"},
            {0x80000001u, "Software"}});
    Install(l);
    std::string b = Uninstaller();
    auto u32 = [&b](size_t at) {
        uint32_t v = 0;
        memcpy(&v, b.data() + at, 4);  // little-endian, as the log
        return v;
    };
    size_t at = b.find(std::string("\x81\x53", 2));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(u32(at + 4), 4u + 2 * (6 + maker.size()) + 8);
    ASSERT_EQ(u32(at + 8), 2u);
    at += 12;
    std::vector<std::string> named;
    for (int i = 0; i < 2; ++i) {
        uint32_t root = u32(at);
        at += 4;
        named.push_back(std::to_string(root & 0xF) + " " + LogString(b, &at));
    }
    EXPECT_EQ(named, (std::vector<std::string>{"1 " + maker + "\\Product", "1 " + maker}));
    DeleteRegKey(HKEY_LOCAL_MACHINE, maker);
}

TEST_F(UninstallLog, AppendModeExtendsTheEarlierLog) {
    Install(Language(0));
    std::string first = Uninstaller();
    Install(Language(lang::kAppendMode));
    std::string second = Uninstaller();
    ASSERT_GT(second.size(), first.size());
    EXPECT_EQ(second.substr(0, first.size() - 8), first.substr(0, first.size() - 8));
    EXPECT_EQ(LoadU16((const uint8_t*)second.data() + first.size() - 8), kLogFileSection);
    EXPECT_EQ(LoadU16((const uint8_t*)second.data() + second.size() - 6), kEndRecordHasLog);
}

}  // namespace
