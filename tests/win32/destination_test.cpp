// Install variables and destinations on a real system.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/writer.h"
#include "install/install.h"
#include "package/package.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "variables/destination.h"
#include "variables/user_entries.h"
#include "variables/variables.h"

using builder::Bytes;
using namespace testsupport;

namespace {

// Expands into a 1024-byte stack buffer whose size is passed to ExpandVariables, then copies the
// result into a std::string for comparison.
std::string Expand(const char* text) {
    char out[1024];
    ExpandVariables(out, text, sizeof out);
    return out;
}

// Each test starts from a fresh run with every user entry zeroed and its own temporary folder.
// TearDown clears the loaded package and the UI hooks. It also moves the current directory back to
// C:\, off the temporary folder that FolderChainsAndFolderNames switches into.
class Destinations : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        // Zeroed entries expand to nothing, which is why "#UserName#|#UserInfo#" is expected to
        // give just "|".
        memset(gUserEntries, 0, sizeof gUserEntries);
    }
    void TearDown() override {
        ResetPackageState();
        ClearUserHooks();
        SetCurrentDirectoryA("C:\\");
    }
    TempDir dir_;
};

TEST_F(Destinations, VariablesTakeTheirValuesFromTheSystem) {
    char windows[MAX_PATH], system[MAX_PATH], temp[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    GetSystemDirectoryA(system, sizeof system);
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its path with a backslash, but #TempDir# is expected without one, so the
    // last character is cut: "C:\Temp\" becomes "C:\Temp".
    std::string tempNoSlash = std::string(temp).substr(0, strlen(temp) - 1);
    CopyBounded(gRun.installFolder, kPathSize, "C:\\Prog\\");
    CopyBounded(gRun.setupPath, kPathSize, "D:\\setup.exe");
    SYSTEMTIME t;
    GetLocalTime(&t);
    char date[32];
    // Builds the expected #Date# as year*10000 + month*100 + day, which gives one decimal number
    // of the form YYYYMMDD.
    wsprintfA(date, "%lu", (unsigned long)(t.wYear * 10000 + t.wMonth * 100 + t.wDay));
    std::string programFiles;
    // Both #Program Files# and #Program Files (x64)# are expected to equal this registry value.
    ReadRegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                  &programFiles);
    // #InstallDir# drops the install folder's trailing backslash, so "C:\Prog\" plus "\bin" gives
    // "C:\Prog\bin". #SourceDir# is the folder of the setup path, and for "D:\setup.exe" that is
    // just "D:".
    const struct { const char* text; std::string expected; } cases[] = {
        {"#Windows#", windows},
        {"#SYSTEM#\\x.dll", std::string(system) + "\\x.dll"},
        {"#TempDir#", tempNoSlash},
        {"#InstallDir#\\bin", "C:\\Prog\\bin"},
        {"#SourceDir#", "D:"},
        {"#Program Files#", programFiles},
        {"#Program Files (x64)#", programFiles},
        {"#Date#", date},
        {"#Month#", std::to_string(t.wMonth)},
        {"#Day#", std::to_string(t.wDay)},
        {"#UserName#|#UserInfo#", "|"},
        {"#Start Menu#", ""},
    };
    // Each failure message shows the source text that produced the wrong expansion.
    for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    // Special folders are full paths without a trailing backslash.
    for (const char* name : {"#AppData#", "#LocalAppData#", "#AllUsersAppData#", "#AllUsersDesktop#",
                             "#AllUsersDocuments#", "#Desktop#", "#MyDocuments#", "#UserDir#",
                             "#AllUsersDir#", "#CommonFiles#"}) {
        std::string v = Expand(name);
        // A length over 3 with ':' at index 1 rules out an empty result and a bare drive root such
        // as "C:\".
        EXPECT_TRUE(v.size() > 3 && v[1] == ':' && v.back() != '\\') << name << " = " << v;
    }
    // User entries are stored length-prefixed: byte 0 holds the count (4) and the text follows
    // with no terminator.
    gUserEntries[kUserCompany][0] = 4;
    memcpy(gUserEntries[kUserCompany] + 1, "Acme", 4);
    EXPECT_EQ(Expand("#UserCompany#"), "Acme");
}

// Encodes the spec into the raw entry bytes that ResolveDestination reads. The second argument is
// left empty.
Bytes EntryBytes(const builder::FileSpec& f) { return builder::EncodeFileEntry(f, {}); }

TEST_F(Destinations, EntryDestinationsByType) {
    CopyBounded(gRun.installFolder, kPathSize, "C:\\Game\\");
    CopyBounded(gRun.setupPath, kPathSize, "E:\\setup.exe");
    char windows[MAX_PATH], temp[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    GetTempPathA(sizeof temp, temp);
    // The expected paths show the rules for each type. A flat install and kDestTemp keep only the
    // final name, so "data\maps\a.bin" becomes "C:\Game\a.bin". kDestCustom expands its folder
    // text and appends the final name. kStaysBesideSetup puts the whole relative name under the
    // setup folder "E:\". The unknown type 99 falls back to the install folder.
    struct Case { const char* name; uint32_t type; uint32_t flags; const char* custom; std::string expected; } cases[] = {
        {"data\\maps\\a.bin", kDestInstallFolder, 0, "", "C:\\Game\\data\\maps\\a.bin"},
        {"data\\maps\\a.bin", kDestInstallFolderFlat, 0, "", "C:\\Game\\a.bin"},
        {"tmp\\x.dll", kDestTemp, 0, "", std::string(temp) + "x.dll"},
        {"sub\\y.ini", kDestCustom, 0, "#Windows#", std::string(windows) + "\\y.ini"},
        {"extra\\read.me", kDestInstallFolder, entry::kStaysBesideSetup, "", "E:\\extra\\read.me"},
        {"z.txt", 99, 0, "", "C:\\Game\\z.txt"},
    };
    for (const Case& c : cases) {
        builder::FileSpec f;
        f.name = c.name;
        f.destType = c.type;
        f.flags = c.flags;
        f.customFolder = c.custom;
        Bytes e = EntryBytes(f);
        // ResolveDestination returns 0 on success and leaves its result in gDestination.
        EXPECT_EQ(ResolveDestination(e.data(), (uint32_t)e.size()), 0);
        EXPECT_STREQ(gDestination, c.expected.c_str()) << c.name;
    }
}

TEST_F(Destinations, InstallFolderIsCheckedAndCreated) {
    // The values are static because showMessage receives a lambda with no captures, and such a
    // lambda can reach only static or global state.
    static std::string asked;
    static int answer;
    gUi.showMessage = [](const char* text, unsigned) {
        asked = text;
        return answer;
    };
    // Without the question text the folder is created without asking.
    std::string target = dir_.Path("New Folder");
    CopyBounded(gRun.installFolder, kPathSize, target.c_str());
    EXPECT_EQ(CheckInstallFolder(), 0);
    EXPECT_TRUE(DirectoryExists(target));
    // A successful check rewrites the install folder with a trailing backslash added.
    EXPECT_EQ(std::string(gRun.installFolder), target + "\\");
    EXPECT_TRUE(asked.empty());

    // With it, No declines and Yes creates the whole chain.
    builder::PackageSpec desc;
    builder::LanguageSpec lang;
    std::vector<std::string> g7(7);
    g7[0] = "Setup";
    g7[6] = "The folder does not exist. Create it?";
    // Entry 6 of language group 7 holds the question text that CheckInstallFolder shows before
    // creating a folder.
    lang.groups[7] = g7;
    desc.languages.push_back(lang);
    builder::WriteResult written;
    ASSERT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &written), builder::kWriteOk);
    ASSERT_TRUE(builder::WriteFileBytes(dir_.Path("setup.exe"), written.setup));
    CopyBounded(gRun.setupPath, kPathSize, dir_.Path("setup.exe").c_str());
    ASSERT_EQ(LoadPackage(), 1);
    std::string deep = dir_.Path("a\\b\\c");
    answer = kIdNo;
    // The folder is set again before each check, because an earlier check may have rewritten it
    // (the first one appended a backslash).
    CopyBounded(gRun.installFolder, kPathSize, deep.c_str());
    EXPECT_EQ(CheckInstallFolder(), kErrDeclinedFolder);
    EXPECT_EQ(asked, "The folder does not exist. Create it?");
    EXPECT_FALSE(DirectoryExists(deep));
    answer = kIdYes;
    CopyBounded(gRun.installFolder, kPathSize, deep.c_str());
    EXPECT_EQ(CheckInstallFolder(), 0);
    EXPECT_TRUE(DirectoryExists(deep));

    CopyBounded(gRun.installFolder, kPathSize, "");
    // An empty install folder fails at once with kErrNoFolder, before anything is asked.
    EXPECT_EQ(CheckInstallFolder(), kErrNoFolder);
}

TEST_F(Destinations, FolderChainsAndFolderNames) {
    // The last path component is treated as a file name, so only x\y\z is created, never a folder
    // named file.txt.
    EXPECT_EQ(CreateFolderChain(dir_.Path("x\\y\\z\\file.txt").c_str()), 0);
    EXPECT_TRUE(DirectoryExists(dir_.Path("x\\y\\z")));
    EXPECT_FALSE(DirectoryExists(dir_.Path("x\\y\\z\\file.txt")));
    // Relative chains resolve against the current directory, which TearDown resets.
    SetCurrentDirectoryA(dir_.path().c_str());
    EXPECT_EQ(CreateFolderChain("rel\\sub\\f.txt"), 0);
    EXPECT_TRUE(DirectoryExists(dir_.Path("rel\\sub")));
    WriteFileBytes(dir_.Path("blocker"), "a file where a folder should be");
    // When a plain file stands where a folder of the chain should be, the call returns 1.
    EXPECT_EQ(CreateFolderChain(dir_.Path("blocker\\inner\\f.txt").c_str()), 1);

    // A name that matches a file entry, in any letter case, stands for its path.
    builder::PackageSpec desc;
    builder::LanguageSpec lang;
    builder::FileSpec f;
    f.name = "Config\\App.ini";
    // Every system-mask bit is set, so the entry matches whichever system the run is on.
    f.flags = entry::kSystemMaskBits;
    lang.files.push_back(f);
    desc.languages.push_back(lang);
    builder::WriteResult written;
    ASSERT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &written), builder::kWriteOk);
    ASSERT_TRUE(builder::WriteFileBytes(dir_.Path("setup.exe"), written.setup));
    CopyBounded(gRun.setupPath, kPathSize, dir_.Path("setup.exe").c_str());
    ASSERT_EQ(LoadPackage(), 1);
    CopyBounded(gRun.installFolder, kPathSize, "C:\\Prog\\");
    char path[kPathSize];
    // The match ignores letter case, but the result uses the entry's stored spelling under the
    // install folder.
    ResolveEntryName("config\\APP.INI", path);
    EXPECT_STREQ(path, "C:\\Prog\\Config\\App.ini");
    // A name that matches no entry is only variable-expanded.
    ResolveEntryName("#InstallDir#\\other.ini", path);
    EXPECT_STREQ(path, "C:\\Prog\\other.ini");
}

TEST_F(Destinations, InUseMeansOpenElsewhereWithoutWriteSharing) {
    std::string path = dir_.Path("f.dll");
    WriteFileBytes(path, "x");
    // A file that nobody has open gives 0, and so does a file that does not exist.
    EXPECT_EQ(IsInUse(path.c_str()), 0);
    EXPECT_EQ(IsInUse(dir_.Path("missing.dll").c_str()), 0);
    // Another handle that shares reading but not writing makes the file count as in use.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(IsInUse(path.c_str()), 1);
    CloseHandle(h);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    // Read-only files report 0, and the check leaves their read-only attribute in place.
    EXPECT_EQ(IsInUse(path.c_str()), 0);
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace
