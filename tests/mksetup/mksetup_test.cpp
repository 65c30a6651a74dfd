// mksetup end to end on the host: projects built into setup programs (behind
// a stand-in stub), then listed, verified and extracted with the installer's
// own reader; broken projects reported at their line and column.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "actions/actions.h"
#include "build.h"
#include "glob.h"
#include "commands.h"
#include "decode.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "package/package.h"
#include "reader.h"

using namespace mksetup;
using builder::Bytes;

namespace {

// Gives each test its own folder under /tmp and removes it with everything inside when the test
// ends; a failed removal shows up as a test failure.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/mksetup-test-XXXXXX";
        // mkdtemp replaces the X's in the stack buffer in place and creates the folder; path_
        // copies the result before the buffer goes out of scope.
        path_ = mkdtemp(name);
    }
    ~TempDir() { EXPECT_EQ(system(("rm -rf " + path_).c_str()), 0); }
    const std::string& path() const { return path_; }
    // Only joins with '/' and never normalises. Because '/' binds tighter than '+', an expression
    // like dir / "out" + "/" + slot is (dir / "out") + "/" + slot.
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    void Write(const std::string& rel, const std::string& text) const {
        Write(rel, Bytes(text.begin(), text.end()));
    }
    // Creates every parent folder first by calling mkdir on each prefix that ends at a '/'. For
    // "src/sub/deep/a.txt" that is src, src/sub and src/sub/deep. mkdir errors such as an existing
    // folder are ignored, and a failed write stops only this helper, not the calling test.
    void Write(const std::string& rel, const Bytes& data) const {
        std::string p = path_ + "/" + rel;
        for (size_t i = path_.size() + 1; i < p.size(); ++i)
            if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0777);
        ASSERT_TRUE(builder::WriteFileBytes(p, data));
    }
    // Lists the top level of the folder only, not what lies below it. The names are sorted so they
    // can be compared with a fixed vector whatever order readdir returns.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        DIR* d = opendir(path_.c_str());
        // The filter drops "." and ".." but keeps dotted names of three or more characters, so a
        // hidden leftover such as a temporary output file is still counted.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || strlen(e->d_name) > 2) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n == "." || n == ".."; }),
                    names.end());
        return names;
    }

  private:
    std::string path_;
};

// A read failure is recorded as a non-fatal failure that names the path; the caller still gets b
// as ReadFileBytes left it, and its own comparison fails too.
Bytes ReadBytes(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(builder::ReadFileBytes(path, &b)) << path;
    return b;
}

// Bytes that pack like a program: runs of text between noise.
Bytes Mixed(size_t n, uint32_t seed) {
    // Blocks of 300 bytes alternate. Even blocks hold the top byte of a linear congruential
    // generator and odd blocks repeat "install notes " (14 characters). For example, byte 300 is
    // index 300 % 14 = 6 of that text, 'l'. The seed advances on every byte, so each seed gives
    // different but reproducible contents.
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 300) % 2 ? (uint8_t)("install notes "[i % 14]) : (uint8_t)(seed >> 24);
    }
    return b;
}

// Build options with a stand-in stub and uninstaller written into dir.
BuildOptions Options(const TempDir& dir, const std::string& project, const std::string& output) {
    // Rewrites stub.exe and uninst.exe on every call, so a test that wants a different stub must
    // write it after calling Options. The 3000-byte uninstaller is the size later tests expect in
    // uninstallerSize.
    dir.Write("stub.exe", builder::MakeTestStub(4096));
    dir.Write("uninst.exe", Bytes(3000, 0xCC));
    BuildOptions o;
    o.project = project;
    o.output = output;
    o.stub = dir / "stub.exe";
    o.uninstaller = dir / "uninst.exe";
    o.quiet = true;
    return o;
}

// Runs one of the list/verify-style commands with fresh streams, stores its exit code in *rc and
// returns stdout followed by stderr, so a single find searches both.
std::string RunReport(int (*fn)(const std::string&, std::ostream&, std::ostream&),
                const std::string& setup, int* rc) {
    std::ostringstream out, err;
    *rc = fn(setup, out, err);
    return out.str() + err.str();
}

// Every file the project's sources hold, compared with what extract wrote.
void ExpectExtracted(const std::string& folder, const std::string& rel, const std::string& source) {
    // Compares whole contents; the relative name is streamed so a failure shows which file
    // differs.
    EXPECT_EQ(ReadBytes(folder + "/" + rel), ReadBytes(source)) << rel;
}

TEST(MksetupExamples, EachExampleBuildsVerifiesListsAndExtracts) {
    for (const char* name : {"minimal", "notes"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string example = std::string(EXAMPLES_DIR) + "/" + name;
        BuildReport report = BuildSetup(Options(dir, example + "/project.toml", dir / "setup.exe"));
        // A package without split_size is a single file, with no volumes beside it.
        EXPECT_EQ(report.files, std::vector<std::string>{dir / "setup.exe"});

        int rc = -1;
        std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
        EXPECT_EQ(rc, 0) << verify;
        // The leading space keeps a count such as "10 damaged" from matching.
        EXPECT_NE(verify.find(" 0 damaged"), std::string::npos) << verify;

        std::ostringstream out, err;
        // The bool picks the output form: false for the text listing, true for JSON, checked just
        // below.
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("uninst.exe"), std::string::npos);
        std::ostringstream json;
        ASSERT_EQ(ListPackage(dir / "setup.exe", true, json, err), 0);
        // rfind with position 0 can only match at the start, so this checks that the JSON begins
        // with the object's "file" key.
        EXPECT_EQ(json.str().rfind("{\"file\":", 0), 0u);

        ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
        if (std::string(name) == "minimal") {
            ExpectExtracted(dir / "out", "0/hello.txt", example + "/hello.txt");
        } else {
            EXPECT_NE(out.str().find("Acme Notes\\Acme Notes.lnk"), std::string::npos) << out.str();
            // The UTF-8 bytes of "Français" are split into two literals because "\xA7ais" would
            // read the 'a' as part of the hex escape.
            EXPECT_NE(out.str().find("Fran\xC3\xA7" "ais"), std::string::npos);
            // Each language of the notes example extracts into its own numbered folder.
            for (const char* slot : {"0", "1"}) {
                std::string base = dir / "out" + "/" + slot;
                ExpectExtracted(base, "notes.exe", example + "/files/notes.exe");
                ExpectExtracted(base, "templates/memo.txt", example + "/files/templates/memo.txt");
                ExpectExtracted(base, "dictionaries/fr.dic", example + "/files/dictionaries/fr.dic");
            }
        }
    }
}

TEST(MksetupExamples, TheCommandLineBuildsTheMinimalExample) {
    TempDir dir;
    // The output path is empty because only the project and stub paths from o are used; the
    // command line below names its own output.
    BuildOptions o = Options(dir, std::string(EXAMPLES_DIR) + "/minimal/project.toml", "");
    std::string cmd = std::string(MKSETUP_EXE) + " build -q " + o.project + " -o " +
                      (dir / "s.exe") + " --stub " + o.stub + " --jobs 2";
    // No --uninstaller flag is passed, which is the case the following comment describes.
    ASSERT_EQ(system(cmd.c_str()), 0);
    // Without an uninstaller the build says so in one line and still succeeds.
    EXPECT_EQ(system((std::string(MKSETUP_EXE) + " verify " + (dir / "s.exe") + " >/dev/null").c_str()), 0);
    // The stub alone holds no package, so verify must exit with a non-zero status.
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
    // -1 means the package carries no preview page.
    EXPECT_EQ(v.previewPage, -1);
    ASSERT_EQ(v.languages.size(), 2u);
    // The three listed pages are stored as page numbers; the preview check below confirms that
    // "ready" is page 4.
    EXPECT_EQ(v.languages[1].pages, (std::vector<uint8_t>{0, 4, 6}));
    EXPECT_TRUE(v.languages[1].pageOptions & 0x20);
    ClosePackage();

    o.previewPage = "ready";
    o.previewLanguage = "fr";
    BuildSetup(o);
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &error)) << error;
    EXPECT_EQ(v.previewPage, 4);
    // The language is stored as its index in the product's languages list: "fr" is second, so 1.
    EXPECT_EQ(v.previewLanguage, 1);
    ClosePackage();
    std::ostringstream out, err;
    ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0);
    EXPECT_NE(out.str().find("preview: page ready of language 1"), std::string::npos) << out.str();

    // Each pair sets both options: a misspelt page with a valid language, then a valid page with a
    // language the project does not list. Both must throw ProjectError instead of building.
    for (auto bad : {std::make_pair("finsh", "ready"), std::make_pair("ready", "de")}) {
        o.previewPage = bad.first;
        o.previewLanguage = bad.second;
        EXPECT_THROW(BuildSetup(o), ProjectError) << bad.first << " " << bad.second;
    }
}

// A package with a patch entry, an external item and data split over
// volumes extracts to the very bytes it was built from.
TEST(MksetupExtract, PatchEntriesExternalDataAndVolumesComeBackByteForByte) {
    TempDir dir;
    Bytes base = Mixed(60000, 1), patched = base;
    // 400 flipped bytes and 700 inserted ones leave the new file close to the base, so a patch of
    // it stays small.
    for (size_t i = 5000; i < 5400; ++i) patched[i] ^= 0x5A;
    patched.insert(patched.begin() + 30000, 700, 'x');
    dir.Write("src/base.bin", base);
    dir.Write("src/v2/base.bin", patched);
    dir.Write("src/sub/deep/a.txt", Mixed(20000, 2));
    dir.Write("src/sub/b.txt", Mixed(15000, 3));
    dir.Write("src/big.dat", Mixed(50000, 4));
    dir.Write("project.toml", R"(
[product]
name = "Patchy"
folder = "C:\\Patchy"
languages = ["en", "fr"]
[package]
split_size = 16384
compression = "smallest"
[[files]]
source = "src/base.bin"
[[files]]
source = "src/v2/base.bin"
name = "v2/base.bin"
patch_base = "base.bin"
[[files]]
source = "src/sub/**/*.txt"
into = "docs"
compression = "bzip2"
[[files]]
source = "src/big.dat"
external = true
)");
    BuildReport report = BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    ASSERT_GE(report.files.size(), 4u);
    // Volumes follow the setup program in the report; the first one is named with the D01 suffix.
    EXPECT_EQ(report.files[1], dir / "setup.D01");
    EXPECT_EQ(report.files.back().substr(report.files.back().size() - 4), ".bin");

    // The patch entry is stored as a patch, far smaller than the file.
    PackageView view;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &view, &why)) << why;
    // The package is closed before the entries are inspected, so these checks rely on view holding
    // its own copies of names and fields.
    ClosePackage();
    const EntryView* patch = nullptr;
    for (const EntryView& e : view.languages[1].files)
        if (e.name() == "v2\\base.bin") patch = &e;
    ASSERT_NE(patch, nullptr);
    EXPECT_TRUE(patch->isPatch());
    // The base is found by slot and by index into that slot's file list, checked here against the
    // French list.
    EXPECT_EQ(patch->baseSlot, 1);
    EXPECT_EQ(view.languages[1].files[patch->baseIndex].name(), "base.bin");
    // The whole patched file is 60700 bytes, so a packed size under 3000 shows a patch was stored
    // rather than the file.
    EXPECT_LT(patch->packedSize, 3000u);

    int rc = -1;
    std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << verify;
    std::ostringstream out, err;
    ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
    // The language folders are numbered, as elsewhere in this file.
    for (const char* slot : {"0", "1"}) {
        std::string o = dir / "out" + "/" + slot;
        EXPECT_EQ(ReadBytes(o + "/v2/base.bin"), patched);
        EXPECT_EQ(ReadBytes(o + "/base.bin"), base);
        ExpectExtracted(o, "docs/deep/a.txt", dir / "src/sub/deep/a.txt");
        ExpectExtracted(o, "docs/b.txt", dir / "src/sub/b.txt");
        ExpectExtracted(o, "big.dat", dir / "src/big.dat");
    }

    // A missing volume is reported, not taken for intact data.
    ASSERT_EQ(rename((dir / "setup.D02").c_str(), (dir / "gone").c_str()), 0);
    verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 1) << verify;
}

TEST(MksetupBuild, OutputDoesNotDependOnThreadsOrRuns) {
    TempDir dir;
    // Twelve files of 30000 to 41000 bytes, each with its own seed, give the jobs several items to
    // pack in parallel.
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
    // The same project is built with jobs set to 1, 8 and 0 into three outputs that must be
    // byte-identical.
    o.jobs = 1;
    BuildSetup(o);
    o.jobs = 8;
    o.output = dir / "many.exe";
    BuildSetup(o);
    o.jobs = 0;
    o.output = dir / "again.exe";
    BuildSetup(o);
    Bytes one = ReadBytes(dir / "one.exe");
    EXPECT_EQ(one, ReadBytes(dir / "many.exe"));
    EXPECT_EQ(one, ReadBytes(dir / "again.exe"));
}

TEST(MksetupVerify, ADamagedItemIsReportedByName) {
    TempDir dir;
    dir.Write("a.bin", Mixed(20000, 7));
    dir.Write("b.bin", Mixed(20000, 8));
    dir.Write("project.toml", "[product]\nname = \"D\"\nfolder = \"C:\\\\D\"\n"
                              "[[files]]\nsource = \"*.bin\"\n");
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    PackageView view;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &view, &why)) << why;
    // dataStart is read from gPackage while the package is still open; entry data offsets are
    // relative to it.
    uint32_t dataStart = gPackage.dataStart;
    ClosePackage();
    // "*.bin" expands in sorted order, as the glob test below shows, so b.bin is the last entry.
    const EntryView& b = view.languages[0].files.back();
    ASSERT_EQ(b.name(), "b.bin");

    Bytes setup = ReadBytes(dir / "setup.exe");
    // The file offset is dataStart + dataOffset + packedSize / 2. For example, with dataStart
    // 5000, dataOffset 1200 and packedSize 800 this is byte 5600. XOR with 0xFF flips all eight
    // bits of that byte inside b.bin's packed data.
    setup[dataStart + b.dataOffset + b.packedSize / 2] ^= 0xFF;
    dir.Write("setup.exe", setup);
    std::ostringstream out, err;
    EXPECT_EQ(VerifyPackage(dir / "setup.exe", out, err), 1);
    EXPECT_NE(err.str().find("'b.bin'"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("'a.bin'"), std::string::npos) << err.str();
    // Errors name the item on stderr, while the summary count goes to stdout.
    EXPECT_NE(out.str().find("1 damaged"), std::string::npos) << out.str();
}

// One project that must fail to build, with the start of the first diagnostic it must produce.
struct BrokenCase {
    const char* name;
    const char* project;   // "$" stands for the header that makes a valid project
    const char* expected;  // "LINE:COL: message start"
};

const char kHeader[] = "[product]\nname = \"P\"\nfolder = \"C:\\\\P\"\n";

TEST(MksetupErrors, BrokenProjectsAreReportedWhereTheMistakeIs) {
    // Builds languages = ["en", ...] with 17 entries, one over the limit. The 17th entry starts at
    // column 13 + 4 + 15 × 6 + 2 + 1 = 110, the column the case expects.
    std::string many = "languages = [";
    for (int i = 0; i < 17; ++i) many += std::string(i ? ", " : "") + "\"en\"";
    many += "]";
    // tooMany must outlive cases, which keeps only its c_str() pointer.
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
        {"uninstaller placeholder missing",
         "$[language.en.uninstall_strings]\n\"uninstall.write-protected\" = \"Read-only.\"\n",
         "5:31: uninstaller string uninstall.write-protected needs the placeholder %s"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A readme.txt exists so that misspelt sources such as "readme.txet" have a near name to
        // suggest.
        dir.Write("readme.txt", "hello");
        std::string text = c.project;
        // Only a leading '$' is replaced; the header's three lines shift every expected line
        // number by three.
        if (text[0] == '$') text = kHeader + text.substr(1);
        dir.Write("project.toml", text);
        BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
        try {
            BuildSetup(o);
            // Reached only when BuildSetup returned normally, which counts as a failure.
            ADD_FAILURE() << "built";
        } catch (const ProjectError& e) {
            ASSERT_FALSE(e.diagnostics().empty());
            std::string got = FormatDiagnostic(e.diagnostics()[0]);
            std::string want = dir / "project.toml" + ":" + c.expected;
            // Only the prefix is compared, so each case pins the path, line, column and the start
            // of the message. The syntax-error case checks no more than the line.
            EXPECT_EQ(got.substr(0, want.size()), want) << got;
        }
        // Nothing written: no setup program, no temporary file.
        for (const std::string& n : dir.Names())
            EXPECT_TRUE(n == "project.toml" || n == "readme.txt" || n == "stub.exe" ||
                        n == "uninst.exe") << n;
    }
}

TEST(MksetupErrors, AStubTooLargeForTheSignatureWindowLeavesNoOutput) {
    TempDir dir;
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", std::string(kHeader) + "[[files]]\nsource = \"readme.txt\"\n");
    BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
    // Written after Options, which would otherwise overwrite it with the 4096-argument stub.
    dir.Write("stub.exe", builder::MakeTestStub(kSignatureWindowEnd));
    try {
        BuildSetup(o);
        ADD_FAILURE() << "built";
    } catch (const ProjectError& e) {
        std::string msg = FormatDiagnostic(e.diagnostics()[0]);
        // The diagnostic must name the stub path, its size and the largest size accepted.
        EXPECT_NE(msg.find(o.stub + ": the stub is 2000000 bytes"), std::string::npos) << msg;
        EXPECT_NE(msg.find("at most 1999994 bytes"), std::string::npos) << msg;
    }
    // The failed build must leave exactly the four input files behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"project.toml", "readme.txt", "stub.exe",
                                                     "uninst.exe"}));
}

TEST(MksetupGlob, PatternsMatchFilesInSortedOrder) {
    TempDir dir;
    // Three depths, a dotted file and a non-.txt file let the cases tell '*', '**', '?' and dotted
    // names apart.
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
    // Relative names are relative to the pattern's leading folder and come back sorted as strings,
    // so "b/c/x.txt" comes before "b/y.txt". '*' stays within one folder, '**' descends, a dotted
    // file matches only a pattern that starts with '.', and no match gives an empty list.
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const GlobMatch& m : ExpandGlob(dir.path(), c.pattern)) got.push_back(m.relative);
        EXPECT_EQ(got, c.relative) << c.pattern;
    }
}

}  // namespace

namespace {

// Two languages and one file, so each language lists the uninstaller entry plus readme.txt, and an
// extra [[files]] table adds a third entry.
const char kUninstallHeader[] =
    "[product]\nname = \"Acme Notes\"\nfolder = \"C:\\\\Notes\"\nlanguages = [\"en\", \"fr\"]\n"
    "[[files]]\nsource = \"readme.txt\"\n";

// Builds a project of kUninstallHeader and extra into dir/setup.exe and
// opens it; the package stays open until ClosePackage.
PackageView BuildAndOpen(const TempDir& dir, const std::string& extra) {
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", std::string(kUninstallHeader) + extra);
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    PackageView v;
    std::string why;
    EXPECT_TRUE(OpenPackage(dir / "setup.exe", &v, &why)) << why;
    return v;
}

// The key that the defaults remove under both HKLM and HKCU.
const std::string kRegistration = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes";

// What each [uninstall] key puts into the package: the uninstaller entry
// (first of every language), the options record, the key and deletion
// lists, and the two configuration bits.
TEST(MksetupUninstall, ProjectKeysReachTheUninstallerBlockAndEntry) {
    // One [uninstall] table and the values it must produce in every language of the package.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PackageView v = BuildAndOpen(dir, c.table);
        ClosePackage();
        // Only the two uninstall-related configuration bits are compared; any other configuration
        // bits may be set.
        EXPECT_EQ(v.configFlags & (config::kRemoveEarlierInstall | config::kRemoveOtherLanguages),
                  c.configFlags);
        // 3000 is the size of the uninstaller that Options writes.
        EXPECT_EQ(v.uninstallerSize, 3000u);
        ASSERT_EQ(v.languages.size(), 2u);
        for (const LanguageView& l : v.languages) {
            ASSERT_EQ(l.files.size(), 2u);
            const EntryView& u = l.files[0];
            EXPECT_TRUE(u.isUninstaller());
            // The stored file name uses backslashes, so "bin/remove.exe" reads back as
            // "bin\\remove.exe".
            EXPECT_EQ(u.name(), c.file);
            EXPECT_EQ(u.destType, 0u);
            EXPECT_TRUE(u.flags & entry::kKeepAtUninstall);
            const UninstallerView& b = l.uninstall;
            EXPECT_TRUE(b.present && b.hasOptions && !b.damaged);
            EXPECT_EQ(b.flags, c.flags);
            EXPECT_EQ(b.command, c.command);
            EXPECT_EQ(b.document, c.document);
            std::vector<std::string> keys;
            for (const builder::UninstallKey& k : b.keys)
                keys.push_back(std::string(k.root == 0x80000002 ? "HKLM " : k.root == 0x80000001 ? "HKCU " : "? ") + k.path);
            EXPECT_EQ(keys, c.keys);
            // Patterns keep their order, and slashes in them are stored as backslashes.
            EXPECT_EQ(b.extraPatterns, c.patterns);
        }
    }
}

// Action keys and the registration, font and screen-saver options reach the
// entry's two flag words; the listing names them.
TEST(MksetupFiles, ActionAndSystemKeysReachTheEntryFlags) {
    // Only the action byte of the first flag word and these second-word bits are compared, so
    // other flags the entry carries do not disturb the cases.
    const uint32_t kActionBits = 0xFF000000u, kFlags2Bits = entry::kDotNetMask |
        entry::kRegisterRegFile | entry::kRegisterTypeLibrary;
    struct Case {
        const char* name;
        const char* keys;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Adds item.bin after readme.txt, so it is the third entry of language 0, after the
        // uninstaller.
        PackageView v = BuildAndOpen(dir, std::string("[[files]]\nsource = \"readme.txt\"\nname = \"item.bin\"\n") +
                                              c.keys);
        ClosePackage();
        ASSERT_EQ(v.languages[0].files.size(), 3u);
        const EntryView& e = v.languages[0].files[2];
        const uint32_t optionBits = entry::kShared | entry::kScreenSaver | entry::kRegister;
        // optionBits covers the registration, shared and screen-saver options; together with
        // kActionBits they give the bits each case sets.
        EXPECT_EQ(e.flags & (kActionBits | optionBits), c.flags);
        EXPECT_EQ(e.flags2 & kFlags2Bits, c.flags2);
        EXPECT_EQ(e.destType, c.dest);
        std::ostringstream out, err;
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
        // The listing must describe the same bits in words, so encoding and listing are checked
        // together.
        EXPECT_NE(out.str().find(c.listed), std::string::npos) << out.str();
    }
}

// The listing shows every part of the uninstaller, texts included, with the
// per-language overrides; the JSON carries the same.
TEST(MksetupUninstall, ListShowsTheUninstallerParts) {
    TempDir dir;
    // The returned view is not needed, but the package was left open and must still be closed.
    BuildAndOpen(dir,
                 "[language.fr.uninstall_strings]\n\"uninstall.caption\" = \"Retrait\"\n"
                 "[uninstall]\ncommand = \"stop.exe\"\ndelete = [\"notes.ini\"]\n"
                 "keys = ['HKCU\\Software\\Acme\\Notes']\nremove_earlier = true\n");
    ClosePackage();
    std::ostringstream out, err;
    ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
    std::string text = out.str();
    // The French caption override lists "Retrait" while English keeps "Uninstall". Text 9 keeps
    // its %s and shows its line breaks as \n.
    for (const char* want :
         {"removes the earlier installation of its language first\n",
          "  uninstaller: uninst.exe, system visual styles, runs and waits for \"stop.exe\" first\n",
          "    removes key: HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes\n",
          "    removes key: HKCU\\Software\\Acme\\Notes\n", "    deletes: notes.ini\n",
          "    text 0: Uninstall\n", "    text 0: Retrait\n",
          "    text 9: The following file is write-protected:\\n%s\\nDo you want to remove it anyway?\n",
          "    text 15: Certains fichiers"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    std::ostringstream json;
    ASSERT_EQ(ListPackage(dir / "setup.exe", true, json, err), 0);
    for (const char* want :
         {"\"remove_earlier\":true", "\"remove_other_languages\":false",
          "\"uninstaller\":{\"file\":\"uninst.exe\",\"block_damaged\":false,\"visual_styles\":true,"
          "\"command\":\"stop.exe\",\"wait_for_command\":true,\"document\":\"\",\"keys\":[",
          "{\"root\":\"HKCU\",\"key\":\"Software\\\\Acme\\\\Notes\"}", "\"delete\":[\"notes.ini\"]",
          "\"texts\":[\"Retrait\",\"Voulez-vous supprimer Acme Notes", "\"texts\":[\"Uninstall\","})
        EXPECT_NE(json.str().find(want), std::string::npos) << want << "\n" << json.str();
}

// The uninstaller entry's size and checksum are those of the installed file:
// extract writes the program followed by the entry's record stream, verify
// checks both, and a package whose entry carries 0 and 0 still passes.
TEST(MksetupUninstall, VerifyAndExtractTheWholeUninstallerFile) {
    TempDir dir;
    PackageView v = BuildAndOpen(dir, "");
    // The program bytes are copied while the package is open, since gPackage refers to the open
    // package.
    Bytes program(gPackage.uninstaller.data, gPackage.uninstaller.data + gPackage.uninstaller.size);
    ClosePackage();
    // Copied by value because v is filled again by the OpenPackage below.
    EntryView u = v.languages[1].files[0];
    Bytes stream;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &why));
    // Decoding the entry's record stream needs the package open.
    ASSERT_TRUE(DecodeUninstallerData(v, u, &stream, &why)) << why;
    ClosePackage();
    Bytes whole = program;
    whole.insert(whole.end(), stream.begin(), stream.end());
    EXPECT_EQ(u.size, whole.size());
    // The checksum starts from 0 and covers the program followed by the stream, the same bytes
    // extract writes.
    EXPECT_EQ(u.checksum, ChecksumUpdate(0, whole.data(), whole.size()));
    // The stream: the texts record, then the end record the log replaces.
    ASSERT_GE(stream.size(), 16u);
    EXPECT_EQ(LoadU16(stream.data()), kUninstallTexts);
    // The final eight bytes are the end record described above: 0x7F, 0x7F, then six zero bytes.
    EXPECT_EQ(Bytes(stream.end() - 8, stream.end()), Bytes({0x7F, 0x7F, 0, 0, 0, 0, 0, 0}));

    int rc = -1;
    std::string report = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << report;
    std::ostringstream out, err;
    ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
    // The second language extracts into folder 1.
    EXPECT_EQ(ReadBytes(dir / "out/1/uninst.exe"), whole);

    // A changed program byte changes the installed file: reported by name.
    // mksetup stores the program packed; a package that stores it plain
    // lets the test change one byte of it.
    auto uninstallerPackage = [&](uint32_t size, uint32_t checksum) {
        builder::PackageSpec package;
        package.uninstaller = program;
        package.languages.resize(1);
        builder::FileSpec e;
        e.name = "uninst.exe";
        e.state = entry::kStateUninstaller;
        e.contents = stream;
        e.sizeOverride = size;
        e.checksumOverride = checksum;
        package.languages[0].files = {e};
        builder::WriteResult written;
        EXPECT_EQ(builder::WritePackage(package, builder::MakeTestStub(), &written), builder::kWriteOk);
        return written.setup;
    };
    Bytes setup = uninstallerPackage((uint32_t)whole.size(), ChecksumUpdate(0, whole.data(), whole.size()));
    // Finds where the plain program lies in the package, so one of its bytes can be changed
    // without touching any record.
    auto at = std::search(setup.begin(), setup.end(), program.begin(), program.end());
    ASSERT_NE(at, setup.end());
    Bytes damaged = setup;
    // Flips one bit at offset 100 of the program. The stored checksum no longer matches the
    // program plus stream, so verify must name uninst.exe.
    damaged[at - setup.begin() + 100] ^= 0x01;
    dir.Write("plain.exe", setup);
    dir.Write("damaged.exe", damaged);
    report = RunReport(VerifyPackage, dir / "plain.exe", &rc);
    EXPECT_EQ(rc, 0) << report;
    report = RunReport(VerifyPackage, dir / "damaged.exe", &rc);
    EXPECT_EQ(rc, 1) << report;
    EXPECT_NE(report.find("'uninst.exe': checksum"), std::string::npos) << report;

    // An entry that carries 0 and 0 is not checked.
    dir.Write("zero.exe", uninstallerPackage(0, 0));
    report = RunReport(VerifyPackage, dir / "zero.exe", &rc);
    EXPECT_EQ(rc, 0) << report;
    // out and err are reused from earlier, so err may also hold text from the first extract.
    ASSERT_EQ(ExtractPackage(dir / "zero.exe", dir / "zero", out, err), 0) << err.str();
    // With a single language the file lands in folder 0; extraction still writes the program
    // followed by the stream.
    EXPECT_EQ(ReadBytes(dir / "zero/0/uninst.exe"), whole);
}

// The uninstaller's records are package bytes: cut anywhere or with an
// offset or count that leaves its record, they read as damaged, never past
// their end (the sanitizers watch).
TEST(MksetupUninstall, DamagedUninstallerRecordsReadAsDamaged) {
    // One command, document, key and pattern, so every part of the block has data to cut through.
    builder::UninstallerBlockSpec package;
    package.command = "stop.exe";
    package.document = "bye.html";
    package.keys = {{0x80000001, "Software\\Acme"}};
    package.extraPatterns = {"notes.ini"};
    Bytes block;
    ASSERT_TRUE(builder::MakeUninstallerBlock(package, &block));
    UninstallerView view;
    ASSERT_TRUE(ReadUninstallerBlock(block.data(), block.size(), &view));
    EXPECT_EQ(view.document, "bye.html");
    Bytes texts = builder::MakeUninstallerEntryData({"Uninstall", "Remove?"});
    std::vector<std::string> read;
    ASSERT_TRUE(ReadUninstallerTexts(texts, &read));
    EXPECT_EQ(read, (std::vector<std::string>{"Uninstall", "Remove?"}));
    // Records are an 8-byte header whose u32 at offset 4 is the payload length. With payloads of
    // 20 and 12 bytes, ends holds 0 and 28; the full size 48 ends the loop and is not pushed.
    std::vector<size_t> ends;   // a cut between two records is a shorter, sound block
    for (size_t at = 0; at < block.size(); at += 8 + LoadU32(&block[at + 4])) ends.push_back(at);
    // Every proper prefix must read as damaged except one that ends exactly on a record boundary.
    for (size_t n = 1; n < block.size(); ++n) {
        Bytes cut(block.begin(), block.begin() + n);
        bool between = std::find(ends.begin(), ends.end(), n) != ends.end();
        EXPECT_EQ(ReadUninstallerBlock(cut.data(), cut.size(), &view), between) << n;
    }
    // Every cut of the texts that removes more than the last 8 bytes must fail.
    for (size_t n = 0; n + 8 < texts.size(); ++n)
        EXPECT_FALSE(ReadUninstallerTexts(Bytes(texts.begin(), texts.begin() + n), &read)) << n;
    // A document offset past the record, a key count larger than the list.
    Bytes far = block;
    // Offset 16 is the first u32 after the first record's payload offset 8, the document offset in
    // the comment above; 5000 points beyond the record.
    builder::SetU32(far, 8 + 8, 5000);
    EXPECT_FALSE(ReadUninstallerBlock(far.data(), far.size(), &view));
    Bytes many = block;
    // Start of the second record: 8 header bytes plus the first record's payload length. The count
    // is written 8 bytes further on, at that record's payload.
    size_t keys = 8 + LoadU32(&block[4]);
    builder::SetU32(many, keys + 8, 0xFFFFFFFF);
    EXPECT_FALSE(ReadUninstallerBlock(many.data(), many.size(), &view));
}

// An entry written the short way, without its trailing empty strings, still
// loads: the missing strings read as empty and the next entry is intact.
TEST(MksetupReader, AShortFormEntryStillLoads) {
    builder::FileSpec f;
    f.name = "notes.exe";
    f.desktopName = "Notes";
    Bytes shortEntry = builder::EncodeFileEntry(f, {});
    // The entry's size field at entry::kSize is rewritten so the reader finds where the next entry
    // begins.
    shortEntry.resize(shortEntry.size() - 4);   // strings 6 to 9
    builder::SetU32(shortEntry, entry::kSize, (uint32_t)shortEntry.size());
    builder::FileSpec next;
    next.name = "readme.txt";
    next.actionArgs = "/x";
    Bytes list;
    // The list starts with its entry count, two here.
    builder::PutU32(list, 2);
    builder::PutBytes(list, shortEntry);
    // The second entry is written in full, so a reader that misjudged where the first one ends
    // would misread it.
    builder::PutBytes(list, builder::EncodeFileEntry(next, {}));
    Bytes records;
    builder::AppendRecord(records, kConfigRecord, builder::EncodeConfigRecord(builder::ConfigSpec()));
    builder::AppendRecord(records, kLanguageRecord, builder::EncodeLanguageRecord(builder::LanguageSpec()));
    builder::AppendRecord(records, kFileListRecord, list);
    TempDir dir;
    dir.Write("short.exe", builder::AssembleContainer(builder::MakeTestStub(), records, {}));
    PackageView v;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "short.exe", &v, &why)) << why;
    ClosePackage();
    ASSERT_EQ(v.languages.at(0).files.size(), 2u);
    const EntryView& e = v.languages[0].files[0];
    EXPECT_EQ(e.strings[0], "notes.exe");
    EXPECT_EQ(e.strings[5], "Notes");
    // Strings 6 to 9 were cut off and must read as empty.
    for (int k = 6; k < 10; ++k) EXPECT_EQ(e.strings[k], "") << k;
    EXPECT_EQ(v.languages[0].files[1].name(), "readme.txt");
    // actionArgs lands in string 8. Reading "/x" there shows the next entry was read from its true
    // start.
    EXPECT_EQ(v.languages[0].files[1].strings[8], "/x");
}

}  // namespace
