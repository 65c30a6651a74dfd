// The package reader and the installer's run modes on real files, registry
// and processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/records.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"

using builder::Bytes;

namespace {

// Host path of the build's setup.exe as a Windows path (Wine maps Z: to /).
std::string SetupExePath() {
    // Wine maps the Z: drive to the Unix root, so the host path in SETUP_EXE_PATH becomes a
    // Windows path once its forward slashes are turned into backslashes. For example,
    // "/build/setup.exe" becomes "Z:\build\setup.exe".
    std::string p = "Z:" + std::string(SETUP_EXE_PATH);
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// A folder under the user's temp directory that lasts as long as the object. It is removed with
// everything in it when the object goes out of scope, and operator/ joins a name onto it with a
// backslash.
class TempFolder {
  public:
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        // The process id and the tick count together keep folders from parallel test processes,
        // and from successive tests, apart.
        path_ = std::string(base) + "setupkit-pkg-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount());
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() { Remove(path_); }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

  private:
    // Deletes depth-first and removes each folder only after its contents are gone. The "." and
    // ".." entries must be skipped, or the recursion would walk back up and never end.
    static void Remove(const std::string& dir) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = fd.cFileName;
                if (name == "." || name == "..") continue;
                std::string full = dir + "\\" + name;
                // DeleteFileA refuses read-only files, so the attributes are cleared first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        // This only succeeds once every entry above has been removed.
        RemoveDirectoryA(dir.c_str());
    }
    std::string path_;
};

// The in/out block for EnumWindows. pid is the process to match, and found receives the matching
// window or stays null.
struct FindMain {
    DWORD pid;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first top-level window that belongs to f->pid and has
// the class "DezaDiClass". Returning TRUE keeps the enumeration going.
BOOL CALLBACK MatchMain(HWND w, LPARAM data) {
    FindMain* f = (FindMain*)data;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    char cls[64];
    if (owner == f->pid && GetClassNameA(w, cls, sizeof cls) && strcmp(cls, "DezaDiClass") == 0) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the setup program's class that belongs to pid.
HWND MainWindowOf(DWORD pid) {
    FindMain f = {pid, nullptr};
    EnumWindows(MatchMain, (LPARAM)&f);
    return f.found;
}

// Runs a command line and returns the exit code (0xDEAD on a timeout).
// When the program opens its wizard, the window's close box is used until
// the program ends (cancel, then the closing page), as a person would.
DWORD RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000) {
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::string cmd = commandLine;
    // CreateProcessA may write into the command-line buffer, so it gets a mutable copy. A start
    // failure returns 0xBAD, which keeps it apart from the 0xDEAD used for a timeout.
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xBAD;
    DWORD code = 0xDEAD, waited = 0;
    // Polls every 200 ms, so the default 60000 ms allows 300 polls. The close is posted again on
    // every poll because each one moves the wizard on by only one step.
    while (WaitForSingleObject(pi.hProcess, 200) == WAIT_TIMEOUT && (waited += 200) < timeoutMs) {
        HWND main = MainWindowOf(pi.dwProcessId);
        if (main) PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // A zero wait tells whether the process has ended. If the loop stopped on the time limit, the
    // process is killed and code keeps 0xDEAD.
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 0xDEAD);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Each test runs its own copy of setup.exe: two runs of the same program
// file at once are one installer to the single-instance test.
std::string PrivateSetupCopy(const TempFolder& dir) {
    std::string copy = dir / "stub-setup.exe";
    CopyFileA(SetupExePath().c_str(), copy.c_str(), FALSE);
    return copy;
}

// A zeroed config record with only the page size set (500 by 360). Tests add further fields to it.
Bytes ConfigRecord() {
    Bytes c(config::kFixedSize, 0);
    builder::SetU32(c, config::kPageWidth, 500);
    builder::SetU32(c, config::kPageHeight, 360);
    return c;
}

struct LanguageFields {
    std::string defaultFolder;
    uint32_t root = 0;
    std::string subkey, value, iniFile, iniSection, iniKey;
};

// The fixed part comes first and strings are appended after it. Each string field holds the record
// size just before its append, which is the offset of its text. Empty strings are skipped, so
// their fields stay 0.
Bytes LanguageRecord(const LanguageFields& f = LanguageFields()) {
    Bytes r(lang::kFixedSize, 0);
    for (uint32_t i = 0; i < lang::kPageSequenceSize; ++i) r[lang::kPageSequence + i] = 0xFF;
    auto put = [&r](uint32_t field, const std::string& s) {
        if (s.empty()) return;
        // For example, the first put stores kFixedSize in kDisplayName, and "Product" with its
        // terminating zero then starts at that offset.
        builder::SetU32(r, field, (uint32_t)r.size());
        builder::PutCString(r, s);
    };
    put(lang::kDisplayName, "Product");
    put(lang::kDefaultFolder, f.defaultFolder);
    builder::SetU32(r, lang::kFolderRoot, f.root);
    put(lang::kFolderSubkey, f.subkey);
    put(lang::kFolderValue, f.value);
    put(lang::kFolderIniFile, f.iniFile);
    put(lang::kFolderIniSection, f.iniSection);
    put(lang::kFolderIniKey, f.iniKey);
    // Entry 7 of the 4-byte string-group offset table points at the data appended here. The first
    // test reads it back with LookupString(7, 0) as "Setup".
    builder::SetU32(r, lang::kStringGroups + 4 * 7, (uint32_t)r.size());
    builder::PutU16(r, 1);
    builder::PutCString(r, "Setup");
    return r;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning void.
// If the read fails, the stub stays empty and the container is still assembled.
Bytes RealSetupWith(const Bytes& records, const Bytes& data = {}) {
    Bytes stub;
    EXPECT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
    return builder::AssembleContainer(stub, records, data);
}

// The language record is passed kMethodBzip2, so every load through these records goes through
// decompression. The config record uses AppendRecord's default method.
Bytes BasicRecords(const LanguageFields& f = LanguageFields()) {
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(f), kMethodBzip2);
    return r;
}

class PackageWin32 : public ::testing::Test {
  protected:
    // Every message box is answered with kIdOk, so no dialog can hold up a test.
    void SetUp() override {
        testsupport::StartFreshRun();
        gUi.showMessage = [](const char*, unsigned) { return (int)kIdOk; };
    }
    void TearDown() override { ResetPackageState(); }
    // Copies the path into gRun.setupPath, cut to kPathSize, and returns LoadPackage's result; the
    // tests expect 1 on success.
    int LoadFrom(const std::string& path) {
        CopyBounded(gRun.setupPath, kPathSize, path.c_str());
        return LoadPackage();
    }
};

TEST_F(PackageWin32, LoadsThePackageAppendedToTheRealSetupProgram) {
    TempFolder dir;
    std::string exe = dir / "setup.exe";
    ASSERT_TRUE(builder::WriteFileBytes(exe, RealSetupWith(BasicRecords(), Bytes(64, 3))));
    ASSERT_EQ(LoadFrom(exe), 1) << gPackage.loadError;
    EXPECT_STREQ(LookupString(7, 0), "Setup");
    // This matches the 64-byte data area passed to RealSetupWith.
    EXPECT_EQ(gPackage.dataSize, 64u);
}

TEST_F(PackageWin32, SetupProgramReadsItsPackageThroughTheSourceSwitch) {
    TempFolder dir;
    // The space in this folder name checks that a quoted /S path is taken whole.
    CreateDirectoryA((dir / "with space").c_str(), nullptr);
    std::string good = dir / "with space\\package.exe";
    std::string plain = dir / "package.exe";
    std::string damaged = dir / "damaged.exe";
    Bytes package = RealSetupWith(BasicRecords(), Bytes(16, 1));
    ASSERT_TRUE(builder::WriteFileBytes(good, package));
    ASSERT_TRUE(builder::WriteFileBytes(plain, package));
    Bytes cut = package;
    cut.resize(cut.size() - 8);  // data area no longer wholly in the file
    ASSERT_TRUE(builder::WriteFileBytes(damaged, cut));
    std::string exe = "\"" + PrivateSetupCopy(dir) + "\"";

    // A bare setup.exe carries no package: start-up fails with -1.
    EXPECT_EQ((int)RunProcess(exe), -1);
    EXPECT_EQ((int)RunProcess(exe + " /S\"" + good + "\""), 0);
    EXPECT_EQ((int)RunProcess(exe + " /S" + plain), 0);
    // Unquoted, the path ends at the space. The switch then names ".../package" with no extension,
    // which does not exist, so start-up fails.
    EXPECT_EQ((int)RunProcess(exe + " /S" + plain.substr(0, plain.size() - 4) + " x.exe"), -1);
    EXPECT_EQ((int)RunProcess(exe + " /S" + damaged), -1);
}

TEST_F(PackageWin32, StageAndConditionalRunsEndWithTheirExitCodes) {
    TempFolder dir;
    std::string stageCopy = dir / "stage.exe";
    std::string withData = dir / "withdata.exe";
    std::string conditional = dir / "conditional.exe";
    ASSERT_TRUE(builder::WriteFileBytes(stageCopy, RealSetupWith(BasicRecords())));
    ASSERT_TRUE(builder::WriteFileBytes(withData, RealSetupWith(BasicRecords(), Bytes(4, 1))));

    const char* key = "Software\\setupkit-tests\\Conditional";
    Bytes c = ConfigRecord();
    builder::SetU32(c, config::kCondRoot, 0x80000001);  // HKEY_CURRENT_USER
    // The subkey field holds the offset of the string appended right after it, in the same way as
    // put() in LanguageRecord.
    builder::SetU32(c, config::kCondSubkey, (uint32_t)c.size());
    builder::PutCString(c, key);
    Bytes records;
    builder::AppendRecord(records, kConfigRecord, c);
    builder::AppendRecord(records, kLanguageRecord, LanguageRecord());
    ASSERT_TRUE(builder::WriteFileBytes(conditional, RealSetupWith(records)));

    std::string exe = "\"" + PrivateSetupCopy(dir) + "\"";
    EXPECT_EQ((int)RunProcess(exe + " /B1 /S" + stageCopy), 0);
    EXPECT_EQ((int)RunProcess(exe + " /B7 /S" + stageCopy), 0);     // a slot that is not there runs nothing
    EXPECT_EQ((int)RunProcess(exe + " /B1 /S" + withData), -1);     // a stage copy ends at the data area

    // The key is removed before the first run so that run sees it absent, even with leftovers from
    // earlier runs. Both runs must end with 0.
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    EXPECT_EQ((int)RunProcess(exe + " /A /S" + conditional), 0);
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, key, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ((int)RunProcess(exe + " /A /S" + conditional), 0);
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

// The size passed includes the terminating zero, as RegSetValueExA needs for REG_SZ. A failing
// ASSERT here returns only from this helper, not from the test.
void SetValue(HKEY root, const char* subkey, const char* name, const std::string& data) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(root, subkey, &k), ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)data.c_str(), (DWORD)data.size() + 1);
    RegCloseKey(k);
}

TEST_F(PackageWin32, DerivesTheDefaultFolderFromRegistryAndIni) {
    TempFolder dir;
    std::string app = dir / "Games\\App";
    CreateDirectoryA((dir / "Games").c_str(), nullptr);
    CreateDirectoryA(app.c_str(), nullptr);
    // With this file in place, the quoted file path in "User" names an existing file whose folder
    // is app.
    builder::WriteFileBytes(app + "\\run.exe", Bytes{'M', 'Z'});
    std::string ini = dir / "paths.ini";
    WritePrivateProfileStringA("Paths", "Home", app.c_str(), ini.c_str());

    // Upper-case spelling in the registry comes back as the file system spells it.
    std::string shouted = app;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& ch : shouted) ch = (char)toupper((unsigned char)ch);
    const char* key = "Software\\setupkit-tests\\Folder";
    SetValue(HKEY_LOCAL_MACHINE, key, "Machine", app);
    SetValue(HKEY_CURRENT_USER, key, "User", "\"" + app + "\\run.exe\"");
    SetValue(HKEY_CURRENT_USER, key, "Upper", shouted);
    // This folder is never created.
    SetValue(HKEY_CURRENT_USER, key, "Missing", dir / "nothing-here");

    // Each case fills defaultFolder, root, subkey and value, plus the INI file, section and key
    // for the last case. It also gives the folder LoadPackage must leave in gRun.installFolder.
    // "#SourceDir#" expands to the folder holding setup.exe, and "#parent#" yields Games, the
    // parent of app.
    struct Case {
        const char* what;
        LanguageFields f;
        std::string expected;
    } cases[] = {
        {"machine value under root 4", {"C:\\Default", 4, key, "Machine\\User"}, app},
        {"root 4 falls back to the user's value", {"C:\\Default", 4, key, "Nothing\\User"}, app},
        {"quoted file path", {"C:\\Default", 1, key, "User"}, app},
        {"file system spelling", {"C:\\Default", 1, key, "Upper"}, app},
        {"parent option", {"#parent#", 2, key, "Machine"}, dir / "Games"},
        {"missing folder keeps the expanded default", {"#SourceDir#\\Prog", 1, key, "Missing"},
         dir.path() + "\\Prog"},
        {"INI value", {"C:\\Default", 1, "Software\\setupkit-tests\\None", "x", ini, "Paths", "Home"}, app},
    };
    for (const Case& c : cases) {
        std::string exe = dir / "setup.exe";
        ASSERT_TRUE(builder::WriteFileBytes(exe, RealSetupWith(BasicRecords(c.f))));
        // Cleared before each load so that the previous case's result cannot pass for this one.
        gRun.installFolder[0] = 0;
        ASSERT_EQ(LoadFrom(exe), 1) << c.what;
        EXPECT_STREQ(gRun.installFolder, c.expected.c_str()) << c.what;
    }
    // RegDeleteKeyA removes only the leaf key; "setupkit-tests" itself stays.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

}  // namespace
