// Quiet installs (/Q) of the example packages under Wine: no window at all,
// every question answered unattended, the exit code saying how it went and
// the install log (/LOG=) saying what was done. A run that stopped on a
// hidden message box would never end: each run here has a time limit.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "example_package.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const char* const kUninstallKey = e2e::kNotesUninstallKey;
const char kExtensionKey[] = "Software\\Classes\\.notes";
const char kTypeKey[] = "Software\\Classes\\Acme.Notes.Document";
using e2e::Folder;
using e2e::Package;

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

struct QuietRun {
    bool finished = false;  // ended by itself within the time limit
    int exitCode = 0;
};

// The visible top-level windows of the processes in pids, "class \"title\"" each.
struct WindowSearch {
    const std::vector<DWORD>* pids;
    std::vector<std::string> seen;
};

BOOL CALLBACK NoteVisible(HWND w, LPARAM data) {
    WindowSearch* s = (WindowSearch*)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    bool ours = false;
    for (DWORD p : *s->pids) ours = ours || p == pid;
    if (!ours || !IsWindowVisible(w)) return TRUE;
    char cls[64] = "", title[128] = "";
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    s->seen.push_back(std::string(cls) + " \"" + title + "\"");
    return TRUE;
}

// The process root and every process it started, and theirs.
std::vector<DWORD> ProcessTree(DWORD root) {
    std::vector<DWORD> tree{root};
    std::vector<PROCESSENTRY32> all;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return tree;
    PROCESSENTRY32 p;
    p.dwSize = sizeof p;
    for (BOOL more = Process32First(snap, &p); more; more = Process32Next(snap, &p)) all.push_back(p);
    CloseHandle(snap);
    for (size_t i = 0; i < tree.size(); ++i)
        for (const PROCESSENTRY32& e : all)
            if (e.th32ParentProcessID == tree[i] && e.th32ProcessID != tree[i]) tree.push_back(e.th32ProcessID);
    return tree;
}

// Starts exe with the command line written as an administrator types it
// (the /D= folder unquoted, with its spaces) and waits for it, looking all
// the while for a window of it (or of a program it started) that shows:
// a quiet run shows none, and the test fails naming any it saw.
QuietRun RunRaw(const std::string& exe, const std::string& switches, DWORD timeoutMs = 120000) {
    std::string line = "\"" + exe + "\" " + switches;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    QuietRun r;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return r;
    std::vector<std::string> shown;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT && GetTickCount() - start < timeoutMs) {
        std::vector<DWORD> pids = ProcessTree(pi.dwProcessId);
        WindowSearch search{&pids, {}};
        EnumWindows(NoteVisible, (LPARAM)&search);
        for (const std::string& w : search.seen)
            if (std::find(shown.begin(), shown.end(), w) == shown.end()) shown.push_back(w);
    }
    for (const std::string& w : shown) ADD_FAILURE() << "the quiet run showed a window: " << w;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.finished = true;
        r.exitCode = (int)code;
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Quiet : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        if (!FileExists(Package("notes"))) GTEST_SKIP() << "run scripts/e2e-packages first";
        Forget();
    }
    void TearDown() override { Forget(); }
    // The example's registrations and shortcuts from any earlier run.
    static void Forget() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteRegKey(root, kUninstallKey);
            DeleteRegKey(root, "Software\\Acme");
        }
        RemoveTree(Folder(CSIDL_PROGRAMS) + "\\Acme Notes");
        RemoveTree(Folder(CSIDL_COMMON_PROGRAMS) + "\\Acme Notes");
        DeleteFileA((Folder(CSIDL_DESKTOPDIRECTORY) + "\\Acme Notes.lnk").c_str());
        DeleteFileA((Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Acme Notes.lnk").c_str());
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            for (const char* key : {kExtensionKey, kTypeKey}) DeleteRegKey(root, key);
    }
    std::string CopyOf(const std::string& name) {
        std::string copy = dir_.Path(name + "-setup.exe");
        EXPECT_TRUE(CopyFileA(Package(name).c_str(), copy.c_str(), FALSE));
        return copy;
    }
    std::string Log() const { return Contents(dir_.Path("install.log")); }
    std::string LogSwitch() const { return "/LOG=\"" + dir_.Path("install.log") + "\""; }
    TempDir dir_;
};

// The example into its default folder: the same files, shortcuts,
// registry values and uninstall registration as a wizard run, and a log
// that names each of them.
TEST_F(Quiet, InstallsTheExampleIntoItsDefaultFolder) {
    char programFiles[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
    std::string target = std::string(programFiles) + "\\Acme Notes";
    RemoveTree(target);

    QuietRun r = RunRaw(CopyOf("notes"), "/Q /N " + LogSwitch());
    ASSERT_TRUE(r.finished) << "the quiet run waited for someone";
    EXPECT_EQ(r.exitCode, 0) << Log();
    for (const char* file : {"notes.exe", "readme.txt", "uninst.exe", "templates\\letter.txt"})
        EXPECT_TRUE(FileExists(target + "\\" + file)) << file;
    std::string link = Folder(CSIDL_COMMON_PROGRAMS) + "\\Acme Notes\\Acme Notes.lnk";
    if (!FileExists(link)) link = Folder(CSIDL_PROGRAMS) + "\\Acme Notes\\Acme Notes.lnk";
    EXPECT_TRUE(FileExists(link));
    DWORD minutes = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_CURRENT_USER, "Software\\Acme\\Notes\\Settings", "AutoSaveMinutes", &minutes));
    EXPECT_EQ(minutes, 1u);
    std::string folder, uninstall;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, "Software\\Acme\\Notes", "InstallDir", &folder));
    EXPECT_EQ(folder, target);
    if (!ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &uninstall))
        ReadRegString(HKEY_CURRENT_USER, kUninstallKey, "UninstallString", &uninstall);
    // Quoted: the path holds a space.
    EXPECT_EQ(uninstall, "\"" + target + "\\uninst.exe\"");

    std::string log = Log();
    for (const std::string& line : std::vector<std::string>{"setup started: ", "language: 1, English", "folder: " + target,
                             "installed: " + target + "\\notes.exe", "installed: " + target + "\\readme.txt",
                             "shortcut: " + link, "registry: HKCU\\Software\\Acme\\Notes\\Settings [AutoSaveMinutes] = 1",
                             "uninstall registration: ", "uninstaller: " + target + "\\uninst.exe with its log",
                             "exit code 0\r\n"})
        EXPECT_TRUE(Has(log, line)) << line << "\n--- log:\n" << log;
    // The launch option is off (/N): the finish page's program did not start.
    EXPECT_FALSE(Has(log, "program started")) << log;
    RemoveTree(target);
}

// The example for the user alone: into the user's own programs folder, its
// registration, folder value and association under HKCU, the user's
// shortcuts; the registered quiet uninstall command removes all of it.
TEST_F(Quiet, APerUserPackageInstallsAndUninstallsForTheUserAlone) {
    if (!FileExists(Package("notes-user"))) GTEST_SKIP() << "run scripts/e2e-packages first";
    std::string target = Folder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Acme Notes";
    RemoveTree(target);
    QuietRun r = RunRaw(CopyOf("notes-user"), "/Q /N " + LogSwitch());
    ASSERT_TRUE(r.finished) << "the quiet run waited for someone";
    EXPECT_EQ(r.exitCode, 0) << Log();
    EXPECT_TRUE(FileExists(target + "\\notes.exe")) << Log();
    const std::string menu = "\\Acme Notes\\Acme Notes.lnk", desk = "\\Acme Notes.lnk";
    EXPECT_TRUE(FileExists(Folder(CSIDL_PROGRAMS) + menu));
    EXPECT_TRUE(FileExists(Folder(CSIDL_DESKTOPDIRECTORY) + desk));
    EXPECT_FALSE(FileExists(Folder(CSIDL_COMMON_PROGRAMS) + menu));
    EXPECT_FALSE(FileExists(Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + desk));
    std::string text;
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Acme\\Notes"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kExtensionKey));
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, "Software\\Acme\\Notes", "InstallDir", &text));
    EXPECT_EQ(text, target);
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, kUninstallKey, "InstallLocation", &text));
    EXPECT_EQ(text, target);
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, kExtensionKey, nullptr, &text));
    EXPECT_EQ(text, "Acme.Notes.Document");
    std::string quiet;
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, kUninstallKey, "QuietUninstallString", &quiet));
    EXPECT_EQ(quiet, "\"" + target + "\\uninst.exe\" /Q");

    QuietRun u = RunRaw(target + "\\uninst.exe", "/Q");
    ASSERT_TRUE(u.finished) << "the quiet uninstall waited for someone";
    EXPECT_EQ(u.exitCode, 0);
    // The uninstaller and its folder go last, through the batch file it leaves.
    for (int i = 0; i < 100 && DirectoryExists(target); ++i) Sleep(200);
    EXPECT_FALSE(DirectoryExists(target));
    EXPECT_FALSE(FileExists(Folder(CSIDL_PROGRAMS) + menu));
    EXPECT_FALSE(FileExists(Folder(CSIDL_DESKTOPDIRECTORY) + desk));
    for (const char* key : {kUninstallKey, "Software\\Acme\\Notes", kExtensionKey, kTypeKey})
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key)) << key;
}

// /L2 and a /D= folder with spaces, written unquoted as the last switch.
TEST_F(Quiet, InstallsInTheLanguageAndFolderTheSwitchesName) {
    std::string target = dir_.Path("Program Files\\Acme Notes 2");
    QuietRun r = RunRaw(CopyOf("notes"), "/Q /N /L2 " + LogSwitch() + " /D=" + target);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << Log();
    EXPECT_TRUE(FileExists(target + "\\notes.exe"));
    EXPECT_TRUE(FileExists(target + "\\uninst.exe"));
    std::string log = Log();
    EXPECT_TRUE(Has(log, "language: 2, ")) << log;
    EXPECT_TRUE(Has(log, "folder: " + target + "\r\n")) << log;
    EXPECT_TRUE(Has(log, "installed: " + target + "\\readme.txt")) << log;
}

// A file held open is replaced at the next restart: the run ends with -2,
// without a window and without the restart question.
TEST_F(Quiet, AFileInUseIsReplacedAtTheRestartAndTheExitCodeSaysSo) {
    std::string target = dir_.Path("Acme Notes");
    CreateDirectoryA(target.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(target + "\\readme.txt", "old readme"));
    HeldFiles held({target + "\\readme.txt"}, dir_.Path("ready"));
    ASSERT_TRUE(held.ok());
    QuietRun r = RunRaw(CopyOf("notes"), "/Q /N " + LogSwitch() + " /D=" + target);
    ASSERT_TRUE(r.finished) << "the quiet run waited for someone";
    EXPECT_EQ(r.exitCode, -2) << Log();
    EXPECT_EQ(Contents(target + "\\readme.txt"), "old readme");
    EXPECT_TRUE(FileExists(target + "\\notes.exe"));
    std::string log = Log();
    EXPECT_TRUE(Has(log, "in use, replaced at the next restart: " + target + "\\readme.txt")) << log;
    EXPECT_TRUE(Has(log, "a restart is needed")) << log;
    EXPECT_TRUE(Has(log, "exit code -2")) << log;
    RemoveStageRunRegistrations();  // no restart follows here
}

// A temporary copy (as from removable media) asks for a missing volume; in
// a quiet run nobody can insert it: the run gives up with 15 at once.
TEST_F(Quiet, AMissingVolumeEndsTheRunWithoutAPrompt) {
    if (!FileExists(Package("volumes"))) GTEST_SKIP() << "no split package";
    std::string disk = dir_.Path("disk");
    CreateDirectoryA(disk.c_str(), nullptr);
    std::string from = HostToWindowsPath(std::string(E2E_DIR) + "/volumes/setup.");
    for (const char* ext : {"exe", "D01", "D02", "D04"})
        CopyFileA((from + ext).c_str(), (disk + "\\setup." + ext).c_str(), FALSE);
    std::string target = dir_.Path("Split");
    QuietRun r = RunRaw(disk + "\\setup.exe", "/DEL /Q " + LogSwitch() + " /D=" + target, 60000);
    ASSERT_TRUE(r.finished) << "the quiet run waited for someone";
    EXPECT_EQ(r.exitCode, 15) << Log();
    EXPECT_EQ(Contents(target + "\\volume-a.bin").size(), 40000u);
    EXPECT_FALSE(FileExists(target + "\\volume-b.bin"));
    EXPECT_FALSE(FileExists(target + "\\volume-b.$$A"));
    std::string log = Log();
    EXPECT_TRUE(Has(log, "answered Cancel without asking")) << log;
    EXPECT_TRUE(Has(log, "run error 15")) << log;
}

// Switches that name what cannot be: a clear exit code, a log line where a
// log exists, nothing installed and no window.
TEST_F(Quiet, ImpossibleRequestsEndWithTheirExitCodeAndInstallNothing) {
    std::string setup = CopyOf("notes");
    std::string target = dir_.Path("Never");
    struct Case {
        std::string switches;
        int exitCode;
        const char* logLine;  // nullptr: no log is possible
    };
    const Case cases[] = {
        {"/Q /L3 " + LogSwitch() + " /D=" + target, 87, "the package has no language 3"},
        {"/Q /L0 " + LogSwitch() + " /D=" + target, 87, "the package has no language"},
        {"/Q " + LogSwitch() + " /D=Q:\\no drive\\Acme", 5, "run error 5"},
        {"/Q " + LogSwitch() + " /D=", 5, "run error 5"},
        {"/Q /LOG=\"" + dir_.Path("no such folder\\install.log") + "\" /D=" + target, 17, nullptr},
    };
    for (const Case& c : cases) {
        DeleteFileA(dir_.Path("install.log").c_str());
        QuietRun r = RunRaw(setup, c.switches, 60000);
        ASSERT_TRUE(r.finished) << c.switches;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.switches << "\n" << Log();
        EXPECT_FALSE(DirectoryExists(target)) << c.switches;
        if (c.logLine) {
            EXPECT_TRUE(Has(Log(), c.logLine)) << c.switches << "\n" << Log();
            EXPECT_TRUE(Has(Log(), "exit code " + std::to_string(c.exitCode))) << Log();
        }
    }
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kUninstallKey));
    // A preview (one page shown alone) installs nothing, quiet or not.
    if (FileExists(Package("preview"))) {
        QuietRun r = RunRaw(CopyOf("preview"), "/Q " + LogSwitch() + " /D=" + target, 60000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << Log();
        EXPECT_FALSE(DirectoryExists(target));
    }
}

// A drive without room: the run refuses before the first file and removes
// the folder it made for the install.
TEST_F(Quiet, AFullDriveIsRefusedBeforeAnyFile) {
    if (!FileExists("R:\\setupkit-full-disk")) GTEST_SKIP() << "no full drive R:";
    std::string target = "R:\\Acme Notes " + UniqueName("q");
    QuietRun r = RunRaw(CopyOf("notes"), "/Q /N " + LogSwitch() + " /D=" + target, 60000);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.exitCode == 11 || r.exitCode == 5) << r.exitCode << "\n" << Log();
    EXPECT_FALSE(DirectoryExists(target));
    EXPECT_TRUE(Has(Log(), "run error ")) << Log();
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

}  // namespace
