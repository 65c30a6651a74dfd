// Libraries planted beside setup.exe: a setup program is started from
// download folders full of other files, and Windows looks for a library a
// program loads by name in the program's own folder first. Here Wine is told
// to do the same for this program (its library overrides for the program's
// name), and planted copies of uxtheme, riched20, riched32 and wininet leave
// a marker when loaded. A whole install never loads one of them.
// version.dll is not among them: Wine's own user32 imports it, so under
// such an override Wine itself would take a planted copy before the
// program's first line. That the program does not import it is what the
// import-table check of the build shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planted_markers.h"
#include "support/test_support.h"
#include "support/wizard_driver.h"
#include "wizard_walk.h"

using namespace testsupport;

namespace {

const char* const kPlanted[] = {"uxtheme", "riched20", "riched32", "wininet"};

// Wine's per-program library order: the program's folder before the system.
class ScopedPlantedOrder {
  public:
    explicit ScopedPlantedOrder(const std::string& program)
        : key_("Software\\Wine\\AppDefaults\\" + FileNamePart(program) + "\\DllOverrides") {
        for (const char* name : kPlanted) SetRegString(HKEY_CURRENT_USER, key_, name, "native,builtin");
    }
    ~ScopedPlantedOrder() {
        DeleteRegKey(HKEY_CURRENT_USER, key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.substr(0, key_.rfind('\\')).c_str());
    }

  private:
    std::string key_;
};

using e2e::Join;
using e2e::Markers;

TEST(PlantedLibraries, AWholeInstallLoadsNoneOfThem) {
    std::string package = HostToWindowsPath(std::string(E2E_DIR) + "/minimal/setup.exe");
    if (!FileExists(package)) GTEST_SKIP() << "run scripts/e2e-packages first";
    TempDir dir;
    std::string downloads = dir.Path("Downloads");
    ASSERT_TRUE(CreateDirectoryA(downloads.c_str(), nullptr));
    std::string setup = downloads + "\\" + UniqueName("plantsetup") + ".exe";
    ASSERT_TRUE(CopyFileA(package.c_str(), setup.c_str(), FALSE));
    std::string control = downloads + "\\" + UniqueName("plantcontrol") + ".exe";
    ASSERT_TRUE(CopyFileA(HelperPath("loadbyname").c_str(), control.c_str(), FALSE));
    for (const char* name : kPlanted)
        ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "planted.dll").c_str(),
                              (downloads + "\\" + name + ".dll").c_str(), FALSE));
    ScopedPlantedOrder setupOrder(setup), controlOrder(control);

    // The control: a program that loads them by name takes the planted ones,
    // so the set-up really plants them.
    ProcessResult r = RunProcess(control, {"uxtheme.dll", "wininet.dll"});
    ASSERT_TRUE(r.started && !r.timed_out) << r.error;
    std::vector<std::string> planted = Markers(downloads);
    ASSERT_EQ(planted.size(), 2u) << "the planted copies are not preferred: " << Join(planted);
    for (const std::string& m : planted) DeleteFileA((downloads + "\\" + m).c_str());
    r = RunProcess(control, {});
    EXPECT_TRUE(Markers(downloads).empty()) << "loaded by a program that loads nothing: " << Join(Markers(downloads));
    for (const std::string& m : Markers(downloads)) DeleteFileA((downloads + "\\" + m).c_str());

    WizardDriver d;
    ASSERT_TRUE(d.Start(setup, {}));
    ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, dir.Path("Hello")));
    ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
    ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
    EXPECT_EQ(d.Wait(), 0u);
    EXPECT_TRUE(FileExists(dir.Path("Hello\\hello.txt")));
    EXPECT_TRUE(Markers(downloads).empty()) << Join(Markers(downloads));
}

}  // namespace
