// Removal of earlier installations: a fake uninstaller registered under the
// uninstall key records the switches it is started with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "install/install.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "uninstall/remove_earlier.h"

using namespace testsupport;

namespace {

// The trailing backslash lets a display name be appended directly.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A language whose first file entry is the uninstaller entry.
builder::LanguageSpec Language(const std::string& displayName, bool uninstallerFirst = true) {
    // Group 7 holds eight strings, the first being "Setup". The single file entry is marked as the
    // uninstaller only when uninstallerFirst is set. NothingToRemove passes false to show that
    // such a language removes nothing.
    builder::LanguageSpec lang;
    lang.displayName = displayName;
    std::vector<std::string> g7(8);
    g7[0] = "Setup";
    lang.groups[7] = g7;
    builder::FileSpec uninstaller;
    uninstaller.name = "uninst.exe";
    uninstaller.state = uninstallerFirst ? entry::kStateUninstaller : 0;
    uninstaller.flags = entry::kSystemMaskBits;
    uninstaller.contents = builder::Bytes(8, 0);
    lang.files.push_back(uninstaller);
    return lang;
}

class RemoveEarlier : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetPackageState();
        ResetRunControl();
        ResetStreamState();
        ResetInstallRunState();
        ClearUserHooks();
        DetectSystem();
        // Unique names keep the registry keys of separate runs apart. TearDown deletes both.
        names_ = {UniqueName("SetupkitRemoveA"), UniqueName("SetupkitRemoveB")};
    }
    void TearDown() override {
        AbortInstall();
        ResetInstallRunState();
        ResetPackageState();
        for (const std::string& n : names_) DeleteRegKey(HKEY_CURRENT_USER, kUninstallKey + n);
    }
    // Loads a package of the given languages and selects slot `selected`.
    void Load(std::vector<builder::LanguageSpec> languages, int selected, uint32_t configFlags = 0) {
        builder::PackageSpec desc;
        desc.config.flags = configFlags;
        desc.languages = std::move(languages);
        CreateDirectoryA(dir_.Path("src").c_str(), nullptr);
        // LoadTestPackage returns an empty string on success and error text otherwise, which this
        // assertion then shows.
        ASSERT_EQ("", LoadTestPackage(desc, dir_.Path("src\\setup.exe")));
        SelectLanguage(selected);
    }
    // Copies the fake uninstaller (with our uninstaller's dialog when asked)
    // and registers command under the language's display name.
    std::string Register(int language, bool dialog109, const std::string& commandFormat = "%s") {
        // Each call makes a new uniquely named copy, so cases run in a loop never share a ".args"
        // file. The first "%s" in the format is replaced by the path, so the format must contain
        // one; otherwise find returns npos and replace throws std::out_of_range.
        std::string exe = dir_.Path(UniqueName("uninst") + ".exe");
        EXPECT_TRUE(CopyFileA(HelperPath("fakeuninst").c_str(), exe.c_str(), FALSE));
        if (dialog109) AddDialog109(exe);
        std::string command = commandFormat;
        command.replace(command.find("%s"), 2, exe);
        // The key name is the display name given to that language in SetUp and Load.
        EXPECT_TRUE(SetRegString(HKEY_CURRENT_USER, kUninstallKey + names_[language], "UninstallString", command));
        return exe;
    }
    static void AddDialog109(const std::string& exe) {
        // An empty dialog template: what matters is that resource 109 exists.
        WORD dialog[12] = {0};
        dialog[0] = 0x00C0;  // style DS_MODALFRAME | ...
        // FALSE keeps the copy's existing resources and adds dialog 109 to them.
        HANDLE update = BeginUpdateResourceA(exe.c_str(), FALSE);
        ASSERT_TRUE(update != nullptr);
        ASSERT_TRUE(UpdateResourceA(update, (LPCSTR)RT_DIALOG, MAKEINTRESOURCEA(109),
                                    MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), dialog, sizeof dialog));
        ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    }
    // The arguments the fake uninstaller was started with (after its quoted path).
    static std::string ArgumentsOf(const std::string& exe) {
        std::string line;
        if (!ReadFileBytes(exe + ".args", &line)) return "<not started>";
        std::string prefix = "\"" + exe + "\"";
        if (line.compare(0, prefix.size(), prefix) != 0) return "<bad command line> " + line;
        std::string rest = line.substr(prefix.size());
        return rest.empty() ? rest : rest.substr(1);
    }
    TempDir dir_;
    std::vector<std::string> names_;
};

TEST_F(RemoveEarlier, SwitchesFollowTheRegisteredCommand) {
    // The cases show that with dialog 109 and a bare path, /X is passed, /S is added only when the
    // second argument is 0, and the file is deleted afterwards. Otherwise /S is put before the
    // registered arguments, with the double space collapsed, and the file stays.
    struct Case {
        const char* what;
        bool dialog109;
        const char* format;
        int otherLanguage;
        const char* arguments;
        bool deleted;
    } cases[] = {
        {"ours, selected language", true, "%s", 0, "/X /S", true},
        {"ours, other language", true, "%s", 1, "/X", true},
        {"no dialog 109", false, "%s", 0, "/S", false},
        {"quoted with arguments", true, "\"%s\"  -a b", 0, "/S -a b", false},
        {"unquoted with arguments", true, "%s -a", 1, "/S -a", false},
    };
    Load({Language(names_[0])}, 0);
    for (const Case& c : cases) {
        // Each case writes a new UninstallString over the previous one under the same key.
        std::string exe = Register(0, c.dialog109, c.format);
        EXPECT_EQ(1, RemoveInstallation(0, c.otherLanguage)) << c.what;
        EXPECT_EQ(c.arguments, ArgumentsOf(exe)) << c.what;
        EXPECT_EQ(!c.deleted, FileExists(exe)) << c.what;
    }
}

TEST_F(RemoveEarlier, LongArgumentsAreCut) {
    Load({Language(names_[0])}, 0);
    std::string extra(250, 'a');
    extra += "bcdefg";  // past 252 bytes, and the command still within its 360
    std::string exe = Register(0, false, "\"%s\" " + extra);
    EXPECT_EQ(1, RemoveInstallation(0, 0));
    // Only 252 bytes of arguments follow "/S ": the 250 'a's and "bc".
    EXPECT_EQ("/S " + extra.substr(0, 252), ArgumentsOf(exe));
}

TEST_F(RemoveEarlier, NothingToRemove) {
    // The second language has no uninstaller entry first.
    Load({Language(names_[0]), Language(names_[1], false)}, 0);
    // Not registered.
    EXPECT_EQ(0, RemoveInstallation(0, 0));
    // Registered, but the file is gone.
    std::string exe = Register(0, true);
    DeleteFileA(exe.c_str());
    EXPECT_EQ(0, RemoveInstallation(0, 0));
    // Registered, but the language installs no uninstaller first.
    std::string other = Register(1, true);
    EXPECT_EQ(0, RemoveInstallation(1, 1));
    EXPECT_EQ("<not started>", ArgumentsOf(other));
}

TEST_F(RemoveEarlier, OtherLanguageRemovedFirstKeepsTheSelectedOne) {
    // Both removal flags are set and slot 1 is selected. The install folder must be set before
    // PrepareInstall.
    Load({Language(names_[0]), Language(names_[1])}, 1,
         config::kRemoveOtherLanguages | config::kRemoveEarlierInstall);
    CopyBounded(gRun.installFolder, kPathSize, dir_.Path("App").c_str());
    std::string other = Register(0, true);
    std::string same = Register(1, true);
    ASSERT_EQ(1, PrepareInstall());
    EXPECT_EQ("/X", ArgumentsOf(other));
    EXPECT_FALSE(FileExists(other));
    // Because the other language's uninstaller already ran, the selected language's one is not
    // started.
    EXPECT_EQ("<not started>", ArgumentsOf(same));
    EXPECT_TRUE(FileExists(same));
}

TEST_F(RemoveEarlier, SelectedLanguageRemovedWhenNoOtherRan) {
    Load({Language(names_[0]), Language(names_[1])}, 1,
         config::kRemoveOtherLanguages | config::kRemoveEarlierInstall);
    CopyBounded(gRun.installFolder, kPathSize, dir_.Path("App").c_str());
    std::string same = Register(1, true);
    ASSERT_EQ(1, PrepareInstall());
    // With nothing registered for the other language, the selected one is removed, with /S added
    // as well.
    EXPECT_EQ("/X /S", ArgumentsOf(same));
    EXPECT_FALSE(FileExists(same));
}

}  // namespace
