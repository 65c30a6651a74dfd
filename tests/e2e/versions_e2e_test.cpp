// The notes example under every Windows version Wine can pretend to be
// (its per-program "Version" setting): the wizard appears, the files land
// with the per-system entry that fits the system, and the shortcut and the
// registry entries exist. A picture of each welcome page is saved next to
// the test logs (build/test-logs/versions/welcome-<version>.bmp).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/wizard_driver.h"
#include "wizard_walk.h"

using namespace testsupport;

namespace {

struct Version {
    const char* name;  // Wine's name for it
    bool nineX;        // the Windows 95 family
};

const Version kVersions[] = {
    {"win95", true}, {"win98", true}, {"winme", true},   {"nt40", false},
    {"win2k", false}, {"winxp", false}, {"vista", false}, {"win7", false},
};

std::string E2ePath(const std::string& relative) {
    return HostToWindowsPath(std::string(E2E_DIR) + "/" + relative);
}

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

std::string Folder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes";

class Versions : public ::testing::TestWithParam<Version> {};

TEST_P(Versions, TheExampleInstallsWithTheFilesOfItsSystem) {
    const Version& v = GetParam();
    if (!FileExists(E2ePath("notes/setup.exe"))) GTEST_SKIP() << "run scripts/e2e-packages first";
    TempDir dir;
    std::string setup = dir.Path(UniqueName(std::string("notes-") + v.name) + ".exe");
    ASSERT_TRUE(CopyFileA(E2ePath("notes/setup.exe").c_str(), setup.c_str(), FALSE));
    ScopedWindowsVersion version(setup, v.name);
    ASSERT_TRUE(version.ok());
    std::string logs = E2ePath("../test-logs"), shots = logs + "\\versions";
    CreateDirectoryA(logs.c_str(), nullptr);
    CreateDirectoryA(shots.c_str(), nullptr);
    std::string target = dir.Path("Acme Notes");
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        DeleteRegKey(root, kUninstallKey);
        DeleteRegKey(root, "Software\\Acme\\Notes");
    }

    WizardDriver d;
    ASSERT_TRUE(d.Start(setup, {}));
    ASSERT_TRUE(d.WaitPage("language")) << d.MessageBoxText();
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("welcome"));
    Sleep(400);  // let the page draw itself
    d.Screenshot(shots + "\\welcome-" + v.name + ".bmp");
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("licence"));
    d.Click(1002);
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("folder"));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, target, 3000));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    if (d.IsChecked(1015)) d.Click(1015);  // the example's program is a stand-in
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);

    for (const char* file : {"notes.exe", "readme.txt", "uninst.exe", "templates\\letter.txt"})
        EXPECT_TRUE(FileExists(target + "\\" + file)) << file;
    std::string engine = Contents(target + "\\spell.dat");
    EXPECT_NE(engine.find(v.nineX ? "95, 98 and Me" : "NT, 2000, XP"), std::string::npos) << engine;
    bool linked = false;
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS})
        linked = linked || FileExists(Folder(csidl) + "\\Acme Notes\\Acme Notes.lnk");
    EXPECT_TRUE(linked);
    DWORD minutes = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_CURRENT_USER, "Software\\Acme\\Notes\\Settings", "AutoSaveMinutes", &minutes));
    EXPECT_EQ(minutes, 1u);
    std::string command;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &command) ||
                ReadRegString(HKEY_CURRENT_USER, kUninstallKey, "UninstallString", &command));

    // Removed again, so that the next version starts from a clean machine.
    ProcessResult r = RunProcess(target + "\\uninst.exe", {"/S"});
    EXPECT_TRUE(r.started && !r.timed_out && r.exit_code == 0);
    RemoveTree(target);
}

INSTANTIATE_TEST_SUITE_P(Windows, Versions, ::testing::ValuesIn(kVersions),
                         [](const ::testing::TestParamInfo<Version>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
