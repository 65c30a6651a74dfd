/*
 * Checks ParseCommandLine and ClassifySystem against tables of expected results. Each
 * parameterised test zeroes a RunControl, sets launchOption to true, parses one line and compares
 * every field its row lists. The first table covers the stage, delete, force, stay, launch,
 * damaged and setup-path switches. The second covers the administrator's quiet, language, folder
 * and log switches, and checks that they leave the older ones alone. Separate tests cap the /S
 * path length and walk platform and version numbers across each boundary between system masks.
 */
#include <gtest/gtest.h>

#include "startup/command_line.h"

namespace {

// One row of the first table: a command line and the value each RunControl field must hold after
// parsing it; the column heads above the table name the switch behind each field.
struct Expect {
    const char* line;
    bool conditional;
    // Stage number from /B. At most two digits are read, so /B123 gives 12. /B with no digits
    // leaves 0.
    int stage;
    // Only the whole word /DEL sets deleteSelf; /DX and /DE set nothing. /F still counts with
    // letters after it, so /Fxyz/H sets both force and stay. /R counts only when it stands alone:
    // /rx and /R/N leave acceptDamaged off, even though the /N in both still clears launch.
    bool deleteSelf, force, stay, launch, acceptDamaged;
    // Path from /S. A quoted path keeps its spaces, and an unclosed quote runs to the end of the
    // line. An unquoted path ends at the first space, so /SC:\My Files\setup.exe yields C:\My.
    const char* setupPath;
};

class CommandLine : public ::testing::TestWithParam<Expect> {};

// The rows show that switch letters are case-blind, may start with / or -, and may follow each
// other without a space, as in /A/B2. Switches this table does not check, such as /V or /1, leave
// these fields alone. A bare word ends the reading, so in "/A plain /F" the /F is never seen and
// force stays false.
TEST_P(CommandLine, SetsExactlyTheDocumentedFlags) {
    const Expect& e = GetParam();
    RunControl run;
    // Zeroing first makes every field the parser does not touch read false, 0 or an empty string,
    // so an expectation of false, 0 or an empty string also proves nothing was set.
    memset(&run, 0, sizeof run);
    // Starting launchOption at true lets a row that expects false prove that /N cleared it.
    run.launchOption = true;
    ParseCommandLine(e.line, &run);
    EXPECT_EQ(run.conditional, e.conditional);
    EXPECT_EQ(run.stageNumber, e.stage);
    EXPECT_EQ(run.deleteSelf, e.deleteSelf);
    EXPECT_EQ(run.force, e.force);
    EXPECT_EQ(run.stay, e.stay);
    EXPECT_EQ(run.launchOption, e.launch);
    EXPECT_EQ(run.acceptDamaged, e.acceptDamaged);
    EXPECT_STREQ(run.setupPath, e.setupPath);
}

//                        line                       A      B   DEL    F      H      launch R      S
const Expect kCases[] = {
    {"",                                             false, 0,  false, false, false, true,  false, ""},
    {"/B7 /DEL",                                     false, 7,  true,  false, false, true,  false, ""},
    {"/B",                                           false, 0,  false, false, false, true,  false, ""},
    {"/b12",                                         false, 12, false, false, false, true,  false, ""},
    {"/B123 /F",                                     false, 12, false, true,  false, true,  false, ""},
    {"/A/B2",                                        true,  2,  false, false, false, true,  false, ""},
    {"-a -h",                                        true,  0,  false, false, true,  true,  false, ""},
    {"/del",                                         false, 0,  true,  false, false, true,  false, ""},
    {"/DX /DE",                                      false, 0,  false, false, false, true,  false, ""},
    {"/R /N",                                        false, 0,  false, false, false, false, true,  ""},
    {"/r",                                           false, 0,  false, false, false, true,  true,  ""},
    {"/rx /N",                                       false, 0,  false, false, false, false, false, ""},
    {"/R/N",                                         false, 0,  false, false, false, false, false, ""},
    {"/S\"C:\\My Files\\setup.exe\" /F",             false, 0,  false, true,  false, true,  false, "C:\\My Files\\setup.exe"},
    {"/SC:\\My Files\\setup.exe",                    false, 0,  false, false, false, true,  false, "C:\\My"},
    {"/S\"C:\\open quote",                           false, 0,  false, false, false, true,  false, "C:\\open quote"},
    {"/SD:\\a-b\\s.exe /H",                          false, 0,  false, false, true,  true,  false, "D:\\a-b\\s.exe"},
    {"/V /Q /F",                                     false, 0,  false, true,  false, true,  false, ""},
    {"/Fxyz/H",                                      false, 0,  false, true,  true,  true,  false, ""},
    {"/A plain /F",                                  true,  0,  false, false, false, true,  false, ""},
    {"/1 /F",                                        false, 0,  false, true,  false, true,  false, ""},
};

INSTANTIATE_TEST_SUITE_P(Switches, CommandLine, ::testing::ValuesIn(kCases));

// The administrator's switches: /Q, /L<n>, /D=<folder>, /LOG=<file>. They
// use forms no earlier switch had, and the earlier ones keep their meaning.
struct AdminExpect {
    const char* line;
    bool quiet;
    int language;
    const char* folder;  // nullptr: no /D=
    const char* log;
    bool deleteSelf, launch, acceptDamaged;
    const char* setupPath;
};

class AdminSwitches : public ::testing::TestWithParam<AdminExpect> {};

// Same setup as the first table. Here each row checks the administrator's switches together with
// deleteSelf, launch, acceptDamaged and the /S path, so a new switch that swallowed an old one
// would show.
TEST_P(AdminSwitches, ReadTheirValuesAndLeaveTheOthersAlone) {
    const AdminExpect& e = GetParam();
    RunControl run;
    memset(&run, 0, sizeof run);
    run.launchOption = true;
    ParseCommandLine(e.line, &run);
    // Quiet needs exactly /Q or -q. /QUIET and /Qx leave it false, and /SILENT is read as /S with
    // the path ILENT.
    EXPECT_EQ(run.quiet, e.quiet);
    // /L12 gives 12 and /L0 gives -1. A bare /L or /LANG=fr leaves 0.
    EXPECT_EQ(run.languageNumber, e.language);
    // folderGiven is checked apart from the text because "/D= " must set it while the folder stays
    // empty. /D without = sets nothing, and /DEL beside it still sets deleteSelf.
    EXPECT_EQ(run.folderGiven, e.folder != nullptr);
    // An unquoted /D= value runs to the end of the line, so "/D=C:\x /Q" takes " /Q" into the
    // folder and quiet stays false. A quoted value stops at its closing quote, and the whole
    // switch may also be quoted, as in "/D=C:\c d".
    EXPECT_STREQ(run.folderSwitch, e.folder ? e.folder : "");
    // An unquoted /LOG= value keeps its spaces and ends before a later -d= or a quoted "/D=
    // switch. A quoted "/N", by contrast, is no switch: it leaves launch on and ends the reading,
    // so the /R after it stays off.
    EXPECT_STREQ(run.logPath, e.log);
    EXPECT_EQ(run.deleteSelf, e.deleteSelf);
    EXPECT_EQ(run.launchOption, e.launch);
    EXPECT_EQ(run.acceptDamaged, e.acceptDamaged);
    EXPECT_STREQ(run.setupPath, e.setupPath);
}

//       line                                   Q      L   /D=                               /LOG=                 DEL    launch R      /S
const AdminExpect kAdminCases[] = {
    {"/Q",                                          true,  0,  nullptr,                          "",                   false, true,  false, ""},
    {"-q /N",                                       true,  0,  nullptr,                          "",                   false, false, false, ""},
    {"/Q/R",                                        true,  0,  nullptr,                          "",                   false, true,  true,  ""},
    {"/QUIET /SILENT",                              false, 0,  nullptr,                          "",                   false, true,  false, "ILENT"},
    {"/Qx /VERYSILENT",                             false, 0,  nullptr,                          "",                   false, true,  false, ""},
    {"/Q /L2",                                      true,  2,  nullptr,                          "",                   false, true,  false, ""},
    {"/l12 /L",                                     false, 12, nullptr,                          "",                   false, true,  false, ""},
    {"/L0",                                         false, -1, nullptr,                          "",                   false, true,  false, ""},
    {"/LANG=fr",                                    false, 0,  nullptr,                          "",                   false, true,  false, ""},
    {"/Q /D=C:\\Program Files\\Acme Notes",         true,  0,  "C:\\Program Files\\Acme Notes",  "",                   false, true,  false, ""},
    {"/Q /D=\"C:\\Acme Notes\" ",                   true,  0,  "C:\\Acme Notes",                 "",                   false, true,  false, ""},
    {"/D=C:\\x /Q",                                 false, 0,  "C:\\x /Q",                       "",                   false, true,  false, ""},
    {"/D= ",                                        false, 0,  "",                               "",                   false, true,  false, ""},
    {"/D /DEL /DX",                                 false, 0,  nullptr,                          "",                   true,  true,  false, ""},
    {"/DEL /D=C:\\a",                               false, 0,  "C:\\a",                          "",                   true,  true,  false, ""},
    {"/LOG=\"C:\\my logs\\a.txt\" /Q",              true,  0,  nullptr,                          "C:\\my logs\\a.txt", false, true,  false, ""},
    {"/Q /LOG=C:\\my logs\\a.txt",                  true,  0,  nullptr,                          "C:\\my logs\\a.txt", false, true,  false, ""},
    {"/q /log=C:\\l.txt /D=C:\\Program Files\\X",   true,  0,  "C:\\Program Files\\X",           "C:\\l.txt",          false, true,  false, ""},
    {"/LOG=C:\\a b.txt -d=D:\\y",                   false, 0,  "D:\\y",                          "C:\\a b.txt",        false, true,  false, ""},
    {"/Q \"/D=C:\\Program Files\\X\" /N",        true,  0,  "C:\\Program Files\\X",           "",                   false, false, false, ""},
    {"/Q \"/LOG=C:\\a b.log\" \"/D=C:\\c d\"",       true,  0,  "C:\\c d",                        "C:\\a b.log",        false, true,  false, ""},
    {"/Q /LOG=C:\\a b.log \"/D=C:\\c d\"",          true,  0,  "C:\\c d",                        "C:\\a b.log",        false, true,  false, ""},
    {"/Q \"/N\" /R",                                true,  0,  nullptr,                          "",                   false, true,  false, ""},
    {"/S\"E:\\setup.exe\" /DEL /Q",                 true,  0,  nullptr,                          "",                   true,  true,  false, "E:\\setup.exe"},
};

INSTANTIATE_TEST_SUITE_P(Admin, AdminSwitches, ::testing::ValuesIn(kAdminCases));

// An unquoted /S followed by 400 characters keeps only the first 259 of them.
TEST(CommandLineSetupPath, KeepsAtMost259Bytes) {
    RunControl run;
    memset(&run, 0, sizeof run);
    std::string line = "/S" + std::string(400, 'x');
    ParseCommandLine(line.c_str(), &run);
    EXPECT_EQ(strlen(run.setupPath), 259u);
}

// One version to classify: the platform and version numbers passed to ClassifySystem, with the
// mask and the three family flags expected back.
struct SystemCase {
    uint32_t platform, major, minor;
    uint32_t mask;
    bool nt, nt4, v6;
};

// Platform 1 maps 4.0 and 3.95 to kSystem95, 4.10 to 4.89 to kSystem98, and 4.90 or 5.0 to
// kSystemMe. Platform 2 maps 3.51 and 4.0 to kSystemNT4 but sets nt4 only for 4.0; 5.0 gives
// kSystem2000, 5.1 and 5.2 give kSystemXP, and 6.0 or later (10.0 too) gives kSystemVista with
// version6 set.
TEST(SystemDetection, MapsEveryVersionToItsMask) {
    const SystemCase cases[] = {
        {1, 4, 0, kSystem95, false, false, false},  {1, 3, 95, kSystem95, false, false, false},
        {1, 4, 10, kSystem98, false, false, false}, {1, 4, 89, kSystem98, false, false, false},
        {1, 4, 90, kSystemMe, false, false, false}, {1, 5, 0, kSystemMe, false, false, false},
        {2, 3, 51, kSystemNT4, true, false, false}, {2, 4, 0, kSystemNT4, true, true, false},
        {2, 5, 0, kSystem2000, true, false, false}, {2, 5, 1, kSystemXP, true, false, false},
        {2, 5, 2, kSystemXP, true, false, false},   {2, 6, 0, kSystemVista, true, false, true},
        {2, 10, 0, kSystemVista, true, false, true},
    };
    for (const SystemCase& c : cases) {
        SystemInfo s = ClassifySystem(true, c.platform, c.major, c.minor);
        EXPECT_EQ(s.mask, c.mask) << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(s.ntFamily, c.nt);
        EXPECT_EQ(s.nt4, c.nt4);
        EXPECT_EQ(s.version6, c.v6);
    }
    // With false as the first argument, even platform 2 version 6.0 comes back as kSystem95.
    EXPECT_EQ(ClassifySystem(false, 2, 6, 0).mask, (uint32_t)kSystem95);
}

}  // namespace
