// mksetup end to end on the host: the examples and projects built into
// setup programs (behind a stand-in stub), the same bytes on every run, and
// a stub too large for the package reported before anything is written.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <sstream>

#include "build.h"
#include "commands.h"
#include "package/format.h"
#include "reader.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

// Runs both shipped examples through the whole tool chain. Each is built into setup.exe, verified,
// listed as text and as JSON, then extracted. The extracted files are compared with the example's
// own sources.
TEST(MksetupExamples, EachExampleBuildsVerifiesListsAndExtracts) {
    for (const char* name : {"minimal", "notes"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string example = std::string(EXAMPLES_DIR) + "/" + name;
        BuildReport report = BuildSetup(Options(dir, example + "/project.toml", dir / "setup.exe"));
        // The report must name setup.exe as the only file written.
        EXPECT_EQ(report.files, std::vector<std::string>{dir / "setup.exe"});

        int rc = -1;
        std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
        EXPECT_EQ(rc, 0) << verify;
        // The leading space matters: a count such as "10 damaged" contains "0 damaged" but not " 0
        // damaged".
        EXPECT_NE(verify.find(" 0 damaged"), std::string::npos) << verify;

        std::ostringstream out, err;
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("uninst.exe"), std::string::npos);
        std::ostringstream json;
        ASSERT_EQ(ListPackage(dir / "setup.exe", true, json, err), 0);
        // rfind with position 0 only matches at the start, so this checks that the JSON listing
        // begins with {"file":.
        EXPECT_EQ(json.str().rfind("{\"file\":", 0), 0u);

        // The same out stream is reused, so it still holds the text listing from above. The
        // searches below cover both outputs.
        ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
        if (std::string(name) == "minimal") {
            // The minimal example has one language, extracted under the folder en.
            ExpectExtracted(dir / "out", "en/hello.txt", example + "/hello.txt");
        } else {
            EXPECT_NE(out.str().find("Acme Notes\\Acme Notes.lnk"), std::string::npos) << out.str();
            // The literal is split in two so that the hex escape ends after \xA7. Written as one
            // piece, the following "a" would be read as part of the escape. The two escapes are
            // the UTF-8 bytes of ç.
            EXPECT_NE(out.str().find("Fran\xC3\xA7" "ais"), std::string::npos);
            // Every language gets its own full copy of the files under its code's folder.
            for (const char* language : {"en", "fr"}) {
                std::string base = dir / "out" + "/" + language;
                ExpectExtracted(base, "notes.exe", example + "/files/notes.exe");
                ExpectExtracted(base, "templates/memo.txt", example + "/files/templates/memo.txt");
                ExpectExtracted(base, "dictionaries/fr.dic", example + "/files/dictionaries/fr.dic");
            }
        }
    }
}

// Each language's folder is its code when the package's language name is
// one mksetup gives; a renamed language, or two of one name, get the
// language's number.
TEST(MksetupExtract, LanguageFoldersAreCodesWhenTheNamesTellThem) {
    // languages is spliced into the project after the header, and folders is the expected, sorted
    // list of extraction folders. In the second case "de" is renamed "Deutsch", so it falls back
    // to its number, 1. In the third, two languages share the name from base "en", so they become
    // 0 and 1.
    struct Case {
        const char* languages;
        std::vector<std::string> folders;
    } cases[] = {
        {"languages = [\"fr\", \"en\"]\n", {"en", "fr"}},
        {"languages = [\"en\", \"de\"]\n[language.de]\nbase = \"en\"\nname = \"Deutsch\"\n",
         {"1", "en"}},
        {"languages = [\"en\", \"en-gb\"]\n[language.en-gb]\nbase = \"en\"\n", {"0", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages);
        TempDir dir;
        dir.Write("src/a.txt", "a");
        dir.Write("project.toml", std::string(kHeader) + c.languages + "[[files]]\nsource = \"src/a.txt\"\n");
        BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
        std::ostringstream out, err;
        ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
        std::vector<std::string> folders;
        DIR* d = opendir((dir / "out").c_str());
        ASSERT_NE(d, nullptr);
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') folders.push_back(e->d_name);
        closedir(d);
        // readdir gives no set order, so the names are sorted before comparing.
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.folders);
        for (const std::string& f : folders) ExpectExtracted(dir / "out", f + "/a.txt", dir / "src/a.txt");
    }
}

// The target record: each language's identifier from its code, the
// automatic language choice and the 64-bit mark; a project without them
// writes no record, so its package stays as before.
TEST(MksetupBuild, ArchAndLanguageChoiceMakeTheTargetRecord) {
    // keys is inserted into the project, and record, flags and ids are what OpenPackage must
    // report. listed is text the listing must contain, or nullptr to skip the listing check. The
    // language ids come from each code even when base differs: de with base en still gives 0407.
    struct Case {
        const char* keys;
        bool record;
        uint32_t flags;
        std::vector<uint16_t> ids;
        const char* listed;
    } cases[] = {
        {"", false, 0, {}, nullptr},
        {"arch = \"x86\"\n[wizard]\nlanguage = \"ask\"\n", false, 0, {}, nullptr},
        {"[wizard]\nlanguage = \"auto\"\n", true, target::kAutoLanguage, {0x0409, 0x040C, 0x0407, 0x0809},
         "language: the user's interface language chooses among 0409 040C 0407 0809"},
        {"arch = \"x64\"\n", true, target::kX64, {0x0409, 0x040C, 0x0407, 0x0809},
         "a 64-bit product: installs on 64-bit Windows only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TempDir dir;
        dir.Write("a.txt", "a");
        std::string keys = c.keys;
        // TOML keys belong to the table header above them. So the part of keys before [wizard]
        // must stay in [product], and [wizard] with its keys goes after the language tables. For
        // example, "arch = \"x64\"\n" has no [wizard], so it all goes to product and rest stays
        // empty.
        size_t wizard = keys.find("[wizard]");
        std::string product = keys.substr(0, wizard);
        std::string rest = wizard == std::string::npos ? "" : keys.substr(wizard);
        dir.Write("p.toml", "[product]\nname = \"P\"\nfolder = 'C:\\P'\n"
                            "languages = [\"en\", \"FR\", \"de\", \"en_GB\"]\n" + product +
                            "[language.FR]\nbase = \"fr\"\n[language.de]\nbase = \"en\"\n"
                            "[language.en_GB]\nbase = \"en\"\n" + rest + "[[files]]\nsource = \"a.txt\"\n");
        BuildSetup(Options(dir, dir / "p.toml", dir / "setup.exe"));
        PackageView v;
        std::string error;
        ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &error)) << error;
        EXPECT_EQ(v.hasTarget, c.record);
        EXPECT_EQ(v.targetFlags, c.flags);
        EXPECT_EQ(v.languageIds, c.ids);
        // Closes what OpenPackage opened before the next case builds and opens again.
        ClosePackage();
        if (!c.listed) continue;
        std::ostringstream out, err;
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0);
        EXPECT_NE(out.str().find(c.listed), std::string::npos) << out.str();
    }
}

// Drives the built mksetup program through system rather than calling BuildSetup. system returns 0
// only when the command exits with status 0.
TEST(MksetupExamples, TheCommandLineBuildsTheMinimalExample) {
    TempDir dir;
    BuildOptions o = Options(dir, std::string(EXAMPLES_DIR) + "/minimal/project.toml", "");
    std::string cmd = std::string(MKSETUP_EXE) + " build -q " + o.project + " -o " +
                      (dir / "s.exe") + " --stub " + o.stub + " --jobs 2";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // Without an uninstaller the build says so in one line and still succeeds.
    EXPECT_EQ(system((std::string(MKSETUP_EXE) + " verify " + (dir / "s.exe") + " >/dev/null").c_str()), 0);
    // The stub alone, with no package behind it, must fail verification. Its error output is
    // discarded.
    EXPECT_NE(system((std::string(MKSETUP_EXE) + " verify " + (dir / "stub.exe") + " 2>/dev/null").c_str()), 0);
}

// A sequence without the progress page installs when Next leads to the
// finish page; a preview shows one page alone and says so in the listing.
TEST(MksetupBuild, PageSequencesAndPreviews) {
    TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("p.toml",
              "[product]\nname = \"P\"\nfolder = 'C:\\P'\nlanguages = [\"en\", \"fr\"]\n"
              "pages = [\"welcome\", \"ready\", \"finish\"]\n[[files]]\nsource = \"a.txt\"\n");
    BuildOptions o = Options(dir, dir / "p.toml", dir / "setup.exe");
    BuildSetup(o);
    PackageView v;
    std::string error;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &error)) << error;
    // -1 means the package carries no preview.
    EXPECT_EQ(v.previewPage, -1);
    ASSERT_EQ(v.languages.size(), 2u);
    // The page numbers welcome 0, ready 4 and finish 6 match the preview number 4 that "ready"
    // gets below.
    EXPECT_EQ(v.languages[1].pages, (std::vector<uint8_t>{0, 4, 6}));
    EXPECT_TRUE(v.languages[1].pageOptions & 0x20);
    ClosePackage();

    o.previewPage = "ready";
    o.previewLanguage = "fr";
    BuildSetup(o);
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &error)) << error;
    EXPECT_EQ(v.previewPage, 4);
    // "fr" is the second language of the project, so its index is 1.
    EXPECT_EQ(v.previewLanguage, 1);
    ClosePackage();
    std::ostringstream out, err;
    ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0);
    EXPECT_NE(out.str().find("preview: page ready of language 1"), std::string::npos) << out.str();

    // A misspelled page name and a language the project lacks must each throw ProjectError.
    for (auto bad : {std::make_pair("finsh", "ready"), std::make_pair("ready", "de")}) {
        o.previewPage = bad.first;
        o.previewLanguage = bad.second;
        EXPECT_THROW(BuildSetup(o), ProjectError) << bad.first << " " << bad.second;
    }
}

TEST(MksetupBuild, OutputDoesNotDependOnThreadsOrRuns) {
    TempDir dir;
    // Twelve files of 30000 to 41000 bytes, each made by Mixed with its own second argument, give
    // the jobs enough separate work.
    for (int i = 0; i < 12; ++i) dir.Write("f/file" + std::to_string(i) + ".bin", Mixed(30000 + 1000 * i, i));
    dir.Write("project.toml", R"(
[product]
name = "Same"
folder = "C:\\Same"
languages = ["en", "fr"]
[package]
compression = "smallest"
[[files]]
source = "f/*.bin"
options = ["keep-times"]
)");
    BuildOptions o = Options(dir, dir / "project.toml", dir / "one.exe");
    o.jobs = 1;
    BuildSetup(o);
    o.jobs = 8;
    o.output = dir / "many.exe";
    BuildSetup(o);
    // A third jobs setting, 0, must also give byte-identical output. The files are not touched
    // between builds, so keep-times cannot make the outputs differ.
    o.jobs = 0;
    o.output = dir / "again.exe";
    BuildSetup(o);
    Bytes one = ReadBytes(dir / "one.exe");
    EXPECT_EQ(one, ReadBytes(dir / "many.exe"));
    EXPECT_EQ(one, ReadBytes(dir / "again.exe"));
}

TEST(MksetupErrors, AStubTooLargeForTheSignatureWindowLeavesNoOutput) {
    TempDir dir;
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", std::string(kHeader) + "[[files]]\nsource = \"readme.txt\"\n");
    BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
    // The stub is kSignatureWindowEnd bytes long. The diagnostic expected below names that size
    // and a limit 6 bytes smaller.
    dir.Write("stub.exe", builder::MakeTestStub(kSignatureWindowEnd));
    try {
        BuildSetup(o);
        // Reached only if BuildSetup returned instead of throwing.
        ADD_FAILURE() << "built";
    } catch (const ProjectError& e) {
        std::string msg = FormatDiagnostic(e.diagnostics()[0]);
        EXPECT_NE(msg.find(o.stub + ": the stub is 2000000 bytes"), std::string::npos) << msg;
        EXPECT_NE(msg.find("at most 1999994 bytes"), std::string::npos) << msg;
    }
    // No setup.exe is in the folder, so the oversized stub was refused before any output was
    // written.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"project.toml", "readme.txt", "stub.exe",
                                                     "uninst.exe"}));
}

}  // namespace
