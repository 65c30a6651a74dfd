// Whole installs and removals where paths and the system's code page meet
// badly: a Japanese system (code page 932), where the second byte of a
// letter may be 0x5C, the backslash; and shell folders whose names hold
// letters the code page lacks (Cyrillic on a Western system), which the
// ANSI calls return with '?' in their place.
//
// Wine takes a process's ANSI code page from its host locale when the
// process starts, and programs it starts keep that locale: the Japanese test
// runs on its own under LC_ALL=ja_JP.UTF-8 (tests/CMakeLists.txt), and the
// host needs that locale (scripts/install-deps generates it).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builder/writer.h"
#include "package/format.h"
#include "support/test_support.h"
#include "variables/destination.h"

#ifndef UNINST_EXE_PATH
#error "UNINST_EXE_PATH must name the build's uninst.exe (tests/CMakeLists.txt)"
#endif

using builder::Bytes;
using namespace testsupport;

namespace {

// Letters in code page 932 (bytes) and as wide text.
#define SO "\x83\x5C"   // katakana so, second byte 0x5C
#define HYO "\x95\x5C"  // "table", second byte 0x5C
const wchar_t kSo[] = L"\u30BD";
const wchar_t kHyo[] = L"\u8868";
const wchar_t kSoftware[] = L"\u30BD\u30D5\u30C8";             // "software", starts with so
const wchar_t kCyrillicData[] = L"\u0414\u0430\u043D\u043D\u044B\u0435";
const wchar_t kCyrillicNone[] = L"\u041D\u0435\u0442";

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool WideExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string WideContents(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    char buffer[256];
    DWORD got = 0;
    ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(h);
    return std::string(buffer, got);
}

// Deletes a folder and everything in it, whatever the names.
void RemoveTreeW(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

std::wstring WideFolder(int csidl) {
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

using Changes = std::vector<std::pair<std::wstring, std::wstring>>;

// The process's environment block with some variables set to other values.
std::vector<wchar_t> EnvironmentWith(const Changes& changes) {
    std::vector<wchar_t> block;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* p = own; *p; p += lstrlenW(p) + 1) {
        bool changed = false;
        for (const auto& c : changes)
            changed = changed || (_wcsnicmp(p, c.first.c_str(), c.first.size()) == 0 && p[c.first.size()] == L'=');
        if (!changed) block.insert(block.end(), p, p + lstrlenW(p) + 1);
    }
    FreeEnvironmentStringsW(own);
    for (const auto& c : changes) {
        std::wstring entry = c.first + L"=" + c.second;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

// Runs a wide command line with the environment changed, standard handles
// on NUL, for at most two minutes; the exit code, or -999 when it did not
// start or end.
int RunWide(std::wstring line, const Changes& changes = {}) {
    std::vector<wchar_t> environment = EnvironmentWith(changes);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                  environment.data(), nullptr, &si, &pi);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    if (!started) return -999;
    DWORD code = (DWORD)-999;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)code;
}

builder::FileSpec File(const std::string& name, const std::string& contents, uint32_t destType = kDestInstallFolder) {
    builder::FileSpec f;
    f.name = name;
    f.contents = BytesOf(contents);
    f.flags = entry::kSystemMaskBits;
    f.destType = destType;
    return f;
}

// A package of one language: the uninstaller (registered for the current
// user under display, its key removed again by the uninstaller) and files.
std::string WriteSetup(const std::string& folder, const std::string& display,
                       std::vector<builder::FileSpec> files) {
    builder::PackageSpec desc;
    EXPECT_TRUE(builder::ReadFileBytes(HostToWindowsPath(UNINST_EXE_PATH), &desc.uninstaller));
    builder::LanguageSpec lang;
    lang.displayName = display;
    lang.flags = lang::kUninstallRegistration;
    std::vector<std::string> g7(36);
    g7[0] = "Setup";
    lang.groups[7] = g7;
    builder::FileSpec u = File("uninst.exe", "");
    u.state = entry::kStateUninstaller;
    u.flags |= entry::kKeepAtUninstall;
    u.contents = builder::MakeUninstallerEntryData({"Remove"});
    lang.files.push_back(u);
    for (builder::FileSpec& f : files) lang.files.push_back(std::move(f));
    std::string key = kUninstallKey + display;
    lang.uninstallerBlock = builder::MakeUninstallerBlock(kUninstallVisualStyles, {{0x80000001u, key}});
    desc.languages.push_back(lang);
    Bytes stub;
    EXPECT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
    builder::WriteResult written;
    EXPECT_EQ(builder::WritePackage(desc, stub, &written), builder::kWriteOk) << written.message;
    std::string setup = JoinPath(folder, "setup.exe");
    EXPECT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
    return setup;
}

std::string LogText(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

// A registry value of the current user, put back as it was at the end.
class SavedUserValue {
  public:
    SavedUserValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
        HKEY h;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return;
        DWORD size = sizeof data_;
        existed_ = RegQueryValueExW(h, name, nullptr, &type_, data_, &size) == ERROR_SUCCESS;
        size_ = size;
        RegCloseKey(h);
    }
    ~SavedUserValue() {
        HKEY h;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key_, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
            ERROR_SUCCESS)
            return;
        if (existed_)
            RegSetValueExW(h, name_, 0, type_, data_, size_);
        else
            RegDeleteValueW(h, name_);
        RegCloseKey(h);
    }
    SavedUserValue(const SavedUserValue&) = delete;
    SavedUserValue& operator=(const SavedUserValue&) = delete;

  private:
    const wchar_t* key_;
    const wchar_t* name_;
    bool existed_ = false;
    DWORD type_ = 0, size_ = 0;
    BYTE data_[2 * MAX_PATH + 2] = {};
};

bool SetUserString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY h;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExW(h, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)(value.size() + 1) * 2);
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// The Japanese system: the installation folder, a sub-folder, a file name
// and a Start Menu folder all hold letters whose second byte is 0x5C, and
// the folder's name ends with one. The install puts every file where it
// belongs and registers the uninstaller there; the uninstaller removes the
// files, the shortcut, its folder and finally itself and its folder.
TEST(CodePage932, InstallsIntoAndRemovesFromDoubleByteFolders) {
    char locale[64] = "";
    GetEnvironmentVariableA("LC_ALL", locale, sizeof locale);
    ASSERT_STREQ(locale, "ja_JP.UTF-8") << "this test runs under LC_ALL=ja_JP.UTF-8, as ctest starts it";
    const char* missing = "the host lacks the locale ja_JP.UTF-8, which scripts/install-deps generates";
    ASSERT_EQ(GetACP(), 932u) << "Wine gave this program code page " << GetACP() << ", not 932: " << missing;
    // Wine takes the code page from the name in LC_ALL even when the host
    // lacks that locale, but then cannot store Japanese file names.
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::wstring letter = Wide(dir.path()) + L"\\" + kSo;
    ASSERT_TRUE(CreateDirectoryW(letter.c_str(), nullptr)) << "Wine cannot store Japanese file names: " << missing;
    RemoveDirectoryW(letter.c_str());
    const std::string display = UniqueName("setupkit-cp932-");
    const std::string menu = UniqueName("setupkit-cp932-");
    const std::wstring top = Wide(dir.path()) + L"\\" + kSoftware;
    const std::wstring folder = top + L"\\" + kHyo;
    builder::FileSpec linked = File(SO "\\" HYO ".txt", "second");
    linked.startMenuFolders = menu + SO;
    linked.startMenuName = HYO ".lnk";
    std::string setup = WriteSetup(dir.path(), display, {File("readme.txt", "first"), linked});
    const std::wstring menuFolder = WideFolder(CSIDL_PROGRAMS) + L"\\" + Wide(menu) + kSo;
    const std::wstring link = menuFolder + L"\\" + kHyo + L".lnk";

    std::string log = dir.Path("install.log");
    int installed = RunWide(L"\"" + Wide(setup) + L"\" /Q /LOG=" + Wide(log) + L" /D=" + folder);
    EXPECT_EQ(installed, 0) << LogText(log);
    EXPECT_EQ(WideContents(folder + L"\\readme.txt"), "first");
    EXPECT_EQ(WideContents(folder + L"\\" + kSo + L"\\" + kHyo + L".txt"), "second");
    EXPECT_TRUE(WideExists(link));
    HKEY key;
    wchar_t registered[MAX_PATH] = L"";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kUninstallKey + display).c_str(), 0, KEY_READ, &key) == 0) {
        DWORD size = sizeof registered - sizeof(wchar_t);
        RegQueryValueExW(key, L"UninstallString", nullptr, nullptr, (BYTE*)registered, &size);
        RegCloseKey(key);
    }
    EXPECT_EQ(std::wstring(registered), folder + L"\\uninst.exe");

    EXPECT_EQ(RunWide(L"\"" + folder + L"\\uninst.exe\" /Q"), 0);
    for (int i = 0; i < 150 && WideExists(folder); ++i) Sleep(100);  // the batch file ends it
    EXPECT_FALSE(WideExists(folder));
    EXPECT_FALSE(WideExists(link));
    EXPECT_FALSE(WideExists(menuFolder));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kUninstallKey + display));

    RemoveTreeW(top);
    RemoveTreeW(menuFolder);
    DeleteRegKey(HKEY_CURRENT_USER, kUninstallKey + display);
}

// The user's application data in a folder of Cyrillic letters, on a system
// whose code page (1252) has none: the installer spells the folder by its
// short name, so the files, the Quick Launch shortcut below it and their
// removal all work. Wine gives every existing folder a short name.
TEST(ShellFolders, AppDataBeyondTheCodePageIsReachedByItsShortName) {
    SavedUserValue userShellFolder(kUserShellFolders, L"AppData");
    SavedUserValue shellFolder(kShellFolders, L"AppData");
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::wstring appData = Wide(dir.path()) + L"\\" + kCyrillicData;
    ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));
    ASSERT_TRUE(SetUserString(kUserShellFolders, L"AppData", appData));
    ASSERT_EQ(WideFolder(CSIDL_APPDATA), appData);

    const std::string display = UniqueName("setupkit-appdata-");
    builder::FileSpec custom = File("b.txt", "custom", kDestCustom);
    custom.customFolder = "#AppData#\\Acme2";
    builder::FileSpec program = File("a.txt", "install folder");
    program.startMenuFolders = "#QuickLaunch#";
    program.startMenuName = display + ".lnk";
    std::string setup =
        WriteSetup(dir.path(), display, {program, File("Acme\\data.txt", "app data", kDestAppData), custom});
    std::string log = dir.Path("install.log");
    const std::wstring link = appData + L"\\Microsoft\\Internet Explorer\\Quick Launch\\" + Wide(display) + L".lnk";

    int installed = RunWide(L"\"" + Wide(setup) + L"\" /Q /LOG=" + Wide(log) + L" /D=" + Wide(dir.Path("App")));
    EXPECT_EQ(installed, 0) << LogText(log);
    EXPECT_EQ(WideContents(appData + L"\\Acme\\data.txt"), "app data");
    EXPECT_EQ(WideContents(appData + L"\\Acme2\\b.txt"), "custom");
    EXPECT_TRUE(WideExists(link));
    EXPECT_EQ(LogText(log).find('?'), std::string::npos) << LogText(log);

    EXPECT_EQ(RunWide(L"\"" + Wide(dir.Path("App\\uninst.exe")) + L"\" /S"), 0);
    EXPECT_FALSE(WideExists(appData + L"\\Acme"));
    EXPECT_FALSE(WideExists(appData + L"\\Acme2"));
    EXPECT_FALSE(WideExists(link));
    EXPECT_TRUE(WideExists(appData));  // the shell folder itself is never removed

    RemoveTreeW(appData);
    DeleteRegKey(HKEY_CURRENT_USER, kUninstallKey + display);
}

// A shell folder the code page cannot spell and that has no short name (a
// temporary folder of Cyrillic letters that does not exist yet: Wine has
// short names for every existing folder) stops the run before its first
// file, with the system's reason and the folder as the code page shows it.
TEST(ShellFolders, FolderWithoutASpellingStopsTheRunBeforeItsFirstFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::wstring temp = Wide(dir.path()) + L"\\" + kCyrillicNone;
    const std::string display = UniqueName("setupkit-temp-");
    std::string setup = WriteSetup(dir.path(), display, {File("a.txt", "first"), File("t.txt", "temp", kDestTemp)});
    std::string log = dir.Path("install.log");

    int code = RunWide(L"\"" + Wide(setup) + L"\" /Q /LOG=" + Wide(log) + L" /D=" + Wide(dir.Path("App")),
                       {{L"TMP", temp}, {L"TEMP", temp}});
    EXPECT_EQ(code, 1000) << LogText(log);
    EXPECT_FALSE(FileExists(dir.Path("App\\uninst.exe")));
    EXPECT_FALSE(FileExists(dir.Path("App\\a.txt")));
    std::string text = LogText(log);
    EXPECT_NE(text.find("run error 1000: " + dir.path() + "\\???\\: "), std::string::npos) << text;
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kUninstallKey + display));
    DeleteRegKey(HKEY_CURRENT_USER, kUninstallKey + display);
}

}  // namespace
