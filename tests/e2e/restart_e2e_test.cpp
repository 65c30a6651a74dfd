// Runs around removable media and restarts under Wine: a setup started from
// a CD-ROM drive goes on from a temporary copy of itself, so that the disk
// can be changed, and that copy is deleted at the next restart; an install
// that needs a restart leaves its remaining actions to a copy that the
// system runs once after the restart ("wineboot -r" plays the restart).
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wizard_driver.h"
#include "wizard_walk.h"

using namespace testsupport;

namespace {

// scripts/test maps build/e2e/cd as drive M: and declares it a CD-ROM drive.
const char kCdRoot[] = "M:\\";

std::string E2ePath(const std::string& relative) {
    return HostToWindowsPath(std::string(E2E_DIR) + "/" + relative);
}

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

// The value the system keeps for renames and deletions at the next restart.
std::string PendingRenames() {
    HKEY key;
    std::string all;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return all;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        size) {
        all.resize(size);
        RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, (BYTE*)&all[0], &size);
        for (char& c : all)
            if (c == 0) c = '|';
    }
    RegCloseKey(key);
    return all;
}

// From the CD-ROM drive the program copies itself to "_inst<n>.exe" in the
// temporary folder and goes on there; the copy asks for the next disk when
// it is missing, finishes the install from the disk in the drive, and is
// marked for deletion at the next restart. The copy holds the program and
// the package records, no file data; returns it and the setup.exe it came from.
void RunFromCd(const std::string& package, std::string* head, std::string* setup) {
    if (GetDriveTypeA(kCdRoot) != DRIVE_CDROM) GTEST_SKIP() << "no CD-ROM drive M:";
    if (!FileExists(E2ePath(package + "/setup.exe"))) GTEST_SKIP() << "no package " << package;
    TempDir dir;
    std::string cd = E2ePath("cd");
    RemoveTree(cd);
    CreateDirectoryA(cd.c_str(), nullptr);
    for (const char* ext : {"exe", "D01", "D03", "D04"})
        CopyFileA(E2ePath(package + "/setup." + ext).c_str(), (cd + "\\setup." + ext).c_str(), FALSE);
    std::string target = dir.Path("Split");

    WizardDriver d;
    ASSERT_TRUE(d.Start(std::string(kCdRoot) + "setup.exe", {}));
    std::string copy;
    ASSERT_TRUE(d.FollowChild("_inst", 15000, &copy));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target));
    d.Press(1);
    std::string prompt;
    for (int i = 0; i < 300 && prompt.empty(); ++i, Sleep(100)) prompt = d.MessageBoxText();
    EXPECT_NE(prompt.find("disk 3"), std::string::npos) << prompt;
    ASSERT_TRUE(CopyFileA(E2ePath(package + "/setup.D02").c_str(), (cd + "\\setup.D02").c_str(), FALSE));
    d.Answer("insert", IDOK);
    ASSERT_TRUE(d.WaitPage("finish", 60000)) << d.Page() << " [" << d.MessageBoxText() << "]";
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);
    EXPECT_EQ(Contents(target + "\\volume-a.bin").size(), 40000u);
    EXPECT_EQ(Contents(target + "\\volume-b.bin").size(), 40000u);

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    *head = Contents(std::string(temp) + copy);
    *setup = Contents(cd + "\\setup.exe");
    EXPECT_GT(head->size(), 1000u);
    EXPECT_LT(head->size(), setup->size());
    EXPECT_NE(PendingRenames().find(copy), std::string::npos) << PendingRenames();
    RemoveTree(cd);
    CreateDirectoryA(cd.c_str(), nullptr);  // the drive's folder stays
}

// The certificate table's entry in the PE32 headers (offset, size).
size_t CertificateEntry(const std::string& image) {
    return *(const uint32_t*)&image[0x3C] + 24 + 128;
}

TEST(Removable, ASetupOnACdRunsFromATemporaryCopyThatAsksForTheNextDisk) {
    std::string head, setup;
    RunFromCd("volumes", &head, &setup);
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(head, setup.substr(0, head.size()));
}

// A signed setup.exe's copy ends before the certificate table, and its
// headers name none; every other byte is the original's.
TEST(Removable, TheCopyOfASignedSetupNamesNoCertificateTable) {
    std::string head, setup;
    RunFromCd("volumes-signed", &head, &setup);
    if (HasFatalFailure() || IsSkipped()) return;
    size_t entry = CertificateEntry(setup);
    ASSERT_NE(setup.substr(entry, 8), std::string(8, '\0'));
    EXPECT_EQ(head.substr(entry, 8), std::string(8, '\0'));
    std::string expected = setup.substr(0, head.size());
    expected.replace(entry, 8, std::string(8, '\0'));
    EXPECT_EQ(head, expected);
}

// Plays a restart: the renames and deletions waiting for it are done and
// the launch-at-restart commands run.
bool Restart() {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    ProcessResult r = RunProcess(JoinPath(system, "wineboot.exe"), {"-r"}, 120000);
    return r.started && !r.timed_out;
}

// The launch-at-restart commands that start a copy of ours.
std::vector<std::string> CopiesWaitingForRestart() {
    std::vector<std::string> found;
    for (const auto& [name, command] : LaunchAtRestartValues(HKEY_LOCAL_MACHINE))
        if (command.find("_inst") != std::string::npos) found.push_back(name + "=" + command);
    return found;
}

// A file in use makes the install wait for a restart; the finish page's
// program is marked for after the restart, so it does not run now. The
// restart replaces the file and runs the registered copy as a stage run,
// which starts the program from the folder the install used (chosen is typed
// on the folder page, or the default is kept when empty); the restart after
// that deletes the copy. command: the registered command.
void InstallRestartAndCheck(const std::string& chosen, std::string* command) {
    std::string package = E2ePath("restart/setup.exe");
    TempDir dir;
    std::string setup = dir.Path("setup.exe");
    ASSERT_TRUE(CopyFileA(package.c_str(), setup.c_str(), FALSE));
    char programs[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE));
    std::string target = chosen.empty() ? std::string(programs) + "\\Restart Product" : chosen;
    RemoveTree(target);
    RemoveTree(std::string(programs) + "\\Restart Product");
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr)) << target;
    ASSERT_TRUE(WriteFileBytes(target + "\\held.txt", "old\n"));
    std::string log = target + "\\restart-log.txt";
    // Stage runs that other installs left waiting would run at our restart.
    RemoveStageRunRegistrations();

    {
        HeldFiles held({target + "\\held.txt"}, dir.Path("ready"));
        ASSERT_TRUE(held.ok());
        WizardDriver d;
        ASSERT_TRUE(d.Start(setup, {}));
        ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
        ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, chosen, e2e::kNoFolderQuestion));
        ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
        ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
        std::string question = d.Answer("", 2);  // restart later
        EXPECT_NE(question.find("restart"), std::string::npos) << question;
        EXPECT_EQ(d.Wait(), (DWORD)-2);
    }
    EXPECT_FALSE(FileExists(log)) << "the program ran before the restart";
    EXPECT_EQ(Contents(target + "\\held.txt"), "old\n");
    std::vector<std::string> waiting = CopiesWaitingForRestart();
    ASSERT_EQ(waiting.size(), 1u);
    *command = waiting[0];
    EXPECT_NE(waiting[0].find(" /B1 /DEL"), std::string::npos) << waiting[0];

    ASSERT_TRUE(Restart());
    for (int i = 0; i < 300 && !FileExists(log); ++i) Sleep(100);
    EXPECT_EQ(Contents(log), "after-restart\n") << waiting[0];
    EXPECT_EQ(Contents(target + "\\held.txt"), "new\n");
    EXPECT_TRUE(CopiesWaitingForRestart().empty());

    // The stage run's copy is deleted by the next restart.
    size_t start = waiting[0].find('"') + 1;
    std::string copy = waiting[0].substr(start, waiting[0].find('"', start) - start);
    for (int i = 0; i < 100 && PendingRenames().find(FileNamePart(copy)) == std::string::npos; ++i)
        Sleep(100);
    EXPECT_TRUE(FileExists(copy)) << copy;
    EXPECT_TRUE(Restart());
    EXPECT_FALSE(FileExists(copy)) << copy;
    RemoveTree(target);
}

TEST(Restart, ActionsMarkedForAfterTheRestartRunInTheStageRun) {
    if (!FileExists(E2ePath("restart/setup.exe"))) GTEST_SKIP() << "no restart package";
    std::string command;
    InstallRestartAndCheck("", &command);
}

// In a folder of the user's choice, which the project does not write back:
// the registered command names it; one too long for the command the system
// runs is named by its short form.
TEST(Restart, TheStageRunFindsTheProductInTheChosenFolder) {
    if (!FileExists(E2ePath("restart/setup.exe"))) GTEST_SKIP() << "no restart package";
    TempDir dir;
    std::string spaced = dir.Path("Chosen Restart Folder");
    std::string command;
    ASSERT_NO_FATAL_FAILURE(InstallRestartAndCheck(spaced, &command));
    EXPECT_NE(command.find(" /D=" + spaced), std::string::npos) << command;

    std::string longer = dir.Path(std::string(200 - dir.path().size(), 'x') + " Restart Folder");
    ASSERT_NO_FATAL_FAILURE(InstallRestartAndCheck(longer, &command));
    EXPECT_NE(command.find(" /D="), std::string::npos) << command;
    EXPECT_LT(command.size() - command.find('=') - 1, 260u) << command;  // without the value's name
}

}  // namespace
