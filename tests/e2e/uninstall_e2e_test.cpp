// Install -> uninstall round trips of the notes example under Wine: the
// product is installed through the wizard, then removed the way the system
// does it, through the registered uninstall command; afterwards the files
// and the registry are as they were before the install.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "support/snapshot.h"
#include "example_package.h"
#include "support/test_support.h"
#include "support/wizard_driver.h"
#include "wizard_walk.h"

using namespace testsupport;

namespace {

const char* const kUninstallKey = e2e::kNotesUninstallKey;
// The example's file association (the classes keys are left out of the
// snapshots: Wine changes them by itself).
const char kExtensionKey[] = "Software\\Classes\\.notes";
const char kTypeKey[] = "Software\\Classes\\Acme.Notes.Document";
using e2e::Folder;
using e2e::Package;

// What Wine itself keeps up to date while programs run (window placements,
// the shell's caches, per-program settings of the test harness).
const std::vector<std::string> kSystemsOwn = {
    "Software\\Wine\\",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\",
    "Software\\Microsoft\\RPC\\",
    "Software\\Classes\\",
};

// Everything an install of the example may touch.
struct MachineState {
    Snapshot programs, desktop, commonPrograms, commonDesktop, tests, machine, user;
};

MachineState Capture(const std::string& testFolder) {
    return {SnapshotFiles(Folder(CSIDL_PROGRAMS)),
            SnapshotFiles(Folder(CSIDL_DESKTOPDIRECTORY)),
            SnapshotFiles(Folder(CSIDL_COMMON_PROGRAMS)),
            SnapshotFiles(Folder(CSIDL_COMMON_DESKTOPDIRECTORY)),
            SnapshotFiles(testFolder),
            SnapshotRegistry(HKEY_LOCAL_MACHINE, "Software", kSystemsOwn),
            SnapshotRegistry(HKEY_CURRENT_USER, "Software", kSystemsOwn)};
}

std::vector<std::string> Changes(const MachineState& a, const MachineState& b) {
    std::vector<std::string> all;
    auto add = [&](const char* where, const Snapshot& x, const Snapshot& y,
                   const std::vector<std::string>& ignored) {
        for (const std::string& line : Differences(x, y, ignored))
            all.push_back(std::string(where) + " " + line);
    };
    add("programs", a.programs, b.programs, {});
    add("desktop", a.desktop, b.desktop, {});
    add("common programs", a.commonPrograms, b.commonPrograms, {});
    add("common desktop", a.commonDesktop, b.commonDesktop, {});
    add("test folder", a.tests, b.tests, {});
    add("HKLM", a.machine, b.machine, kSystemsOwn);
    add("HKCU", a.user, b.user, kSystemsOwn);
    return all;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Installs the notes example (a copy named exe) into target through every page.
void InstallNotes(const std::string& exe, const std::string& target) {
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe, {}));
    ASSERT_NO_FATAL_FAILURE(e2e::NotesToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target, 3000));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    // Neither the readme nor the program: the round trip leaves nothing running.
    if (d.IsChecked(1005)) d.Click(1005);
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);
}

// The registered uninstall command, from the all-users place or the user's.
std::string UninstallCommand() {
    std::string command;
    if (!ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &command))
        ReadRegString(HKEY_CURRENT_USER, kUninstallKey, "UninstallString", &command);
    return command;
}

// Whether an uninstaller's deletion batch is still at work: it takes back
// its launch-at-restart value only after the folder is gone, so a value
// naming a batch file that still exists means it has not ended yet.
bool DeletionBatchPending() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const auto& value : LaunchAtRestartValues(root)) {
            size_t start = value.second.find("if exist \"");
            if (start == std::string::npos) continue;
            start += 10;
            std::string batch = value.second.substr(start, value.second.find('"', start) - start);
            if (batch.find("delme") != std::string::npos && FileExists(batch)) return true;
        }
    }
    return false;
}

// Waits until path is gone and the batch that removes it has ended.
bool WaitUntilGone(const std::string& path, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 200) {
        if (!FileExists(path) && !DirectoryExists(path) && !DeletionBatchPending()) return true;
        Sleep(200);
    }
    return false;
}

// Runs the uninstaller as a person does: the confirmation, then the final message.
void UninstallThroughTheQuestions(const std::string& command) {
    WizardDriver u;
    ASSERT_TRUE(u.Start(command, {}));
    EXPECT_NE(u.Answer("Acme Notes", IDOK).find("Acme Notes"), std::string::npos);  // really remove?
    EXPECT_NE(u.Answer("Acme Notes", IDOK).find("Acme Notes"), std::string::npos);  // removed
    EXPECT_EQ(u.Wait(), 0u);
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        if (!FileExists(Package("notes"))) GTEST_SKIP() << "run scripts/e2e-packages first";
        // What other runs of the example left (the wizard tests install it
        // without removing it): the round trip starts from a machine
        // without the product.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteRegKey(root, kUninstallKey);
            DeleteRegKey(root, "Software\\Acme");
        }
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            for (const char* key : {kExtensionKey, kTypeKey}) DeleteRegKey(root, key);
        for (int programs : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS})
            RemoveTree(Folder(programs) + "\\Acme Notes");
        for (int desktop : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
            DeleteFileA((Folder(desktop) + "\\Acme Notes.lnk").c_str());
    }
    std::string CopyOf(const std::string& name) {
        std::string copy = dir_.Path("packages\\" + name + "-setup.exe");
        CreateDirectoryA(dir_.Path("packages").c_str(), nullptr);
        EXPECT_TRUE(CopyFileA(Package(name).c_str(), copy.c_str(), FALSE));
        return copy;
    }
    void InstallsByteForByteAndUninstalls(const std::string& name);
    TempDir dir_;
};

TEST_F(RoundTrip, TheRegisteredUninstallerLeavesFilesAndRegistryAsBefore) {
    std::string setup = CopyOf("notes");
    std::string target = dir_.Path("Acme Notes");
    MachineState before = Capture(dir_.path());

    InstallNotes(setup, target);
    ASSERT_TRUE(FileExists(target + "\\notes.exe"));
    MachineState installed = Capture(dir_.path());
    ASSERT_FALSE(Changes(before, installed).empty());

    // The installed uninstaller carries the product's identity too.
    EXPECT_EQ(e2e::VersionText(target + "\\uninst.exe", L"FileDescription"), L"Acme Notes Uninstaller");
    EXPECT_EQ(e2e::VersionText(target + "\\uninst.exe", L"ProductVersion"), L"2.1.0");

    // Quoted, for the path holds a space; run by its path.
    ASSERT_EQ(UninstallCommand(), "\"" + target + "\\uninst.exe\"");
    // The rest of the entry, for all users as the shortcuts.
    std::string text;
    DWORD number = 0;
    const std::pair<const char*, std::string> texts[] = {
        {"QuietUninstallString", "\"" + target + "\\uninst.exe\" /Q"},
        {"InstallLocation", target},
        {"DisplayIcon", target + "\\notes.exe"}};
    for (const auto& t : texts) {
        EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, t.first, &text)) << t.first;
        EXPECT_EQ(text, t.second) << t.first;
    }
    for (const char* flag : {"NoModify", "NoRepair"}) {
        EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKey, flag, &number)) << flag;
        EXPECT_EQ(number, 1u) << flag;
    }
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize", &number));
    EXPECT_GT(number, 0u);
    EXPECT_TRUE(FileExists(Folder(CSIDL_COMMON_PROGRAMS) + "\\Acme Notes\\Acme Notes.lnk"));
    EXPECT_TRUE(FileExists(Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Acme Notes.lnk"));
    // The association, under the machine's classes.
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kExtensionKey, nullptr, &text));
    EXPECT_EQ(text, "Acme.Notes.Document");
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, std::string(kTypeKey) + "\\shell\\open\\command", nullptr, &text));
    EXPECT_EQ(text, "\"" + target + "\\notes.exe\" \"%1\"");
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kExtensionKey));

    std::string command = target + "\\uninst.exe";
    UninstallThroughTheQuestions(command);
    // The program and its folder go last, through the batch file it leaves.
    EXPECT_TRUE(WaitUntilGone(target, 20000)) << Join(Differences(before.tests, SnapshotFiles(dir_.path())));

    std::vector<std::string> left = Changes(before, Capture(dir_.path()));
    EXPECT_TRUE(left.empty()) << Join(left);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kExtensionKey));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kTypeKey));
}

// The example with every file an LZMA item, and with its files in solid
// LZMA blocks: setup.exe decodes each into place, byte for byte, and the
// uninstaller removes them again.
void RoundTrip::InstallsByteForByteAndUninstalls(const std::string& name) {
    std::string setup = CopyOf(name);
    std::string target = dir_.Path("Acme Notes");
    MachineState before = Capture(dir_.path());

    InstallNotes(setup, target);
    const std::string sources = HostToWindowsPath(std::string(E2E_DIR) + "/src/" + name + "/files");
    for (const char* file : {"notes.exe", "readme.txt", "templates\\letter.txt", "dictionaries\\en.dic"}) {
        std::string installed, original;
        ASSERT_TRUE(ReadFileBytes(target + "\\" + file, &installed)) << file;
        ASSERT_TRUE(ReadFileBytes(sources + "\\" + file, &original)) << file;
        EXPECT_EQ(installed, original) << file;
    }

    // Quoted, for the path holds a space; run by its path.
    ASSERT_EQ(UninstallCommand(), "\"" + target + "\\uninst.exe\"");
    // Another program takes the extension after the install: it keeps it.
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kExtensionKey, nullptr, "Other.Document"));
    UninstallThroughTheQuestions(target + "\\uninst.exe");
    EXPECT_TRUE(WaitUntilGone(target, 20000));
    std::vector<std::string> left = Changes(before, Capture(dir_.path()));
    EXPECT_TRUE(left.empty()) << Join(left);
    std::string text;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kExtensionKey, nullptr, &text));
    EXPECT_EQ(text, "Other.Document");
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kTypeKey));
    DeleteRegKey(HKEY_LOCAL_MACHINE, kExtensionKey);
}

TEST_F(RoundTrip, AnLzmaPackageInstallsItsFilesAndUninstalls) {
    if (!FileExists(Package("notes-lzma"))) GTEST_SKIP() << "run scripts/e2e-packages first";
    InstallsByteForByteAndUninstalls("notes-lzma");
}

TEST_F(RoundTrip, ASolidLzmaPackageInstallsItsFilesAndUninstalls) {
    if (!FileExists(Package("notes-solid"))) GTEST_SKIP() << "run scripts/e2e-packages first";
    InstallsByteForByteAndUninstalls("notes-solid");
}

// Installs the later version (one language, no licence) into target.
void InstallUpdate(const std::string& exe, const std::string& target) {
    WizardDriver d;
    ASSERT_TRUE(d.Start(exe, {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target, e2e::kNoFolderQuestion));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);
}

int Registrations() {
    int n = 0;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key;
        if (RegOpenKeyExA(root, kUninstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            ++n;
            RegCloseKey(key);
        }
    }
    return n;
}

// A later version with "remove the earlier installation" runs the earlier
// uninstaller quietly first: what only the earlier version had is gone, the
// later one is registered once, and its own uninstaller then restores the
// machine as it was before both.
TEST_F(RoundTrip, ALaterVersionRemovesTheEarlierInstallFirst) {
    std::string first = CopyOf("notes");
    std::string update = CopyOf("notes-update");
    std::string target = dir_.Path("Acme Notes");
    MachineState before = Capture(dir_.path());

    InstallNotes(first, target);
    ASSERT_TRUE(FileExists(target + "\\templates\\letter.txt"));
    InstallUpdate(update, target);

    EXPECT_TRUE(FileExists(target + "\\notes.exe"));
    EXPECT_TRUE(FileExists(target + "\\uninst.exe"));
    EXPECT_FALSE(DirectoryExists(target + "\\templates"));
    EXPECT_FALSE(DirectoryExists(target + "\\dictionaries"));
    EXPECT_EQ(Registrations(), 1);
    // Quoted, for the path holds a space; run by its path.
    ASSERT_EQ(UninstallCommand(), "\"" + target + "\\uninst.exe\"");
    std::string command = target + "\\uninst.exe";

    UninstallThroughTheQuestions(command);
    EXPECT_TRUE(WaitUntilGone(target, 20000)) << Join(Differences(before.tests, SnapshotFiles(dir_.path())));
    std::vector<std::string> left = Changes(before, Capture(dir_.path()));
    EXPECT_TRUE(left.empty()) << Join(left);
}

// The unattended cycle an administrator runs: setup.exe /Q, then the
// registered uninstaller with /S. A silent uninstaller keeps its own file
// (it does not delete itself), so that file and its folder are all that is
// left; without them the machine is as before: the maker's keys the install
// made are gone, and empty ones that were there before the install stay.
void QuietInstallAndSilentUninstall(const std::string& setup, const std::string& target,
                                    const std::string& testFolder,
                                    void (*checkInstalled)(const std::string& uninstaller) = nullptr) {
    MachineState before = Capture(testFolder);

    ProcessResult install = RunProcess(setup, {"/Q", "/N", "/D=" + target}, 120000);
    ASSERT_TRUE(install.started && !install.timed_out);
    ASSERT_EQ(install.exit_code, 0u);
    ASSERT_TRUE(FileExists(target + "\\notes.exe"));
    // A path without a space is registered as it is.
    ASSERT_EQ(UninstallCommand(), target + "\\uninst.exe");
    std::string command = target + "\\uninst.exe";
    if (checkInstalled) checkInstalled(command);

    ProcessResult removal = RunProcess(command, {"/S"}, 120000);
    ASSERT_TRUE(removal.started && !removal.timed_out);
    EXPECT_EQ(removal.exit_code, 0u);
    EXPECT_TRUE(DeleteFileA(command.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(target.c_str())) << Join(Differences(before.tests, SnapshotFiles(testFolder)));
    std::vector<std::string> left = Changes(before, Capture(testFolder));
    EXPECT_TRUE(left.empty()) << Join(left);
}

TEST_F(RoundTrip, AQuietInstallAndASilentUninstallLeaveTheMachineAsBefore) {
    QuietInstallAndSilentUninstall(CopyOf("notes"), dir_.Path("AcmeQuiet"), dir_.path());
}

// The installed uninstaller of a signed package is the signed program
// whole, certificate table and all (a WIN_CERTIFICATE: u32 length, u16
// revision 0x200, u16 type 2 = PKCS#7), with the records and the log after
// the table; it reads them from there and removes the product.
void ExpectSignedUninstallerWithItsLog(const std::string& uninstaller) {
    std::string file;
    ASSERT_TRUE(ReadFileBytes(uninstaller, &file));
    auto u32 = [&](size_t at) { return at + 4 <= file.size() ? *(const uint32_t*)&file[at] : 0u; };
    size_t pe = u32(0x3C);
    size_t table = u32(pe + 24 + 128), size = u32(pe + 24 + 132);
    ASSERT_NE(table, 0u);
    ASSERT_LT(table + size, file.size());
    EXPECT_EQ(u32(table + 4), 0x00020200u);   // revision 0x200, type 2
    EXPECT_EQ(file.compare(file.size() - 8, 4, "\x7F\x7F\x02\x00", 4), 0);  // the log's end record
}

TEST_F(RoundTrip, ASignedPackageInstallsAndItsSignedUninstallerRemovesIt) {
    if (!FileExists(Package("notes-signed"))) GTEST_SKIP() << "no signed package (needs osslsigncode)";
    QuietInstallAndSilentUninstall(CopyOf("notes-signed"), dir_.Path("AcmeSigned"), dir_.path(),
                                   ExpectSignedUninstallerWithItsLog);
}

TEST_F(RoundTrip, EmptyMakersKeysFromBeforeTheInstallStay) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(root, "Software\\Acme", &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    QuietInstallAndSilentUninstall(CopyOf("notes"), dir_.Path("AcmeQuiet"), dir_.path());
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Acme"));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) DeleteRegKey(root, "Software\\Acme");
}

}  // namespace
