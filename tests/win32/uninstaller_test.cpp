// The real uninst.exe under Wine: uninstaller files made of the program and
// a record stream composed here, laid out with files, shortcuts and registry
// values in the prefix, run and checked.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit/uninstaller/stream_fixture.h"
#include "support/test_support.h"
#include "support/wizard_driver.h"

#ifndef UNINST_EXE_PATH
#error "UNINST_EXE_PATH must name the build's uninst.exe (tests/CMakeLists.txt)"
#endif

using namespace testsupport;
using namespace streamfixture;

namespace {

const char kSharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const DWORD kFailed = 0xFFFFFFFFu;  // exit code -1

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

class Uninstaller : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(ReadFileBytes(HostToWindowsPath(UNINST_EXE_PATH), &program_));
        app_ = dir_.Path("App");
        ASSERT_TRUE(CreateDirectoryA(app_.c_str(), nullptr));
        exe_ = JoinPath(app_, "uninst.exe");
    }
    void TearDown() override {
        for (const std::string& v : sharedValues_) DeleteRegValue(HKEY_LOCAL_MACHINE, kSharedKey, v.c_str());
    }
    // The uninstaller file: the program, then the stream.
    void Write(const Bytes& stream) { ASSERT_TRUE(WriteFileBytes(exe_, program_ + Str(stream))); }
    // A file with its folders.
    std::string Put(const std::string& relative, DWORD attributes = 0) {
        std::string path = dir_.Path(relative);
        for (size_t at = dir_.path().size() + 1; (at = path.find('\\', at)) != std::string::npos; ++at)
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
        EXPECT_TRUE(WriteFileBytes(path, relative));
        if (attributes) SetFileAttributesA(path.c_str(), attributes);
        return path;
    }
    void Shared(const std::string& path, DWORD count) {
        sharedValues_.push_back(path);
        ASSERT_TRUE(SetRegDword(HKEY_LOCAL_MACHINE, kSharedKey, path.c_str(), count));
    }
    ProcessResult Run(const std::vector<std::string>& args) { return RunProcess(exe_, args, 60000); }
    bool Exists(const std::string& relative) {
        std::string p = dir_.Path(relative);
        return FileExists(p) || DirectoryExists(p);
    }

    TempDir dir_;
    std::string program_, app_, exe_;
    std::vector<std::string> sharedValues_;
};

Bytes Stream(const std::vector<std::vector<LogFile>>& sections, const std::vector<LogKey>& keys = {},
             const std::vector<LogShortcut>& shortcuts = {}) {
    Bytes s;
    AddTexts(s, StandardTexts());
    for (const auto& files : sections) AddFiles(s, files);
    if (!shortcuts.empty()) AddShortcuts(s, shortcuts);
    AddOptions(s, 2);
    if (!keys.empty()) AddKeys(s, keys);
    AddEnd(s);
    return s;
}

TEST_F(Uninstaller, QuietRunRemovesBothSectionsAndDotFoldersButLeavesItself) {
    Put("App\\a.txt");
    Put("App\\data\\b.txt");
    Put("App\\data\\deep\\c.txt");
    Put("App\\logs\\run.log");
    Put("Outside\\Lib\\x.dll");
    Put("App\\keep.txt");  // not in the log
    // The extra list takes what the program wrote itself, in sub-folders too.
    Put("App\\cache\\one.tmp");
    Put("App\\cache\\sub\\two.tmp");
    Bytes s;
    AddTexts(s, StandardTexts());
    AddFiles(s, {{".", "a.txt"}, {".\\data", "b.txt"}, {".\\logs", ""}});
    AddOptions(s, 2);
    AddFiles(s, {{".\\data\\deep", "c.txt"}, {dir_.Path("Outside\\Lib"), "x.dll"}});
    AddPatterns(s, {"cache\\*.tmp"});
    AddEnd(s);
    Write(s);
    ProcessResult r = Run({"/S"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0u);
    for (const char* gone : {"App\\a.txt", "App\\data\\b.txt", "App\\data\\deep", "App\\data",
                             "Outside\\Lib", "Outside", "App\\cache"})
        EXPECT_FALSE(Exists(gone)) << gone;
    EXPECT_TRUE(Exists("App\\logs\\run.log"));  // a folder record never takes files with it
    EXPECT_TRUE(Exists("App\\keep.txt"));
    EXPECT_TRUE(FileExists(exe_));  // /S: no self-deletion
    EXPECT_TRUE(DirectoryExists(dir_.path()));
}

TEST_F(Uninstaller, NewestFirstWithQuestionsThenDeletesItselfThroughTheBatchFile) {
    // Shared files without a count are asked about all the same; the order
    // of the questions shows the newer section goes first.
    std::string older = Put("App\\older.dll");
    std::string newer = Put("App\\newer.dll");
    Put("App\\bin\\tool.exe");
    Write(Stream({{{".", "older.dll", 0x01}, {".\\bin", "tool.exe"}}, {{".", "newer.dll", 0x01}}}));
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe_, {}));
    EXPECT_NE(d.Answer("Remove the product?", IDOK), "");
    EXPECT_NE(d.Answer(newer, IDYES), "");
    EXPECT_NE(d.Answer(older, IDNO), "");
    EXPECT_NE(d.Answer("The product was removed.", IDOK), "");
    EXPECT_EQ(d.Wait(30000), 0u);
    EXPECT_FALSE(FileExists(newer));
    EXPECT_TRUE(FileExists(older));
    EXPECT_FALSE(Exists("App\\bin"));

    // No: the older file keeps the folder; the batch file removes the
    // program, and the folder only once empty.
    for (int i = 0; i < 150 && FileExists(exe_); ++i) Sleep(100);
    EXPECT_FALSE(FileExists(exe_));
    EXPECT_TRUE(DirectoryExists(app_));
    DeleteFileA(older.c_str());
}

const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The batch file a self-deletion command runs: the last quoted part.
std::string BatchOf(const std::string& command) {
    size_t at = command.rfind(" \"");
    return at == std::string::npos || command.size() < at + 3 ? "" : command.substr(at + 2, command.size() - at - 3);
}

// The launch-at-restart value that the self-deletion of program left: its
// name and command (found through the batch file, which names program).
bool FindSelfDeleteValue(const std::string& program, std::string* name, std::string* command) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    char valueName[256];
    BYTE data[1024];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof valueName, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        data[dataSize] = 0;
        std::string text = (const char*)data, batch;
        if (type == REG_SZ && text.find("/C if exist") != std::string::npos &&
            ReadFileBytes(BatchOf(text), &batch) && batch.find(program) != std::string::npos) {
            *name = valueName;
            *command = text;
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}

TEST_F(Uninstaller, BatchFileRemovesTheProgramAndItsFolder) {
    Put("App\\a.txt");
    Write(Stream({{{".", "a.txt"}}}));
    ProcessResult r = Run({"/Q"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0u);
    for (int i = 0; i < 150 && DirectoryExists(app_); ++i) Sleep(100);
    EXPECT_FALSE(DirectoryExists(app_));
}

TEST_F(Uninstaller, ALockedProgramIsGivenUpOnAndLeftToTheNextStart) {
    // Held by another process for longer than the batch tries: the batch
    // gives up and ends (the file, freed later, stays), and the command left
    // for the next start of the system finishes the work then.
    Put("App\\a.txt");
    Write(Stream({{{".", "a.txt"}}}));
    HeldFiles held({exe_}, dir_.Path("held.ready"), true);
    ASSERT_TRUE(held.ok());
    ProcessResult r = Run({"/Q"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0u);
    std::string name, command;
    ASSERT_TRUE(FindSelfDeleteValue(exe_, &name, &command));
    std::string batch = BatchOf(command);
    Sleep(25000);  // longer than the batch tries
    held.Release();
    Sleep(3000);
    EXPECT_TRUE(FileExists(exe_)) << "the batch was still trying after its limit";
    EXPECT_TRUE(FileExists(batch));

    // The next start runs the command: the batch deletes the program, the
    // folder and itself, and takes back its value.
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::string line = command;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_FALSE(FileExists(exe_));
    EXPECT_FALSE(DirectoryExists(app_));
    EXPECT_FALSE(FileExists(batch));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kRunOnce, name.c_str()));
    DeleteRegValue(HKEY_LOCAL_MACHINE, kRunOnce, name.c_str());
    DeleteFileA(batch.c_str());
}

TEST_F(Uninstaller, SharedCountsDecideWhetherTheFileGoes) {
    std::string stays = Put("Common\\twice.dll");
    std::string goes = Put("Common\\once.dll");
    Shared(stays, 2);
    Shared(goes, 1);
    std::string common = dir_.Path("Common");
    Write(Stream({{{common, "twice.dll", 0x01}, {common, "once.dll", 0x01}}}));
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe_, {"/S"}));
    std::string asked = d.Answer("Shared file no longer used", IDYES);
    EXPECT_NE(asked.find(goes), std::string::npos) << asked;
    EXPECT_EQ(d.Wait(30000), 0u);
    EXPECT_FALSE(FileExists(goes));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kSharedKey, goes.c_str()));
    EXPECT_TRUE(FileExists(stays));
    DWORD count = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kSharedKey, stays.c_str(), &count));
    EXPECT_EQ(count, 1u);
}

TEST_F(Uninstaller, YesToAllRemovesEveryReadOnlyFileAskingOnce) {
    std::vector<std::string> files;
    for (const char* name : {"App\\r1.txt", "App\\r2.txt", "App\\r3.txt"})
        files.push_back(Put(name, FILE_ATTRIBUTE_READONLY));
    Write(Stream({{{".", "r1.txt"}, {".", "r2.txt"}, {".", "r3.txt"}}}));
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe_, {"/S"}));
    std::string asked = d.AnswerDialog(1002, 1002);  // 1002: Yes to all
    EXPECT_NE(asked.find("r3.txt"), std::string::npos) << asked;  // the last record comes first
    EXPECT_EQ(d.Wait(20000), 0u);  // a second question would keep it waiting
    for (const std::string& f : files) EXPECT_FALSE(FileExists(f)) << f;
}

TEST_F(Uninstaller, RegistryKeysAndSingleValues) {
    ScopedRegKey key;
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key.Subkey("Values"), "Gone", "1"));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key.Subkey("Values"), "Kept", "2"));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key.Subkey("Tree\\Deep\\Deeper"), "v", "3"));
    Write(Stream({}, {{0x80000001u, key.Subkey("Values") + "\\\\Gone"},
                      {0x80000001u, key.Subkey("Tree")},
                      {0x80000001u, "\\"},
                      {0x80000001u, ""},
                      {0x12345678u, key.key()}}));
    ProcessResult r = Run({"/S"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, key.Subkey("Values"), "Gone"));
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, key.Subkey("Values"), "Kept"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key.Subkey("Tree")));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key.key()));
}

// After a listed key goes, its empty parents go only when the install's log
// names them as made by the install; a parent that was there before stays,
// and with it every key above it. A log without such names (an older
// installer's) removes no parent.
TEST_F(Uninstaller, OnlyTheParentsTheInstallMadeGoWhenLeftEmpty) {
    ScopedRegKey key;
    for (const char* product : {"Made\\Product", "Before\\Product", "Deep\\Kept\\Product", "Older\\Product"})
        ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key.Subkey(product), "v", "1"));
    Bytes s;
    AddTexts(s, StandardTexts());
    AddKeys(s, {{0x80000001u, key.Subkey("Made\\Product")},
                {0x80000001u, key.Subkey("Before\\Product")},
                {0x80000001u, key.Subkey("Deep\\Kept\\Product")}});
    // "Before" is named under another root; "Deep\Kept" was there before.
    AddKeys(s, {{0x80000001u, key.Subkey("Made")}, {0x80000002u, key.Subkey("Before")},
                {0x80000001u, key.Subkey("Deep")}},
            kLogNewKeyParents);
    AddEnd(s);
    Write(s);
    ProcessResult r = Run({"/S"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0u);
    for (const char* gone : {"Made", "Before\\Product", "Deep\\Kept\\Product"})
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key.Subkey(gone))) << gone;
    for (const char* kept : {"Before", "Deep\\Kept"}) EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key.Subkey(kept))) << kept;

    // An older installer's log names no parents: none goes.
    Bytes t;
    AddTexts(t, StandardTexts());
    AddKeys(t, {{0x80000001u, key.Subkey("Older\\Product")}});
    AddEnd(t);
    Write(t);
    r = Run({"/S"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key.Subkey("Older\\Product")));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key.Subkey("Older")));
}

// Options naming a command: cmd.exe writes a marker file.
Bytes StreamWithCommand(const std::vector<LogFile>& files, const std::string& marker) {
    Bytes s;
    AddTexts(s, StandardTexts());
    AddFiles(s, files);
    AddOptions(s, 0x3, "\"#System#\\cmd.exe\" /C echo ran> \"" + marker + "\"");
    AddEnd(s);
    return s;
}

TEST_F(Uninstaller, ForAnInstallerRemovesWithoutQuestionsAndLeavesItself) {
    Put("App\\a.txt");
    Put("App\\shared.dll");
    Put("App\\ro.txt", FILE_ATTRIBUTE_READONLY);
    std::string marker = dir_.Path("marker.txt");
    Bytes s;
    AddTexts(s, {"Uninstall", "Remove?", "Done.", "Y", "YA", "N", "NA", "", "", "", ""});  // 9, 10 empty
    AddFiles(s, {{".", "a.txt"}, {".", "shared.dll", 0x01}, {".", "ro.txt"}});
    AddOptions(s, 0x3, "\"#System#\\cmd.exe\" /C echo ran> \"" + marker + "\"");
    AddEnd(s);
    Write(s);
    ProcessResult r = Run({"/X"});
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_FALSE(Exists("App\\a.txt"));
    EXPECT_FALSE(Exists("App\\shared.dll"));  // empty text 10: Yes
    EXPECT_FALSE(Exists("App\\ro.txt"));      // empty text 9: Yes to all
    EXPECT_FALSE(FileExists(marker));         // /X alone skips the command
    // Whatever it started (a self-deletion would be a batch run) has ended.
    EXPECT_TRUE(WaitForProcessesStartedBy(r.pid));
    EXPECT_TRUE(FileExists(exe_));

    // /X /S runs it, waiting for it.
    Write(StreamWithCommand({}, marker));
    r = Run({"-x", "-S"});
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(FileExists(marker));
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    return SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE) ? path : "";
}

TEST_F(Uninstaller, ShortcutFoldersGoUpToTheirDepthAndNeverThePrograms) {
    std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    std::string maker = JoinPath(programs, UniqueName("Maker"));
    std::string product = JoinPath(maker, "Product");
    std::string greedy = JoinPath(programs, UniqueName("Greedy"));
    for (const std::string& f : {maker, product, greedy}) ASSERT_TRUE(CreateDirectoryA(f.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(JoinPath(product, "Product.lnk"), "link"));
    ASSERT_TRUE(WriteFileBytes(JoinPath(greedy, "Greedy.lnk"), "link"));
    Write(Stream({}, {}, {{1, product, "", "Product.lnk"}, {5, greedy, "", "Greedy.lnk"}}));
    ProcessResult r = Run({"/S"});
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_FALSE(DirectoryExists(product));
    EXPECT_FALSE(DirectoryExists(maker));
    EXPECT_FALSE(DirectoryExists(greedy));
    EXPECT_TRUE(DirectoryExists(programs));
    RemoveTree(maker);
    RemoveTree(greedy);
}

TEST_F(Uninstaller, FileInUseAndCancelRemovesNothing) {
    std::string held = Put("App\\running.exe");
    Put("App\\other.txt");
    Write(Stream({{{".", "other.txt"}, {".", "running.exe", 0x08}}}));
    HeldFiles hold({held}, dir_.Path("ready"));
    ASSERT_TRUE(hold.ok());
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe_, {}));
    EXPECT_NE(d.Answer("Remove the product?", IDOK), "");
    EXPECT_NE(d.Answer("Some files are in use.", IDRETRY), "");  // still in use: asked again
    EXPECT_NE(d.Answer("Some files are in use.", IDCANCEL), "");
    EXPECT_EQ(d.Wait(30000), 0u);
    EXPECT_TRUE(Exists("App\\running.exe"));
    EXPECT_TRUE(Exists("App\\other.txt"));
    EXPECT_TRUE(WaitForProcessesStartedBy(d.pid()));
    EXPECT_TRUE(FileExists(exe_));
}

TEST_F(Uninstaller, TruncatedStreamShowsTheReadErrorAndRemovesNothing) {
    Put("App\\a.txt");
    Bytes s = Stream({{{".", "a.txt"}}});
    s.resize(s.size() - 12);  // the end record and part of the options are missing
    Write(s);
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe_, {}));
    std::string shown = d.Answer("Cannot read the uninstall data", IDOK);
    EXPECT_NE(shown.find("uninst.exe"), std::string::npos) << shown;
    EXPECT_EQ(d.Wait(30000), kFailed);
    EXPECT_TRUE(Exists("App\\a.txt"));
    EXPECT_TRUE(FileExists(exe_));

    // The bare program without any stream behind it is no better.
    ASSERT_TRUE(WriteFileBytes(exe_, program_));
    EXPECT_EQ(Run({"/S"}).exit_code, kFailed);
}

}  // namespace
