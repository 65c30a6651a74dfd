// The project loader through whole builds: broken projects reported where
// the mistake is, file patterns, and what the [[files]] and [uninstall] keys
// put into the package.
#include <gtest/gtest.h>

#include <sstream>

#include "actions/actions.h"
#include "build.h"
#include "commands.h"
#include "glob.h"
#include "package/package.h"
#include "reader.h"
#include "startup/background.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

// One row of the table below: the name shown by SCOPED_TRACE when a case fails, the project text,
// and the start of the first diagnostic it must produce.
struct BrokenCase {
    const char* name;
    const char* project;   // "$" stands for the header that makes a valid project
    const char* expected;  // "LINE:COL: message start"
};

// Each broken project must fail to build with a ProjectError whose first diagnostic begins with
// the project's path, a colon and the expected text. Afterwards the folder must hold only the
// files it started with, so a failed build leaves no output.
TEST(MksetupErrors, BrokenProjectsAreReportedWhereTheMistakeIs) {
    // Builds `languages = ["en", "en", ...]` with 17 entries, one more than the limit. The prefix
    // "languages = [" is 13 characters and each earlier entry takes 4 plus a 2-character
    // separator, so the 17th starts at column 13 + 16*6 + 1 = 110, the column the expected
    // diagnostic names.
    std::string many = "languages = [";
    for (int i = 0; i < 17; ++i) many += std::string(i ? ", " : "") + "\"en\"";
    many += "]";
    // This is a named string declared before `cases` because the array keeps only its c_str()
    // pointer, which must stay valid for the whole loop. The header is written here directly
    // because the '$' shorthand applies only to the text's first character.
    std::string tooMany = std::string(kHeader) + many + "\n";
    const BrokenCase cases[] = {
        {"unknown key", "[product]\nnmae = \"P\"\nfolder = \"C\"\n",
         "2:1: unknown key 'nmae' in [product] (did you mean 'name'?)"},
        {"unknown table", "$[wizzard]\n", "4:2: unknown key 'wizzard' in the project (did you mean 'wizard'?)"},
        {"unknown page", "[product]\nname = \"P\"\nfolder = \"C\"\npages = [\"welcome\", \"licnece\"]\n",
         "4:21: unknown page 'licnece' (did you mean 'licence'?)"},
        {"page without layout", "[product]\nname = \"P\"\nfolder = \"C\"\npages = [0, 7]\n",
         "4:13: page 7 has no layout"},
        {"missing source", "$[[files]]\nsource = \"readme.txet\"\n",
         "5:10: source file 'readme.txet' does not exist (did you mean 'readme.txt'?)"},
        {"glob matching nothing", "$[[files]]\nsource = [\"readme.txt\", \"bin/*.dll\"]\n",
         "5:25: 'bin/*.dll' matches no file"},
        {"placeholder missing", "$[language.en.strings]\n\"message.file-in-use\" = \"A file is in use.\"\n",
         "5:25: string 7/10 (message.file-in-use) needs the placeholder %s but the text has none"},
        {"placeholder by number", "$[language.en.strings]\n\"3/8\" = \"%s MB\"\n",
         "5:9: string 3/8 (folder.space-format) needs the placeholder %d but the text has %s"},
        {"unknown string", "$[language.en.strings]\n\"welcome.titel\" = \"Hi\"\n",
         "5:1: unknown string 'welcome.titel' (did you mean 'welcome.title'?)"},
        {"absolute name", "$[[files]]\nsource = \"readme.txt\"\nname = \"/etc/readme.txt\"\n",
         "6:8: '/etc/readme.txt' is an absolute path"},
        {"dot-dot component", "$[[files]]\nsource = \"readme.txt\"\ninto = \"docs/../../up\"\n",
         "6:8: 'docs/../../up' has a '..' component"},
        {"too many languages", tooMany.c_str(),
         "4:110: a package holds at most 16 languages; this project lists 17"},
        {"unknown destination", "$[[files]]\nsource = \"readme.txt\"\ndestination = \"sytem-shared\"\n",
         "6:15: unknown destination 'sytem-shared' (did you mean 'system-shared'?)"},
        {"one name twice for one system",
         "$[[files]]\nsource = \"readme.txt\"\nsystems = [\"98\", \"xp\"]\n"
         "[[files]]\nsource = \"readme.txt\"\nsystems = [\"xp\"]\n",
         "8:10: 'readme.txt' is already installed there by the entry at 5:10 (entries of one name "
         "need different 'systems')"},
        {"unknown option", "$[[files]]\nsource = \"readme.txt\"\noptions = [\"read-only\", \"hiden\"]\n",
         "6:25: unknown file option 'hiden' (did you mean 'hidden'?)"},
        {"patch base missing", "$[[files]]\nsource = \"readme.txt\"\npatch_base = \"readme.tx\"\n",
         "6:14: 'patch_base' names no other file entry: 'readme.tx'"},
        {"finish names no entry", "$[[files]]\nsource = \"readme.txt\"\n[finish]\nview = \"readme.text\"\n",
         "7:8: no file entry is named 'readme.text' (did you mean 'readme.txt'?)"},
        {"wrong type", "[product]\nname = 3\nfolder = \"C\"\n", "2:8: 'name' must be a string"},
        {"syntax error", "[product]\nname = \"P\nfolder = \"C\"\n", "2:"},
        {"language not listed", "$[language.de]\nproduct = \"P\"\n",
         "4:11: [language.de] names a language that [product] 'languages' does not list"},
        {"unknown key, nothing close", "$[finish]\nshow = \"readme.txt\"\n",
         "5:1: unknown key 'show' in [finish] (it takes 'view', 'launch' or 'restart')"},
        {"unknown picture fit", "$[background]\npicture_fit = \"fill\"\n",
         "5:15: unknown 'picture_fit' 'fill' (one of 'none', 'tile' or 'stretch')"},
        {"alignment of a stretched picture",
         "$[background]\npicture_fit = \"stretch\"\npicture_align = \"center\"\n",
         "6:17: 'picture_align' places a picture drawn unscaled"},
        {"three background colours", "$[background]\ncolors = [\"#000000\", \"#000000\", \"#000000\"]\n",
         "5:10: 'colors' lists one colour, or two: top and bottom of a gradient"},
        {"unknown uninstall key", "$[uninstall]\ndocumnet = \"a.html\"\n",
         "5:1: unknown key 'documnet' in [uninstall] (did you mean 'document'?)"},
        {"key without a root", "$[uninstall]\nkeys = ['HKLN\\Software\\Acme']\n",
         "5:9: 'HKLN\\Software\\Acme' must begin with HKCR, HKCU, HKLM or HKU"},
        {"key of one level", "$[uninstall]\nkeys = ['HKCU\\Environment']\n",
         "5:9: the uninstaller would delete the whole key 'Environment'"},
        {"whole top key", "$[uninstall]\nkeys = ['HKCU\\Software\\\\Value']\n",
         "5:9: the uninstaller would delete the whole key 'Software\\\\Value'"},
        {"pattern in a folder the product does not own",
         "$[uninstall]\ndelete = ['notes.ini', '#MyDocuments#\\*.*']\n",
         "5:24: '#MyDocuments#\\*.*' would delete files directly in #MyDocuments#"},
        {"unknown variable in a pattern", "$[uninstall]\ndelete = ['#AppDta#\\Acme\\*']\n",
         "5:11: '#AppDta#' is not a variable the uninstaller knows (did you mean 'AppData'?)"},
        {"pattern leaving the folder", "$[uninstall]\ndelete = ['..\\*.*']\n",
         "5:11: '..\\*.*' has a '..' component"},
        {"wait without a command", "$[uninstall]\nwait_for_command = false\n",
         "5:20: 'wait_for_command' needs a 'command'"},
        {"absolute uninstaller file", "$[uninstall]\nfile = 'C:\\uninst.exe'\n",
         "5:8: 'C:\\uninst.exe' is an absolute path"},
        {"file named like the uninstaller", "$[[files]]\nsource = \"readme.txt\"\nname = \"UNINST.EXE\"\n",
         "5:10: 'UNINST.EXE' is the uninstaller's file"},
        {"unknown uninstaller string", "$[language.en.uninstall_strings]\n\"uninstall.captoin\" = \"x\"\n",
         "5:1: unknown uninstaller string 'uninstall.captoin' (did you mean 'uninstall.caption'?)"},
        {"after restart at the exit stage",
         "$[[files]]\nsource = \"readme.txt\"\n[files.action]\nstage = \"exit\"\nafter_restart = true\n",
         "8:17: 'after_restart' applies to the install and finish-page stages"},
        {"waiting for a document", "$[[files]]\nsource = \"readme.txt\"\n[files.action]\nkind = \"open\"\nwait = true\n",
         "8:8: 'wait' applies to programs"},
        {"unknown .NET version", "$[[files]]\nsource = \"readme.txt\"\n[files.action]\ndotnet = \"3.6\"\n",
         "7:10: 'dotnet' is a .NET Framework version"},
        {"two registration kinds",
         "$[[files]]\nsource = \"readme.txt\"\noptions = [\"reg-file\", \"type-library\"]\n",
         "6:24: a file is registered one way"},
        {"shared file in the installation folder",
         "$[[files]]\nsource = \"readme.txt\"\noptions = [\"shared\"]\n",
         "6:12: 'shared' counts the users of a file outside the installation folder"},
        {"unknown arch", "[product]\nname = \"P\"\nfolder = \"C\"\narch = \"amd64\"\n",
         "4:8: unknown arch 'amd64'"},
        {"arch of the wrong case", "[product]\nname = \"P\"\nfolder = \"C\"\narch = \"X64\"\n",
         "4:8: unknown arch 'X64' (did you mean 'x64'?)"},
        {"unknown language choice", "$[wizard]\nlanguage = \"user\"\n",
         "5:12: unknown language choice 'user'"},
        {"language code without an identifier",
         "[product]\nname = \"P\"\nfolder = \"C\"\nlanguages = [\"en\", \"xx\"]\n"
         "[language.xx]\nbase = \"en\"\n[wizard]\nlanguage = \"auto\"\n",
         "4:20: unknown language code 'xx'"},
        {"uninstaller placeholder missing",
         "$[language.en.uninstall_strings]\n\"uninstall.write-protected\" = \"Read-only.\"\n",
         "5:31: uninstaller string uninstall.write-protected needs the placeholder %s"},
        {"version that is not dotted numbers",
         "[product]\nname = \"P\"\nfolder = \"C\"\nversion = \"1.2-beta\"\n",
         "4:11: 'version' must be one to four dotted numbers"},
        {"version of five numbers", "[product]\nname = \"P\"\nfolder = \"C\"\nversion = \"1.2.3.4.5\"\n",
         "4:11: 'version' must be one to four dotted numbers"},
        {"version number over 65535", "[product]\nname = \"P\"\nfolder = \"C\"\nversion = \"1.65536\"\n",
         "4:11: 'version' must be one to four dotted numbers"},
        {"missing icon", "[product]\nname = \"P\"\nfolder = \"C\"\nicon = \"app.ico\"\n",
         "4:8: cannot read the icon 'app.ico'"},
        {"unknown privileges", "$[setup]\nprivileges = \"users\"\n",
         "5:14: 'privileges' is admin, user or highest (did you mean 'user'?)"},
        {"extension without a dot", "$[[associations]]\nextension = \"notes\"\ntype = \"P.Doc\"\n",
         "5:13: 'notes' is not an extension: a dot and a name without spaces"},
        {"extension with a space", "$[[associations]]\nextension = \".my notes\"\ntype = \"P.Doc\"\n",
         "5:13: '.my notes' is not an extension"},
        {"association without a type", "$[[associations]]\nextension = \".notes\"\n",
         "4:1: [[associations]] needs a 'type'"},
        {"type name with a space", "$[[associations]]\nextension = \".notes\"\ntype = \"P Doc\"\n",
         "6:8: 'P Doc' is not a document type name"},
        {"a system class as the type", "$[[associations]]\nextension = \".notes\"\ntype = \"clsid\"\n",
         "6:8: 'clsid' is a class of the system"},
        {"all-users shortcut of a per-user package",
         "$[setup]\nprivileges = \"user\"\n[[files]]\nsource = \"readme.txt\"\n"
         "shortcut = { folder = \"P\", name = \"P\", all_users = true }\n",
         "8:52: a per-user package ([setup] privileges = \"user\") writes the user's shortcuts"},
        {"all-users registration of a per-user package",
         "$[setup]\nprivileges = \"user\"\n[uninstall]\nregister = \"all-users\"\n",
         "7:12: a per-user package ([setup] privileges = \"user\") registers for the user"},
    };
    // Each case runs in its own TempDir, so files from one case cannot satisfy or spoil another.
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A real readme.txt gives the file cases something to find. The suggestions such as "did
        // you mean 'readme.txt'" come from it.
        dir.Write("readme.txt", "hello");
        std::string text = c.project;
        // Only a leading '$' is replaced. An empty project would read the terminating '\0' here
        // and be left unchanged.
        if (text[0] == '$') text = kHeader + text.substr(1);
        dir.Write("project.toml", text);
        // The output goes into the same folder, so the name check after the build would catch a
        // setup.exe left behind.
        BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
        try {
            // A build that returns instead of throwing is a failure of the case.
            BuildSetup(o);
            ADD_FAILURE() << "built";
        } catch (const ProjectError& e) {
            // ASSERT inside the loop ends the whole test, not just this case, if the error carries
            // no diagnostic.
            ASSERT_FALSE(e.diagnostics().empty());
            std::string got = FormatDiagnostic(e.diagnostics()[0]);
            std::string want = dir / "project.toml" + ":" + c.expected;
            EXPECT_EQ(got.substr(0, want.size()), want) << got;
        }
        // Nothing written: no setup program, no temporary file.
        for (const std::string& n : dir.Names())
            EXPECT_TRUE(n == "project.toml" || n == "readme.txt" || n == "stub.exe" ||
                        n == "uninst.exe") << n;
    }
}

// A mistake is said once, at its own place: a value of the wrong kind is
// not also reported through what it leads to further on.
TEST(MksetupErrors, EachMistakeIsReportedOnceAtItsPlace) {
    // Unlike BrokenCase, `expected` here is the whole diagnostic and must be the only one. This
    // shows a wrong value is not reported a second time through what depends on it.
    struct Case {
        const char* name;
        const char* project;
        const char* expected;  // the only diagnostic, "LINE:COL: message"
    } cases[] = {
        {"languages as a string",
         "[product]\nname = \"P\"\nfolder = \"C\"\nlanguages = \"en\"\n[language.fr]\nproduct = \"Q\"\n",
         "4:13: 'languages' must be a list of language ids, like [\"en\", \"fr\"]"},
        {"dword out of range",
         "$[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\P'\ntype = \"dword\"\ndata = -1\n",
         "8:8: a dword value's 'data' is a number from 0 to 4294967295"},
        {"dword as words",
         "$[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\P'\ntype = \"dword\"\ndata = \"ten\"\n",
         "8:8: a dword value's 'data' is a number from 0 to 4294967295"},
    };
    // No readme.txt is written here, because none of these projects names a file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string text = c.project;
        if (text[0] == '$') text = kHeader + text.substr(1);
        dir.Write("project.toml", text);
        try {
            BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
            ADD_FAILURE() << "built";
        } catch (const ProjectError& e) {
            // The message from what() is printed when the count is wrong, so any extra diagnostics
            // are visible in the failure output.
            ASSERT_EQ(e.diagnostics().size(), 1u) << e.what();
            // This is full equality, not a prefix: the message must end where the expected text
            // ends.
            EXPECT_EQ(FormatDiagnostic(e.diagnostics()[0]), dir / "project.toml" + ":" + c.expected);
        }
    }
}

// A dword's data may be written as a number or as its digits.
TEST(MksetupRegistry, DwordDataIsANumberOrItsDigits) {
    // The first value uses the largest number a dword holds (4294967295, the top of the range in
    // the diagnostic above). The second writes its digits as a string.
    TempDir dir;
    // With the uninstaller disabled, the registry list holds only these two values, as the
    // trailing comment says, so indices 0 and 1 are theirs.
    PackageView v = BuildAndOpen(dir,
                                 "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\P'\nvalue = \"a\"\n"
                                 "type = \"dword\"\ndata = 4294967295\n"
                                 "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\P'\nvalue = \"b\"\n"
                                 "type = \"dword\"\ndata = \"7\"\n"
                                 "[uninstall]\nenabled = false\n");  // no entry values
    ClosePackage();
    ASSERT_EQ(v.languages[0].registry.size(), 2u);
    // Both spellings end up stored as the same decimal text, so a number and its digits build the
    // same value.
    EXPECT_EQ(v.languages[0].registry[0].data, "4294967295");
    EXPECT_EQ(v.languages[0].registry[1].data, "7");
    EXPECT_EQ(v.languages[0].registry[0].flags & 0x2, 0x2u);
}

// Every Windows path of a project may be written with '/'.
TEST(MksetupPaths, ForwardSlashesBecomeBackslashes) {
    // Every Windows path key (folder, required_file, into, custom_folder, shortcut and desktop
    // names and icons, INI and text-edit files, and the uninstall document) is written here with
    // '/'. Two values that are not paths are written with '/' as well.
    TempDir dir;
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml",
              "[product]\nname = \"P\"\nfolder = \"#Program Files#/Example/P\"\n"
              "[setup]\nrequired_file = \"bin/need.dll\"\n"
              "[[files]]\nsource = \"readme.txt\"\ninto = \"docs/en\"\n"
              "destination = \"custom\"\ncustom_folder = \"#Windows#/Fonts/x\"\n"
              "shortcut = { folder = \"Example/TinyPad\", name = \"Tiny/TinyPad\", icon = \"#InstallDir#/p.ico\" }\n"
              "desktop = { name = \"Tiny/Pad\", icon = \"#InstallDir#/p.ico\" }\n"
              "[[ini]]\nfile = \"#InstallDir#/p.ini\"\nsection = \"a/b\"\nkey = \"k\"\n"
              "[[text_edits]]\nfile = \"#InstallDir#/conf/p.txt\"\ntext = \"x/y\"\nappend = true\n"
              "[uninstall]\ndocument = \"#InstallDir#/bye.html\"\n");
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    PackageView v;
    std::string why;
    // The reason OpenPackage gives for refusing the file is printed on failure.
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &why)) << why;
    ClosePackage();
    EXPECT_EQ(v.requiredFile, "bin\\need.dll");
    const LanguageView& l = v.languages[0];
    // Only the last 10 characters, "\Example\P", are compared. This keeps the check independent of
    // how the leading #Program Files# part is stored.
    EXPECT_EQ(l.defaultFolder.substr(l.defaultFolder.size() - 10), "\\Example\\P");
    // The readme entry is taken from the back because the builder places its own entries, such as
    // the uninstaller, ahead of the project's.
    const EntryView& e = l.files.back();
    // `into` and the source file's name are joined with a backslash into the entry's installed
    // name.
    EXPECT_EQ(e.name(), "docs\\en\\readme.txt");
    EXPECT_EQ(e.strings[9], "#Windows#\\Fonts\\x");
    EXPECT_EQ(e.strings[1], "Example\\TinyPad");
    // The string slots follow what the assertions show: 9 is the custom folder, 1 and 2 the
    // shortcut folder and name, 4 its icon, and 5 and 7 the desktop name and icon. Shortcut names
    // gain ".lnk".
    EXPECT_EQ(e.strings[2], "Tiny\\TinyPad.lnk");
    EXPECT_EQ(e.strings[4], "#InstallDir#\\p.ico");
    EXPECT_EQ(e.strings[5], "Tiny\\Pad.lnk");
    EXPECT_EQ(e.strings[7], "#InstallDir#\\p.ico");
    ASSERT_EQ(l.ini.size(), 1u);
    EXPECT_EQ(l.ini[0].file, "#InstallDir#\\p.ini");
    EXPECT_EQ(l.ini[0].section, "a/b");  // a section name, not a path
    ASSERT_EQ(l.textEdits.size(), 1u);
    EXPECT_EQ(l.textEdits[0].file, "#InstallDir#\\conf\\p.txt");
    // The text-edit file is a path and is converted, but its text is content and keeps its '/'.
    EXPECT_EQ(l.textEdits[0].text, "x/y");
    EXPECT_EQ(l.uninstall.document, "#InstallDir#\\bye.html");
}

// The background's colours, gradient and picture placement reach the
// configuration's flags; the listing names them.
TEST(MksetupBackground, ColoursAndPictureKeysSetTheBackgroundBits) {
    // The mask covers every background bit, so other configuration flags do not affect the
    // comparison with `bits`.
    const uint32_t kBits = kBackgroundGradient | kBitmapStretch | kBitmapTile | kBitmapCentreX |
                           kBitmapRight | kBitmapCentreY | kBitmapBottom;
    // Each case gives the [background] keys, the background bits they must set, the second colour
    // expected for gradients, and a line the listing must contain.
    struct Case {
        const char* keys;
        uint32_t bits, color2;
        const char* listed;
    } cases[] = {
        {"colors = [\"#102030\"]\n", 0, 0, "background: top left, colours #102030\n"},
        {"colors = [\"#0000FF\", \"#000000\"]\n", kBackgroundGradient, 0,
         "background: gradient top left, colours #0000FF to #000000\n"},
        {"colors = [\"#0000FF\", \"#FF0000\"]\npicture_fit = \"stretch\"\n",
         kBackgroundGradient | kBitmapStretch, 0x0000FF, "background: gradient stretch, colours #0000FF to #FF0000\n"},
        {"picture_fit = \"tile\"\n", kBitmapTile, 0, "background: tile, colours #000080\n"},
        {"picture_align = \"bottom-right\"\n", kBitmapBottom | kBitmapRight, 0,
         "background: bottom right, colours"},
        {"picture_align = \"center\"\n", kBitmapCentreX | kBitmapCentreY, 0,
         "background: center-y center-x, colours"},
        {"picture_align = \"top\"\n", kBitmapCentreX, 0, "background: top center-x, colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TempDir dir;
        // The picture is 16x12, which the listing below must report as "16x12, 24-bit".
        dir.Write("back.bmp", builder::MakeSolidBmpFile(16, 12, 0x00336699));
        // Every case adds one picture declared for 800x600 after its own keys, so the listing also
        // names that size.
        PackageView v = BuildAndOpen(dir, std::string("[background]\n") + c.keys +
                                              "pictures = [{ width = 800, height = 600, file = \"back.bmp\" }]\n");
        ClosePackage();
        EXPECT_EQ(v.configFlags & kBits, c.bits);
        // The background-window flag is set in every case here, since each project has a
        // [background] table.
        EXPECT_TRUE(v.configFlags & config::kBackgroundWindow);
        // color2 is checked only for gradients. The stretch case shows the byte order: "#FF0000"
        // (red) is stored as 0x0000FF, red in the low byte as in a Windows COLORREF, while
        // "#000000" is 0.
        if (c.bits & kBackgroundGradient) {
            EXPECT_EQ(v.color2, c.color2);
        }
        std::ostringstream out, err;
        // The listing must succeed (return 0) before its text is searched. Its error stream is
        // printed otherwise.
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
        EXPECT_NE(out.str().find(c.listed), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("  picture for 800x600: 16x12, 24-bit\n"), std::string::npos) << out.str();
    }
}

TEST(MksetupGlob, PatternsMatchFilesInSortedOrder) {
    TempDir dir;
    // The tree has files at three depths, a dotfile and a non-.txt file. Between them these show
    // that '*' stays within one directory, '**' descends, and a dotfile is matched only by a
    // pattern that begins with '.'.
    for (const char* f : {"a/z.txt", "a/b/y.txt", "a/b/c/x.txt", "a/.hidden.txt", "a/b/w.dat"})
        dir.Write(f, "x");
    struct Case {
        const char* pattern;
        std::vector<std::string> relative;
    } cases[] = {
        {"a/*.txt", {"z.txt"}},
        {"a/**/*.txt", {"b/c/x.txt", "b/y.txt", "z.txt"}},
        {"a/b/*", {"w.dat", "y.txt"}},
        {"a/.*.txt", {".hidden.txt"}},
        {"a/b/y.txt", {"y.txt"}},
        {"a/?/*.dat", {"b/w.dat"}},
        {"a/*.none", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Only `relative` is compared. The order of `got` must match exactly, so "b/c/x.txt"
        // sorting before "b/y.txt" is part of the check.
        for (const GlobMatch& m : ExpandGlob(dir.path(), c.pattern)) got.push_back(m.relative);
        EXPECT_EQ(got, c.relative) << c.pattern;
    }
}

// In the default case this registration key is listed for deletion twice, under HKLM and under
// HKCU.
const std::string kRegistration = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes";

// What each [uninstall] key puts into the package: the uninstaller entry
// (first of every language), the options record, the key and deletion
// lists, and the two configuration bits.
TEST(MksetupUninstall, ProjectKeysReachTheUninstallerBlockAndEntry) {
    // Each case gives the [uninstall] text and what it must produce: the uninstaller's file name,
    // the options flags, the command and document, the keys as "ROOT path" strings, the extra
    // deletion patterns, and the two configuration bits.
    struct Case {
        const char* name;
        const char* table;
        std::string file;
        uint32_t flags;
        std::string command, document;
        std::vector<std::string> keys;       // "root path"
        std::vector<std::string> patterns;
        uint32_t configFlags;
    } cases[] = {
        {"defaults", "", "uninst.exe", kUninstallVisualStyles, "", "", {"HKLM " + kRegistration,
         "HKCU " + kRegistration}, {}, 0},
        {"command waited for by default", "[uninstall]\ncommand = \"cleanup.exe /all\"\n",
         "uninst.exe", 3, "cleanup.exe /all", "", {"HKLM " + kRegistration, "HKCU " + kRegistration},
         {}, 0},
        {"file, document, no waiting, classic look",
         "[uninstall]\nfile = \"bin/remove.exe\"\ncommand = '#InstallDir#\\x.exe'\n"
         "wait_for_command = false\ndocument = '#InstallDir#\\bye.html'\nvisual_styles = false\n",
         "bin\\remove.exe", 0, "#InstallDir#\\x.exe", "#InstallDir#\\bye.html",
         {"HKLM " + kRegistration, "HKCU " + kRegistration}, {}, 0},
        {"own keys and patterns only",
         "[uninstall]\ndefault_keys = false\n"
         "keys = ['HKCU\\Software\\Acme\\Notes', { root = \"HKLM\", key = 'Software\\Acme\\Notes\\\\Path' }]\n"
         "delete = ['notes.ini', 'logs/*.log', '#AppData#\\Acme Notes\\*.*', '#InstallDir#\\*.tmp']\n",
         "uninst.exe", 2, "", "", {"HKCU Software\\Acme\\Notes", "HKLM Software\\Acme\\Notes\\\\Path"},
         {"notes.ini", "logs\\*.log", "#AppData#\\Acme Notes\\*.*", "#InstallDir#\\*.tmp"}, 0},
        {"earlier installations",
         "[uninstall]\nremove_earlier = true\nremove_other_languages = true\n", "uninst.exe", 2, "", "",
         {"HKLM " + kRegistration, "HKCU " + kRegistration}, {},
         config::kRemoveEarlierInstall | config::kRemoveOtherLanguages},
    };
    // An empty `table` (the defaults case) builds the project with no [uninstall] table at all.
    // The flags show that the defaults value kUninstallVisualStyles is the raw 2 of later cases, a
    // waited-for command adds 1 to make 3, and visual_styles = false with no waiting gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PackageView v = BuildAndOpen(dir, c.table);
        ClosePackage();
        EXPECT_EQ(v.configFlags & (config::kRemoveEarlierInstall | config::kRemoveOtherLanguages),
                  c.configFlags);
        // The stored uninstaller must be exactly as large as the uninst.exe file in the temporary
        // folder.
        EXPECT_EQ(v.uninstallerSize, ReadBytes(dir / "uninst.exe").size());
        // There are two languages, and each must carry its own identical copy of the uninstaller
        // entry and block.
        ASSERT_EQ(v.languages.size(), 2u);
        for (const LanguageView& l : v.languages) {
            // Each language has two entries, and the uninstaller is always the first.
            ASSERT_EQ(l.files.size(), 2u);
            const EntryView& u = l.files[0];
            EXPECT_TRUE(u.isUninstaller());
            // `file` is converted like any path, so "bin/remove.exe" is stored as
            // "bin\remove.exe".
            EXPECT_EQ(u.name(), c.file);
            EXPECT_EQ(u.destType, 0u);
            EXPECT_TRUE(u.flags & entry::kKeepAtUninstall);
            const UninstallerView& b = l.uninstall;
            // The block must be present, carry an options record, and not be marked damaged.
            EXPECT_TRUE(b.present && b.hasOptions && !b.damaged);
            EXPECT_EQ(b.flags, c.flags);
            EXPECT_EQ(b.command, c.command);
            EXPECT_EQ(b.document, c.document);
            std::vector<std::string> keys;
            for (const builder::UninstallKey& k : b.keys)
                keys.push_back(std::string(k.root == 0x80000002 ? "HKLM " : k.root == 0x80000001 ? "HKCU " : "? ") + k.path);
            EXPECT_EQ(keys, c.keys);
            EXPECT_EQ(b.extraPatterns, c.patterns);
        }
    }
}

// Action keys and the registration, font and screen-saver options reach the
// entry's two flag words; the listing names them.
TEST(MksetupFiles, ActionAndSystemKeysReachTheEntryFlags) {
    // The action bits occupy the top byte of `flags`. The second flag word holds the .NET version
    // and the two registration kinds.
    const uint32_t kActionBits = 0xFF000000u, kFlags2Bits = entry::kDotNetMask |
        entry::kRegisterRegFile | entry::kRegisterTypeLibrary;
    struct Case {
        const char* name;
        const char* keys;
        // `dest` is the destination type. The cases show default 0, "windows" 1, "system-shared" 2
        // and "fonts" 3.
        uint32_t flags, flags2, dest;
        const char* listed;
    } cases[] = {
        {"document at exit", "[files.action]\nstage = \"exit\"\nkind = \"open\"\nask = true\n",
         kStage3 | entry::kActionDocument | entry::kActionAsk, 0, 0, "action: open at exit, ask"},
        {"prerequisite installer",
         "[files.action]\nstage = \"install\"\nwait = true\ndelete_after = true\nafter_restart = true\n"
         "dotnet = \"3.5\"\nargs = '/q \"#InstallDir#\"'\n",
         kStage1 | entry::kActionWait | entry::kActionDelete | entry::kActionAfterRestart,
         5u << entry::kDotNetShift, 0,
         "action: run at install, wait, delete after, after restart, args \"/q \"#InstallDir#\"\", "
         "unless .NET 3.5 is present"},
        {"delete after implies the wait", "[files.action]\nstage = 2\ndelete_after = true\ndotnet = 6\n",
         kStage2 | entry::kActionWait | entry::kActionDelete, 6u << entry::kDotNetShift, 0,
         "action: run at finish-page, wait, delete after, unless .NET 4.0 is present"},
        {"launch option", "[files.action]\nstage = \"finish-option\"\n", kStage4, 0, 0,
         "action: run at finish-option"},
        {"font", "destination = \"fonts\"\n", 0, 0, 3, "fonts"},
        {"shared self-registering", "destination = \"system-shared\"\noptions = [\"shared\", \"register\"]\n",
         entry::kShared | entry::kRegister, 0, 2, "flags: shared register"},
        {".reg file", "options = [\"reg-file\"]\n", entry::kRegister, entry::kRegisterRegFile, 0,
         "flags: register reg-file"},
        {"type library", "destination = \"windows\"\noptions = [\"type-library\"]\n", entry::kRegister,
         entry::kRegisterTypeLibrary, 1, "flags: register type-library"},
        {"screen saver", "destination = \"windows\"\noptions = [\"screen-saver\"]\n", entry::kScreenSaver, 0,
         1, "flags: screen-saver"},
    };
    // The .NET field values are shown by the cases: "3.5" is stored as 5, and a bare number 6 is
    // listed as .NET 4.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case adds an entry named item.bin and appends its own keys. That is why
        // "[files.action]" in `keys` applies to this entry.
        PackageView v = BuildAndOpen(dir, std::string("[[files]]\nsource = \"readme.txt\"\nname = \"item.bin\"\n") +
                                              c.keys);
        ClosePackage();
        // There are three entries: the uninstaller, the entry already in the project BuildAndOpen
        // builds, and this one at index 2.
        ASSERT_EQ(v.languages[0].files.size(), 3u);
        const EntryView& e = v.languages[0].files[2];
        const uint32_t optionBits = entry::kShared | entry::kScreenSaver | entry::kRegister;
        // The option bits are checked together with the action byte, so a stray registration or
        // shared flag fails the case. In "delete after implies the wait", kActionWait is expected
        // although `wait` is never given.
        EXPECT_EQ(e.flags & (kActionBits | optionBits), c.flags);
        EXPECT_EQ(e.flags2 & kFlags2Bits, c.flags2);
        EXPECT_EQ(e.destType, c.dest);
        std::ostringstream out, err;
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
        EXPECT_NE(out.str().find(c.listed), std::string::npos) << out.str();
    }
}

}  // namespace

namespace {

// ${name} stands for a -D value, ${env:NAME} for the environment's, $${ for
// a literal ${; what cannot be expanded is reported at its string.
TEST(MksetupBuildVariables, ReferencesExpandOrAreReportedAtTheirString) {
    BuildVariables vars;
    std::string error;
    // A definition is "name=value", split at the first '='.
    ASSERT_TRUE(AddBuildVariable("version=1.2.3", &vars, &error));
    // The empty value makes `${src.dir}` expand to nothing in the cases below.
    ASSERT_TRUE(AddBuildVariable("src.dir=", &vars, &error));  // an empty value is a value
    // These are refused: no '=', an empty name, a name with a space, and a name with '$'.
    for (const char* bad : {"version", "=1", "a b=1", "v$=1"})
        EXPECT_FALSE(AddBuildVariable(bad, &vars, &error)) << bad;
    // One variable is set and the other cleared, so the ${env:...} cases give the same result in
    // any environment.
    setenv("SETUPKIT_TEST_CHANNEL", "beta", 1);
    unsetenv("SETUPKIT_TEST_UNSET");
    struct Case {
        const char* in;
        const char* out;  // null: an error that starts with error
        const char* error;
    } cases[] = {
        {"P ${version}", "P 1.2.3", nullptr},
        {"${version}-${env:SETUPKIT_TEST_CHANNEL}", "1.2.3-beta", nullptr},
        {"a${src.dir}b", "ab", nullptr},
        {"$${version} costs $5", "${version} costs $5", nullptr},
        {"no references", "no references", nullptr},
        {"${versoin}", nullptr, "'${versoin}' names no build variable"},
        {"${env:SETUPKIT_TEST_UNSET}", nullptr, "'${env:SETUPKIT_TEST_UNSET}': the environment has no"},
        {"${version", nullptr, "'${' without its closing '}'"},
    };
    // Each input is expanded in place. A failure must produce an error starting with the expected
    // text.
    for (const Case& c : cases) {
        std::string text = c.in;
        error.clear();
        // In "$${version} costs $5", "$${" yields a literal "${" while the lone "$5" is kept, so
        // only "${" is special.
        bool ok = ExpandBuildVariables(&text, vars, &error);
        EXPECT_EQ(ok, c.out != nullptr) << c.in;
        if (c.out) EXPECT_EQ(text, c.out) << c.in;
        else EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.in << ": " << error;
    }

    TempDir dir;
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", "[product]\nname = \"P ${version}\"\nfolder = 'C:\\P'\n"
                              "[[files]]\nsource = \"${src.dir}readme.txt\"\noptions = [\"keep-times\"]\n"
                              "into = \"${env:SETUPKIT_TEST_CHANNEL}\"\n");
    // SOURCE_DATE_EPOCH caps the times kept: 2001-09-09 01:46:40 UTC.
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
    // LoadProject takes the same variables as a build and expands them in the project's strings
    // before the paths are checked.
    Project p = LoadProject(dir / "project.toml", vars);
    // The variable is cleared straight after loading so it cannot cap times in later tests.
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(p.files.size(), 1u);
    // `into` expands to "beta" and `${src.dir}` to nothing, which leaves "beta\readme.txt".
    EXPECT_EQ(p.files[0].desc.name, "beta\\readme.txt");
    // Windows file times count 100-nanosecond steps from 1601, and 11644473600 seconds separate
    // 1601 from 1970. The cap is (1000000000 + 11644473600) * 10000000 = 126444736000000000.
    const uint64_t capped = (1000000000ull + 11644473600ull) * 10000000ull;
    // readme.txt was just written, so both of its times are later than the cap and both must equal
    // it.
    EXPECT_EQ(p.files[0].desc.times.creation, capped);
    EXPECT_EQ(p.files[0].desc.times.lastWrite, capped);

    // The TOML string "C:\\${nope}" reads as C:\${nope}. The diagnostic names column 10, the
    // string's opening quote after "folder = ", not the reference inside it.
    dir.Write("project.toml", "[product]\nname = \"P\"\nfolder = \"C:\\\\${nope}\"\n");
    try {
        LoadProject(dir / "project.toml", vars);
        ADD_FAILURE() << "loaded";
    } catch (const ProjectError& e) {
        ASSERT_EQ(e.diagnostics().size(), 1u);
        std::string got = FormatDiagnostic(e.diagnostics()[0]);
        // find is used rather than a prefix, since the diagnostic begins with the temporary
        // folder's path.
        EXPECT_NE(got.find("project.toml:3:10: '${nope}' names no build variable"), std::string::npos) << got;
    }
}

}  // namespace

namespace {

// Install variables in the strings the installer expands: an unknown name
// is reported at its string, with the likely one; what the installer reads
// as text (a lone '#', a command it does not expand) is left alone.
TEST(MksetupVariables, UnknownInstallVariablesAreReportedAtTheirString) {
    struct Case {
        const char* name;
        const char* extra;     // after the header and a [[files]] entry
        const char* expected;  // "LINE:COL: message", or "" when the project builds
    } cases[] = {
        {"registry data", "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\P'\ndata = '#InstalDir#\\bin'\n",
         "9:8: unknown install variable '#InstalDir#'; did you mean '#InstallDir#'?"},
        {"custom folder",
         "[[files]]\nsource = \"readme.txt\"\ndestination = \"custom\"\ncustom_folder = '#AppDta#\\P'\n",
         "9:17: unknown install variable '#AppDta#'; did you mean '#AppData#'?"},
        {"action arguments", "[files.action]\nargs = '/user #UserNme#'\n",
         "7:8: unknown install variable '#UserNme#'; did you mean '#UserName#'?"},
        {"shortcut arguments, nothing close", "[files.desktop]\nname = \"P\"\nargs = 'C# and F#'\n",
         "8:8: unknown install variable '# and F#': each two '#' of the text enclose"},
        {"two '#' in an INI value", "[[ini]]\nfile = 'p.ini'\nsection = \"s\"\nkey = \"k\"\nvalue = 'a##b'\n",
         "10:9: unknown install variable '##'"},
        {"INI file by path", "[[ini]]\nfile = '#Windos#\\p.ini'\nsection = \"s\"\nkey = \"k\"\n",
         "7:8: unknown install variable '#Windos#'; did you mean '#Windows#'?"},
        {"text edit", "[[text_edits]]\nfile = \"readme.txt\"\ntext = 'at #Dat#'\nappend = true\n",
         "8:8: unknown install variable '#Dat#'; did you mean '#Date#'?"},
        {"required file", "[setup]\nrequired_file = '#Sytem#\\x.dll'\n",
         "7:17: unknown install variable '#Sytem#'; did you mean '#System#'?"},
        {"a variable the uninstaller does not know",
         "[uninstall]\ncommand = '\"#SourceDir#\\cleanup.exe\"'\n",
         "7:11: unknown variable of the uninstaller '#SourceDir#'"},
        {"known names in any case, a lone '#'",
         "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\P'\ndata = '#installdir#\\C#'\n"
         "[[text_edits]]\nfile = \"readme.txt\"\ntext = '#Year#-#Month#-#Day# #UserName#'\nappend = true\n",
         ""},
        {"association icon", "[[associations]]\nextension = \".p\"\ntype = \"P.Doc\"\nicon = '#InstalDir#\\p.ico'\n",
         "9:8: unknown install variable '#InstalDir#'; did you mean '#InstallDir#'?"},
        {"a command the uninstaller does not expand", "[uninstall]\ncommand = 'cleanup.exe #x#'\n", ""},
        {"the parent of the folder looked up", "[language.en]\nfolder = '#parent#'\n", ""},
    };
    // A case builds or fails as its `expected` says. The cases show that the text between two '#'
    // is read as a name ("C# and F#" gives '# and F#'), known names match in any case, a lone '#'
    // is text, and the uninstaller's command is not expanded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("readme.txt", "hello");
        dir.Write("project.toml", std::string(kHeader) + "[[files]]\nsource = \"readme.txt\"\n" + c.extra);
        try {
            BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
            // Reaching this line is right only for the cases whose `expected` is empty.
            EXPECT_STREQ(c.expected, "") << "built";
        } catch (const ProjectError& e) {
            std::string got = FormatDiagnostic(e.diagnostics()[0]);
            std::string want = dir / "project.toml" + ":" + c.expected;
            // A ProjectError is wrong for the cases that must build. This check fails them and
            // prints the diagnostic.
            EXPECT_NE(*c.expected, 0) << got;
            // As in the broken-project test, only the start of the diagnostic is compared, so a
            // message may continue past the expected text.
            EXPECT_EQ(got.substr(0, want.size()), want) << got;
        }
    }
}

}  // namespace
