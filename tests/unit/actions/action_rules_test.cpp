// The action pass's decisions: which entries a pass visits, the stage rules
// around a restart, and the command lines and texts it forms.
#include <gtest/gtest.h>

#include <string>

#include "../common/code_page_932.h"
#include "actions/action_rules.h"
#include "actions/actions.h"
#include "package/format.h"

namespace {

// Short aliases for the two entry flag bits that the case tables use most, so each case fits on
// one line. The stage comments below call kAfter bit 31.
const uint32_t kDoc = entry::kActionDocument;
const uint32_t kAfter = entry::kActionAfterRestart;

// ActionInPass visits an entry only when the stage in its flags equals the pass stage and its kind
// fits the filter. The kind is document when kDoc is set and program otherwise. Flags of 0 are
// never visited, even in a stage-0 pass. Other bits such as kAfter and kActionAsk do not change
// the answer.
TEST(ActionRules, PassVisitsTheStageAndKindOfItsFilter) {
    struct Case {
        uint32_t flags, stage;
        int filter;
        bool visited;
    } cases[] = {
        {kStage1, kStage1, kBothKinds, true},
        {kStage1 | kDoc, kStage1, kBothKinds, true},
        {kStage1, kStage2, kBothKinds, false},
        {0, kStage1, kBothKinds, false},  // no action
        {0, 0, kBothKinds, false},
        {kStage4, kStage4, kProgramsOnly, true},
        {kStage4 | kDoc, kStage4, kProgramsOnly, false},
        {kStage4 | kDoc, kStage4, kDocumentsOnly, true},
        {kStage4, kStage4, kDocumentsOnly, false},
        {kStage3 | kAfter | entry::kActionAsk, kStage3, kBothKinds, true},
        {0x5000000, kStage1, kBothKinds, false},  // a stage the format does not name
    };
    // On failure each case reports its flags in hex, together with the stage and the filter, so
    // the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(ActionInPass(c.flags, c.stage, c.filter), c.visited)
            << std::hex << c.flags << " stage " << c.stage << " filter " << c.filter;
}

// Here runFlag 1 is the normal run and 0 is the stage run, and pending says that a restart is
// coming. Trace kStage1 | kAfter: with runFlag 1 and pending true it does not run, and with
// runFlag 0 it does. The entry is therefore moved to the run after the restart, not dropped.
TEST(ActionRules, StageRulesByRunFlagRestartAndBit31) {
    struct Case {
        uint32_t flags;
        int runFlag;
        bool pending, runs;
    } cases[] = {
        // Stages 1 and 2 in the normal run: bit 31 defers them only when a
        // restart is coming.
        {kStage1, 1, false, true},
        {kStage1, 1, true, true},
        {kStage1 | kAfter, 1, false, true},
        {kStage1 | kAfter, 1, true, false},
        {kStage2 | kAfter, 1, true, false},
        {kStage2 | kDoc | kAfter, 1, true, false},
        {kStage2, 1, true, true},
        // ...and in the stage run only bit 31 entries run.
        {kStage1, 0, false, false},
        {kStage1 | kAfter, 0, false, true},
        {kStage2, 0, true, false},
        {kStage2 | kAfter, 0, true, true},
        // Stage 3: the normal run skips it when a restart is pending; the
        // stage run takes it whatever bit 31 says.
        {kStage3, 1, false, true},
        {kStage3, 1, true, false},
        {kStage3 | kAfter, 1, true, false},
        {kStage3, 0, false, true},
        {kStage3, 0, true, true},
        // Stage 4: programs like stage 3, documents (the view button) always.
        {kStage4, 1, false, true},
        {kStage4, 1, true, false},
        {kStage4 | kDoc, 1, true, true},
        {kStage4 | kDoc | kAfter, 1, true, true},
        {0, 1, false, false},
    };
    // Each row is checked on its own, and the three inputs are printed with any mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(StageRulesAllow(c.flags, c.runFlag, c.pending), c.runs)
            << std::hex << c.flags << " run flag " << c.runFlag << " pending " << c.pending;
}

// ActionNeedsStageRun is true for every stage 3 or stage 4 entry, whatever flags2 and present say.
// A stage 1 or 2 entry needs the stage run only when kAfter is set. In the cases shown, that need
// goes away when flags2 names a framework and present reports it found.
TEST(ActionRules, StageRunNeededForLateStagesAndBit31WithoutItsFramework) {
    // The framework requirement sits in the second flag word, shifted into its field by
    // kDotNetShift. The name net35 is kept as it stands.
    const uint32_t net35 = 5u << entry::kDotNetShift;
    struct Case {
        uint32_t flags, flags2;
        bool present, needed;
    } cases[] = {
        {0, 0, false, false},
        {kStage3, 0, false, true},
        {kStage4 | kDoc, 0, false, true},
        {kStage1, 0, false, false},
        {kStage2 | kAfter, 0, false, true},
        {kStage1 | kAfter, net35, false, true},
        {kStage1 | kAfter, net35, true, false},  // the framework is there: nothing to run
        {kStage3, net35, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionNeedsStageRun(c.flags, c.flags2, c.present), c.needed)
            << std::hex << c.flags << " " << c.flags2 << " present " << c.present;
}

// ActionStage keeps only the stage field, so kDoc, kAfter and an unrelated bit such as 0x800 all
// drop out.
TEST(ActionRules, FieldsOfTheFlagWords) {
    EXPECT_EQ(ActionStage(kStage2 | kDoc | kAfter | 0x800), kStage2);
    EXPECT_EQ(RequiredDotNet(0), 0);
    // RequiredDotNet reads a field starting at bit 20. 6u << 20 yields 6, while 0x1000 and bit 23
    // (0x800000) lie outside the field. 0x700000 yields 7, so the field spans bits 20 to 22.
    EXPECT_EQ(RequiredDotNet(6u << 20 | 0x1000 | 0x800000), 6);
    EXPECT_EQ(RequiredDotNet(0x700000), 7);
    // Deleting after the run needs both kActionWait and kActionDelete; either bit alone yields
    // false.
    EXPECT_TRUE(DeletesAfterRun(entry::kActionWait | entry::kActionDelete));
    EXPECT_FALSE(DeletesAfterRun(entry::kActionDelete));  // delete needs the wait
    EXPECT_FALSE(DeletesAfterRun(entry::kActionWait));
}

// The path must end in ".msi" in any letter case. Paths shorter than four characters are refused,
// so "msi", "i" and "" fail. ".msix" fails because ".msi" is not the ending, and "C:\App\msi"
// fails for lack of the dot.
TEST(ActionRules, InstallerPackagesByEndingAndLength) {
    struct Case {
        const char* path;
        bool installer;
    } cases[] = {
        {"C:\\App\\setup.msi", true}, {"C:\\App\\SETUP.MSI", true}, {"x.Msi", true},
        {".msi", true},  // four characters
        {"msi", false},  {"i", false}, {"", false},
        {"C:\\App\\setup.msix", false}, {"C:\\App\\msi", false}, {"C:\\App\\setup.exe", false},
    };
    // Each path is printed on failure so the failing case is visible.
    for (const Case& c : cases) EXPECT_EQ(IsInstallerPackage(c.path), c.installer) << c.path;
}

// FormatCommandLine always puts the program path in double quotes. A space and the arguments
// follow only when the arguments are non-empty, so nullptr and "" both give the bare quoted path.
// Arguments are copied as given, including their own quotes.
TEST(ActionRules, CommandLinesQuoteThePathAndStayWithin520Bytes) {
    char out[kCommandLineSize];
    FormatCommandLine(out, sizeof out, "C:\\My App\\tool.exe", "");
    EXPECT_STREQ(out, "\"C:\\My App\\tool.exe\"");
    FormatCommandLine(out, sizeof out, "C:\\tool.exe", nullptr);
    EXPECT_STREQ(out, "\"C:\\tool.exe\"");
    FormatCommandLine(out, sizeof out, "C:\\tool.exe", "/q \"C:\\x y\"");
    EXPECT_STREQ(out, "\"C:\\tool.exe\" /q \"C:\\x y\"");

    // 70000 bytes of arguments cannot fit, so the result is cut to exactly kCommandLineSize - 1
    // characters plus the NUL. The quoted path stays at the front: its 13 characters, a space and
    // the first 'a' make up the first 15.
    std::string longArguments(70000, 'a');
    FormatCommandLine(out, sizeof out, "C:\\tool.exe", longArguments.c_str());
    EXPECT_EQ(strlen(out), kCommandLineSize - 1);
    EXPECT_EQ(std::string(out, 15), "\"C:\\tool.exe\" a");

    // FormatInstallerArguments writes "/i", then the package path in quotes with its letter case
    // kept. A space and the extra arguments are added only when they are non-empty.
    FormatInstallerArguments(out, sizeof out, "C:\\App\\SETUP.MSI", "");
    EXPECT_STREQ(out, "/i \"C:\\App\\SETUP.MSI\"");
    FormatInstallerArguments(out, sizeof out, "C:\\App\\setup.msi", "/qn REBOOT=no");
    EXPECT_STREQ(out, "/i \"C:\\App\\setup.msi\" /qn REBOOT=no");
    // The msiexec command as the program starts it.
    char installer[kCommandLineSize];
    // The installer arguments become the argument part of an ordinary command line whose program
    // is "msiexec", and that program name gets quotes like any other path.
    FormatInstallerArguments(installer, sizeof installer, "C:\\a.msi", "/qn");
    FormatCommandLine(out, sizeof out, "msiexec", installer);
    EXPECT_STREQ(out, "\"msiexec\" /i \"C:\\a.msi\" /qn");
    // Installer arguments are cut at kCommandLineSize - 1 characters in the same way as command
    // lines.
    FormatInstallerArguments(out, sizeof out, "C:\\a.msi", longArguments.c_str());
    EXPECT_EQ(strlen(out), kCommandLineSize - 1);
}

// DocumentExtension returns the text from the last dot of the final path component, keeping its
// case. When that component has no dot, even if a folder name does, or the path is empty, the
// result is ".". A trailing dot also gives ".".
TEST(ActionRules, DocumentExtensionsAndWebAddresses) {
    struct Ext {
        const char* path;
        const char* extension;
    } extensions[] = {
        {"C:\\App\\readme.txt", ".txt"},   {"C:\\App\\notes.v2.HTML", ".HTML"},
        {"C:\\App\\README", "."},          {"C:\\App.v2\\README", "."},
        {"C:\\App\\trailing.", "."},       {"", "."},
    };
    for (const Ext& c : extensions) EXPECT_STREQ(DocumentExtension(c.path), c.extension) << c.path;

    struct Web {
        const char* path;
        bool web;
    } addresses[] = {
        {"http://example.test/", true}, {"HTTPS://example.test", true}, {"https://", true},
        {"http:/", false},              {"ftp://example.test", false},  {"C:\\http\\x.htm", false},
        {"", false},                    {"httpsx://a", false},
    };
    for (const Web& c : addresses) EXPECT_EQ(IsWebAddress(c.path), c.web) << c.path;
}

// Code page 932: SO's second byte is 0x5C, part of the name.
TEST(ActionRules, DoubleByteNames) {
    CodePage932 japanese;
    // The real backslash after the "a.b" folder ends that component, and the SO name has no dot,
    // so the result is ".".
    EXPECT_STREQ(DocumentExtension("C:\\a.b\\" SO), ".");
    // The 0x5C second byte of SO is not taken as a path separator, so the extension runs from the
    // dot through the whole SO character.
    EXPECT_STREQ(DocumentExtension("C:\\a." SO), "." SO);
    char out[300];
    // The file name is taken after the last real backslash. SO's second byte does not count as
    // one, so the question shows SO followed by "tool.exe".
    FormatActionQuestion(out, sizeof out, "Run %s?", "bin\\" SO "tool.exe");
    EXPECT_STREQ(out, "Run " SO "tool.exe?");
}

TEST(ActionRules, QuestionNamesTheFileAndFallbackCommandTakesThePath) {
    char out[300];
    // The %s receives only the text after the last backslash, so "bin\sub\tool.exe" appears as
    // "tool.exe"; a bare name is used whole.
    FormatActionQuestion(out, sizeof out, "Run %s?", "bin\\sub\\tool.exe");
    EXPECT_STREQ(out, "Run tool.exe?");
    FormatActionQuestion(out, sizeof out, "View %s?", "readme.txt");
    EXPECT_STREQ(out, "View readme.txt?");
    // "%%" yields "%". The test expects the %d after the name to print 0 and the second %s to
    // print nothing.
    FormatActionQuestion(out, sizeof out, "100%% sure? %s %d %s", "a\\b");
    EXPECT_STREQ(out, "100% sure? b 0 ");  // extra conversions stay harmless

    // The registered command is cut where %1 begins, together with a quote directly before it, and
    // everything after is dropped ("/p", "%2"). A space and the unquoted path are then appended.
    // Trace "viewer.exe %1 /p": the text kept is "viewer.exe " with its trailing space, and adding
    // " C:\r.txt" gives the double space. With no %1 the whole text is kept.
    struct Open {
        const char* registered;
        const char* command;
    } commands[] = {
        {"notepad.exe \"%1\"", "notepad.exe  C:\\r.txt"},
        {"viewer.exe %1 /p", "viewer.exe  C:\\r.txt"},
        {"viewer.exe /show", "viewer.exe /show C:\\r.txt"},
        {"\"C:\\V\\v.exe\" -o \"%1\" \"%2\"", "\"C:\\V\\v.exe\" -o  C:\\r.txt"},
    };
    // Each registered command is formatted against the same path and compared whole.
    for (const Open& c : commands) {
        FormatOpenCommand(out, sizeof out, c.registered, "C:\\r.txt");
        EXPECT_STREQ(out, c.command) << c.registered;
    }
}

}  // namespace
