// The version and language rules against DLLs with real version resources
// (tests/win32/versioned, built next to this program).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "install/install.h"
#include "package/package.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const uint32_t kVersion = entry::kCheckVersion;
const uint32_t kLanguage = entry::kCheckLanguage;
// Comparing a shown style with this value checks the yes/no buttons, the icon and the default
// choice together.
const unsigned kNoDefaultQuestion = 0x124;  // yes/no, question icon, No as default

std::vector<int> gAnswers;  // answers to give, in order; kIdCancel once they run out
// Every shown text and its style are recorded in order, so a test can count the questions and
// check each style.
std::vector<std::string> gQuestions;
std::vector<unsigned> gStyles;

// SetUp sets this as gUi.showMessage. It records the question, then takes the next scripted answer
// from the front of gAnswers. Once the list is empty it returns kIdCancel, which the "closed box
// keeps" case relies on to act like a dismissed message box.
int Answer(const char* text, unsigned type) {
    gQuestions.push_back(text);
    gStyles.push_back(type);
    if (gAnswers.empty()) return kIdCancel;
    int a = gAnswers.front();
    gAnswers.erase(gAnswers.begin());
    return a;
}

// A test DLL beside win32_tests.exe, e.g. "ver_2_0_0_0_0409.dll".
std::string VersionedDll(const std::string& name) {
    // Passing nullptr to GetModuleFileNameA gives the running test program's own path. Cutting it
    // at the last backslash leaves its folder, where the versioned DLLs are built.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir = self;
    return dir.substr(0, dir.rfind('\\')) + "\\" + name;
}

// Items 29 and 30 of group 7 as the package carries them.
enum Messages {
    kNoItem29Or30,     // group 7 ends before item 29
    kEmpty29,          // item 29 empty, no item 30
    kAsk29,            // item 29 asks, no item 30
    kEmpty29Ask30,     // item 29 empty, item 30 asks
    kAsk29Ask30,       // both ask
    kEmpty29Empty30,   // both present and empty
};

// Index 0 holds "Setup". resize(30) fills items 1 to 29 with empty strings, so item 29 exists but
// is empty unless a case sets it, and resize(31) does the same for item 30. For example,
// kEmpty29Ask30 gives 31 items with g[29] empty and g[30] asking, while kNoItem29Or30 gives a
// single item.
std::vector<std::string> Group7(Messages m) {
    std::vector<std::string> g = {"Setup"};
    if (m == kNoItem29Or30) return g;
    g.resize(30);
    if (m == kAsk29 || m == kAsk29Ask30) g[29] = "A newer %s exists. Overwrite it?";
    if (m == kEmpty29) return g;
    if (m == kAsk29) return g;
    g.resize(31);
    if (m == kEmpty29Ask30 || m == kAsk29Ask30) g[30] = "%s is in another language. Replace it?";
    return g;
}

// Each test drives CheckVersion through global package, run and install state, with the message
// hook redirected to Answer.
class VersionCheck : public ::testing::Test {
  protected:
    // Global state is reset before every test so that answers, questions and a loaded package from
    // one test cannot leak into the next.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetPackageState();
        ResetRunControl();
        ResetInstallRunState();
        ClearUserHooks();
        gUi.showMessage = Answer;
        gAnswers.clear();
        gQuestions.clear();
        gStyles.clear();
    }
    void TearDown() override {
        ResetPackageState();
        ClearUserHooks();
    }

    // Loads a package whose group 7 holds the given items and returns
    // CheckVersion's answer for an entry of the given version block against
    // destination.
    int Check(const std::string& destination, uint32_t flags, uint32_t versionMS,
              uint32_t versionLS, uint32_t languageId, Messages messages) {
        // Each call writes a one-language package under a fresh unique name in the temporary
        // folder and loads it through gRun.setupPath. The check then runs against that package's
        // group 7 items.
        builder::PackageSpec desc;
        builder::LanguageSpec lang;
        lang.groups[7] = Group7(messages);
        desc.languages.push_back(lang);
        builder::WriteResult written;
        EXPECT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &written), builder::kWriteOk)
            << written.message;
        std::string setup = dir_.Path(UniqueName("setup") + ".exe");
        EXPECT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
        // Resetting again before loading means each call in a case loop starts from an empty
        // package state, not the previous case's package.
        ResetPackageState();
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        EXPECT_EQ(LoadPackage(), 1) << gPackage.loadError;

        builder::FileSpec file;
        file.name = "lib.dll";
        file.flags = flags;
        file.version.versionMS = versionMS;
        file.version.versionLS = versionLS;
        file.version.languageId = languageId;
        builder::Bytes e = builder::EncodeFileEntry(file, builder::WrittenEntry());
        // gDestination names the existing file whose version resource the entry is compared
        // against. It may be missing or have no resource.
        CopyBounded(gDestination, kDestinationSize, destination.c_str());
        return CheckVersion(e.data(), (uint32_t)e.size());
    }

    TempDir dir_;
};

TEST_F(VersionCheck, VersionsAndLanguagesAgainstRealResources) {
    const std::string v1999 = VersionedDll("ver_1_9_9_9_0409.dll");
    const std::string v2000 = VersionedDll("ver_2_0_0_0_0409.dll");
    const std::string v2000fr = VersionedDll("ver_2_0_0_0_040c.dll");
    ASSERT_TRUE(FileExists(v1999) && FileExists(v2000) && FileExists(v2000fr));
    struct Case {
        const char* what;
        std::string destination;
        uint32_t flags, ms, ls, language;
        Messages messages;
        std::vector<int> answers;
        // The expected value is CheckVersion's result: 1 installs over the existing file, 0 keeps
        // it.
        int expected;
        size_t questions;
    } cases[] = {
        {"newer kept silently when item 29 is empty", v2000, kVersion, 0x10009, 0x90009, 0x409,
         kEmpty29, {}, 0, 0},
        {"newer kept silently without item 29 at all", v2000, kVersion, 0x10009, 0x90009, 0x409,
         kNoItem29Or30, {}, 0, 0},
        {"equal versions are replaced", v2000, kVersion, 0x20000, 0, 0x409, kAsk29, {}, 1, 0},
        {"older existing file is replaced", v1999, kVersion, 0x20000, 0, 0x409, kAsk29, {}, 1, 0},
        {"the lower half decides between equal upper halves", v2000, kVersion, 0x20000, 1, 0x409,
         kAsk29, {}, 1, 0},
        {"versions compare unsigned", v2000, kVersion, 0x80000000, 0, 0x409, kAsk29, {}, 1, 0},
        {"newer: No keeps", v2000, kVersion, 0x10009, 0x90009, 0x409, kAsk29, {kIdNo}, 0, 1},
        {"newer: Yes replaces", v2000, kVersion, 0x10009, 0x90009, 0x409, kAsk29, {kIdYes}, 1, 1},
        {"newer: a closed box keeps", v2000, kVersion, 0x10009, 0x90009, 0x409, kAsk29, {}, 0, 1},
        {"language differs: No keeps", v2000, kLanguage, 0, 0, 0x40C, kEmpty29Ask30, {kIdNo}, 0,
         1},
        {"language differs: Yes replaces", v2000, kLanguage, 0, 0, 0x40C, kEmpty29Ask30, {kIdYes},
         1, 1},
        {"an empty item 30 still asks", v2000fr, kLanguage, 0, 0, 0x409, kEmpty29Empty30, {kIdNo},
         0, 1},
        {"without item 30 nothing is asked", v2000fr, kLanguage, 0, 0, 0x409, kAsk29, {}, 1, 0},
        {"same language is not asked", v2000, kLanguage, 0, 0, 0x409, kAsk29Ask30, {}, 1, 0},
        {"language alone ignores the version", v2000, kLanguage, 0x10009, 0x90009, 0x409,
         kAsk29Ask30, {}, 1, 0},
        {"version alone ignores the language", v2000fr, kVersion, 0x20000, 0, 0x409, kAsk29Ask30,
         {}, 1, 0},
        {"Yes to the newer file goes on to the language", v2000, kVersion | kLanguage, 0x10009,
         0x90009, 0x40C, kAsk29Ask30, {kIdYes, kIdNo}, 0, 2},
        {"both questions answered Yes", v2000, kVersion | kLanguage, 0x10009, 0x90009, 0x40C,
         kAsk29Ask30, {kIdYes, kIdYes}, 1, 2},
        {"No to the newer file asks nothing more", v2000, kVersion | kLanguage, 0x10009, 0x90009,
         0x40C, kAsk29Ask30, {kIdNo}, 0, 1},
    };
    // Each case starts with its own scripted answers and empty records; SCOPED_TRACE labels any
    // failure with the case's text. Every question shown must use the yes/no, No-by-default style.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gAnswers = c.answers;
        gQuestions.clear();
        gStyles.clear();
        EXPECT_EQ(Check(c.destination, c.flags, c.ms, c.ls, c.language, c.messages), c.expected);
        EXPECT_EQ(gQuestions.size(), c.questions);
        for (unsigned style : gStyles) EXPECT_EQ(style, kNoDefaultQuestion);
    }
}

// The %s in items 29 and 30 is filled with the destination path. The entry is 1.0 in French
// against an English 2.0, so both questions come. Answering Yes to the version and No to the
// language gives 0.
TEST_F(VersionCheck, QuestionsNameTheDestination) {
    std::string dll = VersionedDll("ver_2_0_0_0_0409.dll");
    gAnswers = {kIdYes, kIdNo};
    EXPECT_EQ(Check(dll, kVersion | kLanguage, 0x10000, 0, 0x40C, kAsk29Ask30), 0);
    ASSERT_EQ(gQuestions.size(), 2u);
    EXPECT_EQ(gQuestions[0], "A newer " + dll + " exists. Overwrite it?");
    EXPECT_EQ(gQuestions[1], dll + " is in another language. Replace it?");
}

// Without version data there is nothing to compare: the file is installed.
TEST_F(VersionCheck, FilesWithoutVersionDataAreInstalled) {
    // A file without resources and a missing file both give 1 and ask nothing, even with both
    // checks on and both questions present.
    std::string plain = dir_.Path("plain.dll");
    ASSERT_TRUE(WriteFileBytes(plain, "no resources here"));
    EXPECT_EQ(Check(plain, kVersion | kLanguage, 0, 0, 0x40C, kAsk29Ask30), 1);
    EXPECT_EQ(Check(dir_.Path("missing.dll"), kVersion | kLanguage, 0, 0, 0x40C, kAsk29Ask30), 1);
    EXPECT_TRUE(gQuestions.empty());
}

}  // namespace
