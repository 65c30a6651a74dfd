// The system entries the finish step writes, on Wine's real registry, INI
// files and files: the installation folder's values, INI entries, registry
// entries and file text edits.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/writer.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "system/system_lists.h"

using namespace testsupport;

namespace {

// Every test gets its own temporary folder and registry key. SetUp points the run's install folder
// at dir\App\, with a trailing backslash, and creates that folder so that INI and text files
// written under #InstallDir# have somewhere to go.
class SystemLists : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        // The folder is stored with a trailing backslash, yet #InstallDir# expands without it. So
        // "#InstallDir#\\data" becomes App\data with a single separator.
        CopyBounded(gRun.installFolder, kPathSize, (dir_.Path("App") + "\\").c_str());
        // The result is ignored. The folder only has to exist before a test writes App\app.ini or
        // other files inside it.
        CreateDirectoryA(dir_.Path("App").c_str(), nullptr);
    }
    void TearDown() override { ResetPackageState(); }
    // Builds a package with this one language into setup.exe and loads it. A non-empty returned
    // string is a load error.
    void Load(const builder::LanguageSpec& language) {
        builder::PackageSpec desc;
        desc.languages.push_back(language);
        ASSERT_EQ(LoadTestPackage(desc, dir_.Path("setup.exe")), "");
    }
    // A file that cannot be read compares as an empty string, because the read result is not
    // checked.
    std::string Contents(const std::string& path) {
        std::string s;
        ReadFileBytes(path, &s);
        return s;
    }
    TempDir dir_;
    ScopedRegKey reg_;
};

// Root and flags are the raw numbers the package stores. The tests below show what each one does.
builder::RegistryEntry Reg(uint32_t root, uint8_t flags, const std::string& key,
                           const std::string& name, const std::string& data) {
    builder::RegistryEntry e;
    e.root = root;
    e.flags = flags;
    e.key = key;
    e.valueName = name;
    e.data = data;
    return e;
}

TEST_F(SystemLists, InstallFolderGoesToTheRegistryAndAnIniFile) {
    builder::LanguageSpec l;
    l.flags = lang::kWriteFolderRegistry | lang::kWriteFolderIni;
    // Root 1 is read back below under HKEY_CURRENT_USER.
    l.folderRoot = 1;
    l.folderSubkey = reg_.Subkey("Product");
    l.folderValue = "InstallDir";
    l.folderIniFile = dir_.Path("product.ini");
    l.folderIniSection = "Setup";
    l.folderIniKey = "Folder";
    Load(l);
    WriteInstallFolderValues();
    std::string expected = dir_.Path("App");  // without its trailing backslash
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, reg_.Subkey("Product").c_str(), 0, KEY_READ, &key), 0);
    char value[MAX_PATH] = "";
    DWORD size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "InstallDir", nullptr, &type, (BYTE*)value, &size), 0);
    RegCloseKey(key);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(std::string(value), expected);
    EXPECT_EQ(size, expected.size() + 1);  // stored with its terminating NUL
    char ini[MAX_PATH] = "";
    GetPrivateProfileStringA("Setup", "Folder", "", ini, sizeof ini, dir_.Path("product.ini").c_str());
    EXPECT_EQ(std::string(ini), expected);
}

// The INI file name expands #InstallDir# too, so this entry lands at App\app.ini inside the
// fixture's folder.
TEST_F(SystemLists, InstallFolderIniFileNameUsesInstallVariables) {
    builder::LanguageSpec l;
    l.flags = lang::kWriteFolderIni;
    l.folderIniFile = "#InstallDir#\\app.ini";
    l.folderIniSection = "Setup";
    l.folderIniKey = "Folder";
    Load(l);
    WriteInstallFolderValues();
    char ini[MAX_PATH] = "";
    GetPrivateProfileStringA("Setup", "Folder", "", ini, sizeof ini, dir_.Path("App\\app.ini").c_str());
    EXPECT_EQ(std::string(ini), dir_.Path("App"));
}

TEST_F(SystemLists, RegistryEntriesWriteTypesAndDeleteTrees) {
    // Old gets a three-level tree to show that deleting it is recursive. Kept holds a value the
    // keep-flag entry must not replace. Gone holds the single value that is deleted.
    std::string k = reg_.key();
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, k + "\\Old\\Deep\\Deeper", "x", "1"));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, k + "\\Kept", "Name", "user's own"));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, k + "\\Gone", "Value", "v"));
    builder::LanguageSpec l;
    // Flag 0x02 stores decimal text as a DWORD. A ":hex:" prefix in either case gives REG_BINARY
    // from hex pairs split by commas or spaces: ":HEX:01,2f FF" gives the three bytes 01 2F FF.
    // Flag 0x04 deletes the tree when the name is empty and only the value otherwise. Flag 0x01
    // leaves an existing value alone.
    l.registry = {
        Reg(7, 0x02, k + "\\New", "Minutes", "42"),         // unknown root: HKCU; DWORD
        Reg(1, 0, k + "\\New", "Bytes", ":HEX:01,2f FF"),
        Reg(1, 0, k + "\\New", "Empty", ":hex:"),
        Reg(1, 0, k + "\\New", "", "#InstallDir#"),          // the key's default value
        Reg(1, 0x04, k + "\\Old", "", ""),                   // the whole tree
        Reg(1, 0x04, k + "\\Gone", "Value", ""),             // one value
        Reg(1, 0x01, k + "\\Kept", "Name", "from the package"),
    };
    Load(l);
    ApplyRegistryEntries();
    DWORD minutes = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_CURRENT_USER, k + "\\New", "Minutes", &minutes));
    EXPECT_EQ(minutes, 42u);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (k + "\\New").c_str(), 0, KEY_READ, &key), 0);
    BYTE bytes[8];
    DWORD size = sizeof bytes, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Bytes", nullptr, &type, bytes, &size), 0);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(std::string((char*)bytes, size), std::string("\x01\x2F\xFF", 3));
    // The previous query set size to 3. Without the reset the buffer would be reported as 3 bytes.
    size = sizeof bytes;
    EXPECT_EQ(RegQueryValueExA(key, "Empty", nullptr, &type, bytes, &size), 0);
    // ":hex:" with no pairs still creates the value, with zero length.
    EXPECT_EQ(size, 0u);
    RegCloseKey(key);
    std::string folder;
    // A null name reads the key's default value.
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, k + "\\New", nullptr, &folder));
    EXPECT_EQ(folder, dir_.Path("App"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, k + "\\Old"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, k + "\\Gone"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, k + "\\Gone", "Value"));
    std::string kept;
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, k + "\\Kept", "Name", &kept));
    EXPECT_EQ(kept, "user's own");
}

TEST_F(SystemLists, IniEntriesKeepValuesThatAreThere) {
    std::string ini = dir_.Path("app.ini");
    ASSERT_TRUE(WriteFileBytes(ini, "[Main]\r\nMode=mine\r\n"));
    builder::IniEntry keep, set;
    // Flag 0x01 keeps Mode's existing "mine". The entry without the flag writes Path, which was
    // absent.
    keep.flags = 0x01;
    keep.file = set.file = ini;
    keep.section = set.section = "Main";
    keep.key = "Mode";
    keep.value = "theirs";
    set.key = "Path";
    set.value = "#InstallDir#\\data";
    builder::LanguageSpec l;
    l.ini = {keep, set};
    Load(l);
    ApplyIniEntries();
    char value[MAX_PATH];
    GetPrivateProfileStringA("Main", "Mode", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "mine");
    GetPrivateProfileStringA("Main", "Path", "", value, sizeof value, ini.c_str());
    EXPECT_EQ(std::string(value), dir_.Path("App") + "\\data");
}

TEST_F(SystemLists, TextEditsAppendSearchAndOverwrite) {
    // Flag 0x08 appends text. 0x18 also puts CRLF first, unless the file already ends in one or is
    // too short to. Flag 0 with offset 0xFFFFFFFF searches for the pattern and overwrites the
    // bytes after the match. A plain offset overwrites in place: "0123456789" at 4 becomes
    // "0123b=2789", with the same length.
    const struct { const char* before; uint8_t flags; uint32_t offset; std::string pattern; const char* after; } cases[] = {
        {"a=1", 0x18, 0, "", "a=1\r\nb=2"},          // a line break first
        {"a=1\r\n", 0x18, 0, "", "a=1\r\nb=2"},
        {"a", 0x18, 0, "", "ab=2"},                  // too short to end in a line break
        {"a=1", 0x08, 0, "", "a=1b=2"},
        {"[x]\r\nold", 0, 0xFFFFFFFF, "[x]\r\n", "[x]\r\nb=2"},
        {"[y]\r\nold", 0, 0xFFFFFFFF, "[x]", "[y]\r\nold"},  // no match: unchanged
        {"0123456789", 0, 4, "", "0123b=2789"},
    };
    builder::LanguageSpec l;
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets its own file, named by index. All entries go into one language and are
        // applied in a single call.
        std::string file = dir_.Path("edit" + std::to_string(i++) + ".txt");
        ASSERT_TRUE(WriteFileBytes(file, c.before));
        builder::TextEditEntry e;
        e.flags = c.flags;
        e.offset = c.offset;
        e.file = file;
        e.text = "b=2";
        e.pattern.assign(c.pattern.begin(), c.pattern.end());
        l.textEdits.push_back(e);
    }
    // The target does not exist yet. Appending creates it, and an empty file gets no leading line
    // break.
    builder::TextEditEntry created;
    created.flags = 0x18;
    created.file = dir_.Path("new.txt");
    created.text = "made";
    l.textEdits.push_back(created);
    Load(l);
    ApplyFileTextEdits();
    i = 0;
    // Streaming the original text names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(Contents(dir_.Path("edit" + std::to_string(i++) + ".txt")), c.after) << c.before;
    EXPECT_EQ(Contents(dir_.Path("new.txt")), "made");
}

}  // namespace
