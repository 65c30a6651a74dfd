// The user's interface language chooses the package's language
// ([wizard] language = "auto"). Wine takes the interface language from the
// host locale a program starts under, and the programs it starts keep it
// whatever their environment says: ctest runs this test once under each
// locale of the table (LC_ALL, tests/CMakeLists.txt), and the host needs
// each of them (scripts/install-deps generates them).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_package.h"
#include "support/test_support.h"
#include "support/wizard_driver.h"

using namespace testsupport;

namespace {

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

struct Case {
    const char* locale;
    LANGID user;            // the interface language Wine gives for it
    const char* language;   // a /L switch, or ""
    const char* firstPage;  // the wizard's first page
    const char* next;       // the caption of its Next button
    const char* file;       // the file a quiet run installs: the slot it chose
    const char* logged;     // the log's line for the language of the run
};

// The package has English (slot 1) and French (slot 2). A language it lacks
// (German) leaves the choice to the language page, and a quiet run to the
// first slot; /L<n> wins over the user's language.
const Case kCases[] = {
    {"fr_FR.UTF-8", 0x040C, "", "welcome", "&Suivant >", "french.txt", "language: 2, "},
    {"en_US.UTF-8", 0x0409, "", "welcome", "&Next >", "english.txt", "language: 1, "},
    {"de_DE.UTF-8", 0x0407, "", "language", "&Next >", "english.txt", "language: 1, "},
    {"en_US.UTF-8", 0x0409, "/L2", "language", "&Suivant >", "french.txt", "language: 2, "},
};

TEST(UserLanguage, TheUserInterfaceLanguageChoosesTheSlot) {
    std::string setup = e2e::Package("lingo");
    if (!FileExists(setup)) GTEST_SKIP() << "run scripts/e2e-packages first";
    char locale[64] = "";
    GetEnvironmentVariableA("LC_ALL", locale, sizeof locale);
    bool ran = false;
    for (const Case& c : kCases) {
        if (std::string(locale) != c.locale) continue;
        ran = true;
        SCOPED_TRACE(std::string(c.locale) + " " + c.language);
        ASSERT_EQ(GetUserDefaultUILanguage(), c.user)
            << "Wine did not take the language of " << c.locale
            << ": the host lacks that locale, which scripts/install-deps generates";
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        std::vector<std::string> switches;
        if (*c.language) switches.push_back(c.language);

        {
            WizardDriver d;
            ASSERT_TRUE(d.Start(setup, switches));
            ASSERT_TRUE(d.WaitPage(c.firstPage)) << d.Page();
            EXPECT_EQ(d.BarText(1), c.next);
        }  // the driver ends the wizard

        std::string target = dir.Path("Lingo"), log = dir.Path("install.log");
        switches.insert(switches.end(), {"/Q", "/LOG=" + log, "/D=" + target});
        ProcessResult r = RunProcess(setup, switches, 120000);
        ASSERT_TRUE(r.started && !r.timed_out);
        EXPECT_EQ(r.exit_code, 0u) << Contents(log);
        EXPECT_TRUE(FileExists(target + "\\" + c.file)) << Contents(log);
        EXPECT_EQ(FileExists(target + "\\english.txt") + FileExists(target + "\\french.txt"), 1);
        EXPECT_NE(Contents(log).find(c.logged), std::string::npos) << Contents(log);
    }
    if (!ran)
        GTEST_SKIP() << "runs under LC_ALL=fr_FR.UTF-8, en_US.UTF-8 or de_DE.UTF-8 (ctest's UserLanguage.* tests)";
}

}  // namespace
