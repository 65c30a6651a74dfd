// The install log (/LOG=) of a wizard run and of a quiet run of the same
// package: both say which package, language and folder, every file placed
// (also those placed at the end of the run) and every component registered,
// with its result.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wizard_driver.h"
#include "wizard_walk.h"

using namespace testsupport;

namespace {

const char kSelfregKey[] = "Software\\setupkit-tests\\selfreg";
const char kImportedKey[] = "Software\\setupkit-tests\\planting";
const char kProbeProduct[] = "{6A1E8D52-3C0B-4F7A-9E21-5B7C0D4A9F10}";

// The log's event lines without their time stamps, the target folder written
// as <T>; lines about how the run was started and how its questions were
// answered are left out.
std::vector<std::string> Events(const std::string& log, const std::string& target) {
    std::vector<std::string> events;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 2;
        if (line.size() < 25) continue;
        line = line.substr(25);  // "YYYY-MM-DD HH:MM:SS.mmm  "
        if (line.rfind("setup started:", 0) == 0 || line.rfind("command line:", 0) == 0 ||
            line.rfind("message answered", 0) == 0)
            continue;
        for (size_t p; (p = line.find(target)) != std::string::npos;) line.replace(p, target.size(), "<T>");
        events.push_back(line);
    }
    return events;
}

bool Has(const std::vector<std::string>& events, const std::string& start) {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.rfind(start, 0) == 0; });
}

void RemoveInstall(const std::string& target) {
    RunProcess(target + "\\uninst.exe", {"/Q"}, 120000);
    RunProcess(JoinPath(SystemFolder(), "msiexec.exe"), {"/x", kProbeProduct, "/qn"}, 120000);
    DeleteRegKey(HKEY_CURRENT_USER, kImportedKey);
    DeleteRegKey(HKEY_CURRENT_USER, kSelfregKey);
}

TEST(InstallLog, TheWizardAndTheQuietRunLogTheSameEvents) {
    std::string package = HostToWindowsPath(std::string(E2E_DIR) + "/planting/setup.exe");
    if (!FileExists(package)) GTEST_SKIP() << "run scripts/e2e-packages first (needs wixl)";
    TempDir dir;
    std::string setup = dir.Path(UniqueName("logsetup") + ".exe");
    ASSERT_TRUE(CopyFileA(package.c_str(), setup.c_str(), FALSE));

    std::string quietTarget = dir.Path("Quiet Product"), quietLog = dir.Path("quiet.log");
    ProcessResult r = RunProcess(setup, {"/Q", "/LOG=" + quietLog, "/D=" + quietTarget}, 180000);
    ASSERT_TRUE(r.started && !r.timed_out) << r.error;
    EXPECT_EQ(r.exit_code, 0u);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(quietLog, &text));
    std::vector<std::string> quiet = Events(text, quietTarget);
    RemoveInstall(quietTarget);

    std::string wizardTarget = dir.Path("Wizard Product"), wizardLog = dir.Path("wizard.log");
    {
        WizardDriver d;
        ASSERT_TRUE(d.Start(setup, {"/LOG=" + wizardLog}));
        ASSERT_NO_FATAL_FAILURE(e2e::WelcomeToFolder(d));
        ASSERT_NO_FATAL_FAILURE(e2e::FolderToReady(d, wizardTarget));
        ASSERT_NO_FATAL_FAILURE(e2e::ReadyToFinish(d));
        ASSERT_NO_FATAL_FAILURE(e2e::FinishToClosed(d));
        EXPECT_EQ(d.Wait(120000), 0u);
    }
    ASSERT_TRUE(ReadFileBytes(wizardLog, &text));
    std::vector<std::string> wizard = Events(text, wizardTarget);
    RemoveInstall(wizardTarget);

    // What each run must say, then: nothing that one run says is missing
    // from the other.
    const char* const expected[] = {
        "package: ", "language: 1, ", "folder: <T>", "written, placed at the end of the run: <T>\\selfreg.dll",
        "installed: <T>\\selfreg.dll", "registered through regsvr32 (exit code 0): <T>\\selfreg.dll",
        "program started: ", "exit code 0"};
    for (const char* line : expected) {
        EXPECT_TRUE(Has(quiet, line)) << "quiet run: " << line << "\n" << ::testing::PrintToString(quiet);
        EXPECT_TRUE(Has(wizard, line)) << "wizard run: " << line << "\n" << ::testing::PrintToString(wizard);
    }
    std::sort(quiet.begin(), quiet.end());
    std::sort(wizard.begin(), wizard.end());
    EXPECT_EQ(quiet, wizard);
}

}  // namespace
