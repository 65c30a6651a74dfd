// Programs planted beside setup.exe and beside the installed uninstaller: a
// program started by bare name is looked for in the starting program's own
// folder first, so copies of msiexec, regedit, regsvr32, rundll32 and cmd
// that leave a marker when started would run with the installer's rights.
// A whole install that runs an installer package, imports a .reg file and
// registers a DLL, and an uninstall that unregisters it and deletes itself,
// start none of them: the system's own programs do the work.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planted_markers.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const char* const kPlanted[] = {"msiexec.exe", "regedit.exe", "regsvr32.exe", "rundll32.exe", "cmd.exe"};
const char kImportedKey[] = "Software\\setupkit-tests\\planting";   // written by the .reg file
const char kSelfregKey[] = "Software\\setupkit-tests\\selfreg";     // written by selfreg.dll
const char kProbeProduct[] = "{6A1E8D52-3C0B-4F7A-9E21-5B7C0D4A9F10}";  // the installer package's

using e2e::Join;
using e2e::Markers;

void Plant(const std::string& folder) {
    for (const char* name : kPlanted)
        ASSERT_TRUE(CopyFileA(HelperPath("plantedprogram").c_str(), (folder + "\\" + name).c_str(), FALSE))
            << name;
}

TEST(PlantedPrograms, AnInstallAndASelfDeletingUninstallStartNoneOfThem) {
    std::string package = HostToWindowsPath(std::string(E2E_DIR) + "/planting/setup.exe");
    if (!FileExists(package)) GTEST_SKIP() << "run scripts/e2e-packages first (needs wixl)";
    TempDir dir;
    std::string downloads = dir.Path("Downloads");
    ASSERT_TRUE(CreateDirectoryA(downloads.c_str(), nullptr));
    std::string setup = downloads + "\\" + UniqueName("plantsetup") + ".exe";
    ASSERT_TRUE(CopyFileA(package.c_str(), setup.c_str(), FALSE));
    Plant(downloads);
    ASSERT_FALSE(HasFatalFailure());

    // The control: a program in that folder that starts msiexec by bare name
    // takes the planted copy, so the planting is real.
    std::string control = downloads + "\\" + UniqueName("plantcontrol") + ".exe";
    ASSERT_TRUE(CopyFileA(HelperPath("plantedprogram").c_str(), control.c_str(), FALSE));
    ProcessResult r = RunProcess(control, {"start", "msiexec", "/?"});
    ASSERT_TRUE(r.started && !r.timed_out) << r.error;
    std::vector<std::string> planted = Markers(downloads);
    ASSERT_EQ(Join(planted), "planted-msiexec.exe.txt ") << "the planted copy is not preferred";
    for (const std::string& m : planted) DeleteFileA((downloads + "\\" + m).c_str());

    std::string app = dir.Path("Planting Product");
    DeleteRegKey(HKEY_CURRENT_USER, kImportedKey);
    r = RunProcess(setup, {"/Q", "/N", "/D=" + app}, 180000);
    ASSERT_TRUE(r.started && !r.timed_out);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(Markers(downloads).empty()) << "started from beside setup.exe: " << Join(Markers(downloads));
    // The system's programs did the work the planted ones would have taken.
    std::string dll = app + "\\selfreg.dll";
    EXPECT_TRUE(FileExists(app + "\\msi-target\\marker.txt")) << "msiexec did not install";
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kImportedKey, "imported")) << "regedit did not import";
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kSelfregKey, dll.c_str())) << "regsvr32 did not register";

    // The uninstaller with the same programs beside it.
    std::string uninstaller = app + "\\uninst.exe";
    ASSERT_TRUE(FileExists(uninstaller));
    Plant(app);
    ASSERT_FALSE(HasFatalFailure());
    r = RunProcess(uninstaller, {"/Q"}, 120000);
    ASSERT_TRUE(r.started && !r.timed_out);
    EXPECT_EQ(r.exit_code, 0u);
    // The self-deletion runs after the uninstaller has ended.
    for (int i = 0; i < 300 && FileExists(uninstaller); ++i) Sleep(100);
    EXPECT_FALSE(FileExists(uninstaller)) << "the system's command processor did not delete it";
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kSelfregKey, dll.c_str())) << "regsvr32 did not unregister";
    EXPECT_TRUE(Markers(app).empty()) << "started from beside uninst.exe: " << Join(Markers(app));

    DeleteRegKey(HKEY_CURRENT_USER, kImportedKey);
    RunProcess(JoinPath(SystemFolder(), "msiexec.exe"), {"/x", kProbeProduct, "/qn"}, 120000);
}

}  // namespace
