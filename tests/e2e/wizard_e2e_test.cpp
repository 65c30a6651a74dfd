// Whole setup.exe runs under Wine: packages made by mksetup, driven through
// the real wizard windows, results checked in the prefix's files.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/wizard_driver.h"
#include "wizard_walk.h"

using namespace testsupport;

namespace {

std::string Package(const std::string& name) {
    return HostToWindowsPath(std::string(E2E_DIR) + "/" + name + "/setup.exe");
}

// A private copy of a package: tests running side by side must not share a
// program file (the second start of the same file brings the first forward).
std::string CopyOf(const TempDir& dir, const std::string& name) {
    std::string copy = dir.Path(name + "-setup.exe");
    EXPECT_TRUE(CopyFileA(Package(name).c_str(), copy.c_str(), FALSE)) << Package(name) << " " << GetLastError();
    return copy;
}

class Wizard : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        if (!FileExists(Package("notes"))) GTEST_SKIP() << "run scripts/e2e-packages first";
        shots_ = HostToWindowsPath(std::string(E2E_DIR) + "/screenshots");
        CreateDirectoryA(shots_.c_str(), nullptr);
    }
    void Shot(WizardDriver& d, const std::string& name) { d.Screenshot(shots_ + "\\" + name + ".bmp"); }
    TempDir dir_;
    std::string shots_;
};

TEST_F(Wizard, RealisticExampleInstallsThroughEveryPage) {
    // What the example registers: its folder (looked up and written back)
    // and a setting of its own.
    DeleteRegKey(HKEY_LOCAL_MACHINE, "Software\\Acme\\Notes");
    DeleteRegKey(HKEY_CURRENT_USER, "Software\\Acme\\Notes");
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_TRUE(d.WaitPage("language"));
    Shot(d, "notes-1-language");
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("welcome"));
    Shot(d, "notes-2-welcome");
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("licence"));
    Shot(d, "notes-3-licence");
    EXPECT_FALSE(d.IsEnabled(1, true));
    EXPECT_TRUE(d.IsChecked(1003));
    d.Click(1002);
    EXPECT_TRUE(d.IsEnabled(1, true));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("folder"));
    Shot(d, "notes-4-folder");
    std::string target = dir_.Path("Acme Notes");
    d.Type(1004, target);
    d.Press(1);
    EXPECT_FALSE(d.Answer("", IDYES).empty());  // the folder does not exist: create it?
    ASSERT_TRUE(d.WaitPage("ready")) << d.Page() << " [" << d.MessageBoxText() << "]";
    Shot(d, "notes-5-ready");
    EXPECT_NE(d.Text(1001).find(target), std::string::npos) << d.Text(1001);
    d.Press(1);
    bool finished = d.WaitPage("finish", 60000);
    if (!finished) Shot(d, "notes-stuck");
    ASSERT_TRUE(finished) << d.Page() << " [" << d.MessageBoxText() << "]";
    Shot(d, "notes-6-finish");
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);
    EXPECT_TRUE(FileExists(target + "\\notes.exe"));
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
    EXPECT_TRUE(DirectoryExists(target + "\\templates"));
    std::string folder;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, "Software\\Acme\\Notes", "InstallDir", &folder));
    EXPECT_EQ(folder, target);
    DWORD minutes = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_CURRENT_USER, "Software\\Acme\\Notes\\Settings", "AutoSaveMinutes", &minutes));
    EXPECT_EQ(minutes, 1u);
    DeleteRegKey(HKEY_LOCAL_MACHINE, "Software\\Acme\\Notes");
    DeleteRegKey(HKEY_CURRENT_USER, "Software\\Acme\\Notes");
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        DeleteRegKey(root, "Software\\Classes\\.notes");
        DeleteRegKey(root, "Software\\Classes\\Acme.Notes.Document");
    }
    // Its shortcuts, for all users as its registration, in the Start Menu's
    // programs and on the desktop.
    char programs[MAX_PATH], desktop[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE));
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE));
    std::string menuLink = std::string(programs) + "\\Acme Notes\\Acme Notes.lnk";
    std::string deskLink = std::string(desktop) + "\\Acme Notes.lnk";
    EXPECT_TRUE(FileExists(menuLink));
    EXPECT_TRUE(FileExists(deskLink));
    RemoveTree(std::string(programs) + "\\Acme Notes");
    DeleteFileA(deskLink.c_str());
}

TEST_F(Wizard, BackNextAndTheLicenceDeclinedAgain) {
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_TRUE(d.WaitPage("language"));
    EXPECT_FALSE(d.IsEnabled(1045, true));  // the first page has no Back
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("welcome"));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("licence"));
    d.Click(1002);
    d.Press(1045);
    ASSERT_TRUE(d.WaitPage("welcome"));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("licence"));
    EXPECT_TRUE(d.IsChecked(1003));
    EXPECT_FALSE(d.IsEnabled(1, true));
    // Nobody can press the disabled Next: neither can the driver.
    EXPECT_NONFATAL_FAILURE(d.Press(1), "disabled");
    EXPECT_EQ(d.Page(), "licence");
    // Nor does the wizard take the disabled Next's command from elsewhere.
    PostMessageA(d.Bar(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), (LPARAM)GetDlgItem(d.Bar(), 1));
    Sleep(1000);
    EXPECT_EQ(d.Page(), "licence");
    d.CloseAll();
    EXPECT_EQ(d.Wait(), 0u);
}

TEST_F(Wizard, CancelAskedNoKeepsThePageYesLeadsToTheClosingPage) {
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_TRUE(d.WaitPage("language")) << "exit " << (int)d.Wait(1000);
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("welcome"));
    d.Press(2);
    EXPECT_NE(d.Answer("quit", IDNO).find("really want to quit"), std::string::npos);
    ASSERT_TRUE(d.WaitPage("welcome"));
    // The window's close box acts as Cancel.
    PostMessageA(d.MainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(d.Answer("quit", IDYES).empty());
    EXPECT_FALSE(d.Answer("", IDOK).empty());  // the notice that follows
    ASSERT_TRUE(d.WaitPage("closing"));
    Shot(d, "notes-closing");
    d.Press(2);
    EXPECT_EQ(d.Wait(), 0u);
}

TEST_F(Wizard, LanguageChoiceChangesTheFollowingPages) {
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_TRUE(d.WaitPage("language"));
    std::string english = d.BarText(1), title = d.HeaderText(1046);
    d.Click(1022);
    Sleep(300);
    std::string french = d.BarText(1);
    EXPECT_NE(english, french);
    EXPECT_NE(d.HeaderText(1046), title);  // the page's own title changes too
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("welcome"));
    Shot(d, "notes-welcome-fr");
    EXPECT_NE(d.Text(1001).find("Acme Notes"), std::string::npos);
    EXPECT_NE(d.Text(1001).find("Suivant"), std::string::npos) << d.Text(1001);
    d.CloseAll();
    EXPECT_EQ(d.Wait(), 0u);
}

TEST_F(Wizard, SecondStartOfTheSameFileBringsTheFirstForward) {
    std::string copy = CopyOf(dir_, "minimal");
    WizardDriver first;
    ASSERT_TRUE(first.Start(copy, {}));
    ASSERT_TRUE(first.WaitPage("welcome"));
    ProcessResult second = RunProcess(copy, {}, 30000);
    EXPECT_TRUE(second.started && !second.timed_out);
    EXPECT_EQ(second.exit_code, 0u);
    EXPECT_EQ(first.Page(), "welcome");
    first.CloseAll();
    EXPECT_EQ(first.Wait(), 0u);
}

}  // namespace

namespace {

TEST_F(Wizard, FolderPageChecksTheFolderAndTheRequiredFile) {
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "minimal"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    std::string target = dir_.Path("Declined");
    d.Type(1004, target);
    d.Press(1);
    EXPECT_NE(d.Answer("", IDNO).find("does not exist"), std::string::npos);
    ASSERT_TRUE(d.WaitPage("folder"));
    EXPECT_FALSE(DirectoryExists(target));
    d.CloseAll();
    EXPECT_EQ(d.Wait(), 0u);

    WizardDriver r;
    ASSERT_TRUE(r.Start(CopyOf(dir_, "required"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(r));
    r.Type(1004, dir_.path());
    r.Press(1);
    EXPECT_FALSE(r.Answer("", IDOK).empty());  // a required file is missing
    ASSERT_TRUE(r.WaitPage("folder"));
    r.CloseAll();
    EXPECT_EQ(r.Wait(), 0u);
}

TEST_F(Wizard, CancelDuringTheInstallPageLeavesNoTemporaryFile) {
    if (!FileExists(Package("large"))) GTEST_SKIP() << "no large package";
    WizardDriver d;
    ASSERT_TRUE(d.Start(Package("large"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    std::string target = dir_.Path("Large");
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("progress")) << d.Page() << " [" << d.MessageBoxText() << "]";
    Shot(d, "large-progress");
    d.Press(2);
    EXPECT_NE(d.Answer("", IDYES).find("?"), std::string::npos);
    d.Answer("", IDOK, 5000);  // the notice that the installation was not completed
    ASSERT_TRUE(d.WaitPage("closing")) << d.Page();
    d.Press(2);
    EXPECT_EQ(d.Wait(), 0u);
    EXPECT_FALSE(FileExists(target + "\\large.bin"));
    EXPECT_FALSE(FileExists(target + "\\large.$$A"));
}

TEST_F(Wizard, DamagedDataItemIsReportedOnTheFinishPage) {
    if (!FileExists(Package("damaged"))) GTEST_SKIP() << "no damaged package";
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "damaged"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, dir_.Path("Damaged")));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    Shot(d, "damaged-finish");
    std::string report = d.Text(1000);
    EXPECT_NE(report.find("(error 1"), std::string::npos) << report;
    EXPECT_NE(report.find("hello.txt"), std::string::npos) << report;
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 31u);  // the exit code is the run error code
}

}  // namespace

namespace {

// An earlier installation folder of the notes example holding `file`.
std::string EarlierNotesFolder(const TempDir& dir, const std::string& file, const std::string& contents) {
    std::string target = dir.Path("Notes");
    CreateDirectoryA(target.c_str(), nullptr);
    EXPECT_TRUE(WriteFileBytes(target + "\\" + file, contents));
    return target;
}

TEST_F(Wizard, AFileInUseKeepsTheFolderPageUntilItIsClosed) {
    std::string target = EarlierNotesFolder(dir_, "notes.exe", "old program");
    HeldFiles held({target + "\\notes.exe"}, dir_.Path("ready"));
    ASSERT_TRUE(held.ok());
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::NotesToFolder(d));
    d.Type(1004, target);
    d.Press(1);
    EXPECT_NE(d.Answer("", IDOK).find("notes.exe"), std::string::npos);
    ASSERT_TRUE(d.WaitPage("folder"));
    held.Release();
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("ready")) << d.Page() << " [" << d.MessageBoxText() << "]";
    d.CloseAll();
    EXPECT_EQ(d.Wait(), 0u);
    std::string contents;
    ASSERT_TRUE(ReadFileBytes(target + "\\notes.exe", &contents));
    EXPECT_EQ(contents, "old program");
}

// The folder browser starts at the typed folder; its choice gets the
// product's name as a sub-folder.
TEST_F(Wizard, BrowsingAddsTheProductNameToTheChosenFolder) {
    // At the root of C:: Wine's browser did not select a folder deep in the
    // user's Temp folder (it stopped at the profile folder).
    std::string games = "C:\\" + UniqueName("Games");
    ASSERT_TRUE(CreateDirectoryA(games.c_str(), nullptr));
    struct Remove { std::string path; ~Remove() { RemoveTree(path); } } remove{games};
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::NotesToFolder(d));
    d.Type(1004, games);
    d.ClickLater(1005);
    ASSERT_TRUE(d.PressInDialog("SysTreeView32", IDOK));
    EXPECT_EQ(d.Text(1004), games + "\\Acme Notes");
    d.CloseAll();
    EXPECT_EQ(d.Wait(), 0u);
}

TEST_F(Wizard, AFolderThatCannotBeChangedIsStillChecked) {
    if (!FileExists(Package("fixedfolder"))) GTEST_SKIP() << "no fixed-folder package";
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "fixedfolder"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    HWND field = GetDlgItem(d.Body(), 1004);
    EXPECT_TRUE(GetWindowLongA(field, GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(d.IsEnabled(1005));
    d.Press(1);
    EXPECT_NE(d.Answer("", IDNO).find("does not exist"), std::string::npos);
    ASSERT_TRUE(d.WaitPage("folder"));
    d.CloseAll();
    EXPECT_EQ(d.Wait(), 0u);
}

// A file held open while it is replaced waits for the restart: the finish
// page offers no launch, and the restart question ends the run; "later"
// leaves the old file in place and exits with -2.
TEST_F(Wizard, AFileReplacedAtRestartEndsWithTheRestartQuestion) {
    std::string target = EarlierNotesFolder(dir_, "readme.txt", "old readme");
    HeldFiles held({target + "\\readme.txt"}, dir_.Path("ready"));
    ASSERT_TRUE(held.ok());
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "notes"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::NotesToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target, e2e::kNoFolderQuestion));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d.Body(), 1015)));  // no launch before the restart
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    std::string question = d.Answer("", 2);
    EXPECT_NE(question.find("restart"), std::string::npos) << question;
    EXPECT_EQ(d.Wait(), (DWORD)-2);
    std::string contents;
    ASSERT_TRUE(ReadFileBytes(target + "\\readme.txt", &contents));
    EXPECT_EQ(contents, "old readme");
    EXPECT_TRUE(FileExists(target + "\\notes.exe"));
    // The finish page's actions wait for the restart in a registered stage
    // run; no restart follows here, so it is taken back.
    EXPECT_EQ(RemoveStageRunRegistrations().size(), 1u);
}

// Without a progress page the files are installed when Next on the ready
// page leads to the finish page.
TEST_F(Wizard, InstallsBetweenTheReadyAndTheFinishPage) {
    if (!FileExists(Package("between"))) GTEST_SKIP() << "no package without a progress page";
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "between"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    std::string target = dir_.Path("Between");
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target));
    EXPECT_FALSE(FileExists(target + "\\hello.txt"));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    EXPECT_TRUE(FileExists(target + "\\hello.txt"));
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);
}

// A preview shows its one page: Next there checks nothing and ends the run,
// Cancel needs no confirmation, and nothing is installed.
TEST_F(Wizard, APreviewShowsOnePageAndInstallsNothing) {
    if (!FileExists(Package("preview"))) GTEST_SKIP() << "no preview package";
    std::string target = dir_.Path("Preview");
    for (int button : {1, 2}) {
        WizardDriver d;
        ASSERT_TRUE(d.Start(CopyOf(dir_, "preview"), {}));
        ASSERT_TRUE(d.WaitPage("folder")) << d.Page();
        if (button == 1) Shot(d, "preview-folder");
        EXPECT_FALSE(d.IsEnabled(1045, true));
        d.Type(1004, target);
        d.Press(button);
        EXPECT_EQ(d.Wait(), 0u) << "button " << button << " [" << d.MessageBoxText() << "]";
        EXPECT_FALSE(DirectoryExists(target));
    }
}

}  // namespace

namespace {

// Drive R: is a full drive when the test run could make one (see
// scripts/test); it carries this marker file.
bool HaveFullDrive() { return FileExists("R:\\setupkit-full-disk"); }

// Short space is a question: No keeps the folder page, Yes goes on; the
// install then fails on the full drive, is reported on the finish page, and
// what was on the drive before is intact.
TEST_F(Wizard, ShortDiskSpaceIsAskedAndAFullDriveIsReported) {
    if (!HaveFullDrive()) GTEST_SKIP() << "no full drive R:";
    std::string marker;
    ASSERT_TRUE(ReadFileBytes("R:\\setupkit-full-disk", &marker));
    WizardDriver d;
    ASSERT_TRUE(d.Start(CopyOf(dir_, "minimal"), {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    std::string target = "R:\\Hello " + UniqueName("e2e");
    d.Type(1004, target);
    d.Press(1);
    EXPECT_NE(d.Answer("does not exist", IDYES).find("does not exist"), std::string::npos);
    std::string question = d.Answer("", IDNO);
    EXPECT_NE(question.find("space"), std::string::npos) << question;
    ASSERT_TRUE(d.WaitPage("folder"));
    d.Press(1);
    EXPECT_FALSE(d.Answer("", IDYES).empty());
    ASSERT_TRUE(d.WaitPage("ready")) << d.Page() << " [" << d.MessageBoxText() << "]";
    d.Press(1);
    bool finished = d.WaitPage("finish", 60000);
    std::string box = d.MessageBoxText();
    Shot(d, "full-drive-finish");
    ASSERT_TRUE(finished) << d.Page() << " [" << box << "]";
    std::string report = d.Text(1000);
    // The first file written, the uninstaller, is the one that fails.
    EXPECT_NE(report.find("Cannot write to the file " + target + "\\uninst."), std::string::npos) << report;
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_NE(d.Wait(), 0u);  // the run error code
    std::string after;
    ASSERT_TRUE(ReadFileBytes("R:\\setupkit-full-disk", &after));
    EXPECT_EQ(after, marker);
    EXPECT_FALSE(FileExists(target + "\\hello.txt"));
    RemoveTree(target);
}

}  // namespace

namespace {

// setup.exe of the split package and its volumes, copied into folder
// without the volume `missing` (e.g. "D02").
std::string CopyVolumes(const std::string& folder, const std::string& missing) {
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string from = HostToWindowsPath(std::string(E2E_DIR) + "/volumes/setup.");
    for (const char* ext : {"exe", "D01", "D02", "D03", "D04"})
        if (missing != ext) CopyFileA((from + ext).c_str(), (folder + "\\setup." + ext).c_str(), FALSE);
    return folder + "\\setup.exe";
}

// Installs the split package into target up to the ready page's Install.
// /DEL marks the temporary copy that a start from removable media makes:
// only such a copy asks for a missing volume.
void InstallFromVolumes(WizardDriver& d, const std::string& setup, const std::string& target,
                        bool copy) {
    ASSERT_TRUE(d.Start(setup, copy ? std::vector<std::string>{"/DEL"} : std::vector<std::string>{}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target));
    d.Press(1);
}

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

// Beside setup.exe on a fixed disk, a missing volume is a read failure on the
// finish page; the file placed before stays, the one cut off leaves nothing.
TEST_F(Wizard, AMissingVolumeFailsTheFileThatNeedsIt) {
    if (!FileExists(Package("volumes"))) GTEST_SKIP() << "no split package";
    std::string target = dir_.Path("Split");
    WizardDriver d;
    ASSERT_NO_FATAL_FAILURE(InstallFromVolumes(d, CopyVolumes(dir_.Path("disk"), "D03"), target, false));
    ASSERT_TRUE(d.WaitPage("finish", 60000)) << d.Page() << " [" << d.MessageBoxText() << "]";
    EXPECT_NE(d.Text(1000).find("volume-b.bin"), std::string::npos) << d.Text(1000);
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 18u);
    EXPECT_EQ(Contents(target + "\\volume-a.bin").size(), 40000u);
    EXPECT_FALSE(FileExists(target + "\\volume-b.bin"));
    EXPECT_FALSE(FileExists(target + "\\volume-b.$$A"));
}

// A copy started from removable media asks for the next disk: inserting it
// and pressing OK goes on; giving up ends the run, earlier files intact.
TEST_F(Wizard, AMissingVolumeIsAskedForAndCanBeGivenUp) {
    if (!FileExists(Package("volumes"))) GTEST_SKIP() << "no split package";
    std::string disk = dir_.Path("disk");
    std::string target = dir_.Path("Split");
    {
        WizardDriver d;
        ASSERT_NO_FATAL_FAILURE(InstallFromVolumes(d, CopyVolumes(disk, "D02"), target, true));
        std::string prompt;
        for (int i = 0; i < 100 && prompt.empty(); ++i, Sleep(100)) prompt = d.MessageBoxText();
        EXPECT_NE(prompt.find("disk 3"), std::string::npos) << prompt;
        std::string volume = HostToWindowsPath(std::string(E2E_DIR) + "/volumes/setup.D02");
        ASSERT_TRUE(CopyFileA(volume.c_str(), (disk + "\\setup.D02").c_str(), FALSE));
        d.Answer("insert", IDOK);
        ASSERT_TRUE(d.WaitPage("finish", 60000)) << d.Page() << " [" << d.MessageBoxText() << "]";
        ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
        EXPECT_EQ(d.Wait(), 0u);
        EXPECT_EQ(Contents(target + "\\volume-a.bin").size(), 40000u);
        EXPECT_EQ(Contents(target + "\\volume-b.bin").size(), 40000u);
    }
    RemoveTree(disk);
    RemoveTree(target);
    WizardDriver d;
    ASSERT_NO_FATAL_FAILURE(InstallFromVolumes(d, CopyVolumes(disk, "D03"), target, true));
    EXPECT_FALSE(d.Answer("insert", IDCANCEL, 30000).empty());
    EXPECT_FALSE(d.Answer("", IDYES).empty());  // give up the installation
    ASSERT_TRUE(d.WaitPage("finish", 30000)) << d.Page() << " [" << d.MessageBoxText() << "]";
    Shot(d, "volumes-given-up");
    EXPECT_EQ(d.Text(1000).find("volume-b.bin"), std::string::npos) << d.Text(1000);
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 15u);  // the volume was given up
    EXPECT_EQ(Contents(target + "\\volume-a.bin").size(), 40000u);  // placed before
    EXPECT_FALSE(FileExists(target + "\\volume-b.bin"));
    EXPECT_FALSE(FileExists(target + "\\volume-b.$$A"));
}

}  // namespace
