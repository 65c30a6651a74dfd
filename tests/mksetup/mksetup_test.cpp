// mksetup end to end on the host: projects built into setup programs (behind
// a stand-in stub), then listed, verified and extracted with the installer's
// own reader; broken projects reported at their line and column.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "build.h"
#include "glob.h"
#include "commands.h"
#include "package/package.h"
#include "reader.h"

using namespace mksetup;
using builder::Bytes;

namespace {

class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/mksetup-test-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { EXPECT_EQ(system(("rm -rf " + path_).c_str()), 0); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    void Write(const std::string& rel, const std::string& text) const {
        Write(rel, Bytes(text.begin(), text.end()));
    }
    void Write(const std::string& rel, const Bytes& data) const {
        std::string p = path_ + "/" + rel;
        for (size_t i = path_.size() + 1; i < p.size(); ++i)
            if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0777);
        ASSERT_TRUE(builder::WriteFileBytes(p, data));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        DIR* d = opendir(path_.c_str());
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

Bytes ReadBytes(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(builder::ReadFileBytes(path, &b)) << path;
    return b;
}

// Bytes that pack like a program: runs of text between noise.
Bytes Mixed(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 300) % 2 ? (uint8_t)("install notes "[i % 14]) : (uint8_t)(seed >> 24);
    }
    return b;
}

// Build options with a stand-in stub and uninstaller written into dir.
BuildOptions Options(const TempDir& dir, const std::string& project, const std::string& output) {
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

std::string RunReport(int (*fn)(const std::string&, std::ostream&, std::ostream&),
                const std::string& setup, int* rc) {
    std::ostringstream out, err;
    *rc = fn(setup, out, err);
    return out.str() + err.str();
}

// Every file the project's sources hold, compared with what extract wrote.
void ExpectExtracted(const std::string& folder, const std::string& rel, const std::string& source) {
    EXPECT_EQ(ReadBytes(folder + "/" + rel), ReadBytes(source)) << rel;
}

TEST(MksetupExamples, EachExampleBuildsVerifiesListsAndExtracts) {
    for (const char* name : {"minimal", "notes"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string example = std::string(EXAMPLES_DIR) + "/" + name;
        BuildReport report = BuildSetup(Options(dir, example + "/project.toml", dir / "setup.exe"));
        EXPECT_EQ(report.files, std::vector<std::string>{dir / "setup.exe"});

        int rc = -1;
        std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
        EXPECT_EQ(rc, 0) << verify;
        EXPECT_NE(verify.find(" 0 damaged"), std::string::npos) << verify;

        std::ostringstream out, err;
        ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("uninst.exe"), std::string::npos);
        std::ostringstream json;
        ASSERT_EQ(ListPackage(dir / "setup.exe", true, json, err), 0);
        EXPECT_EQ(json.str().rfind("{\"file\":", 0), 0u);

        ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
        if (std::string(name) == "minimal") {
            ExpectExtracted(dir / "out", "0/hello.txt", example + "/hello.txt");
        } else {
            EXPECT_NE(out.str().find("Acme Notes\\Acme Notes.lnk"), std::string::npos) << out.str();
            EXPECT_NE(out.str().find("Fran\xC3\xA7" "ais"), std::string::npos);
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
    BuildOptions o = Options(dir, std::string(EXAMPLES_DIR) + "/minimal/project.toml", "");
    std::string cmd = std::string(MKSETUP_EXE) + " build -q " + o.project + " -o " +
                      (dir / "s.exe") + " --stub " + o.stub + " --jobs 2";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // Without an uninstaller the build says so in one line and still succeeds.
    EXPECT_EQ(system((std::string(MKSETUP_EXE) + " verify " + (dir / "s.exe") + " >/dev/null").c_str()), 0);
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
    EXPECT_EQ(v.previewPage, -1);
    ASSERT_EQ(v.languages.size(), 2u);
    EXPECT_EQ(v.languages[1].pages, (std::vector<uint8_t>{0, 4, 6}));
    EXPECT_TRUE(v.languages[1].pageOptions & 0x20);
    ClosePackage();

    o.previewPage = "ready";
    o.previewLanguage = "fr";
    BuildSetup(o);
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &error)) << error;
    EXPECT_EQ(v.previewPage, 4);
    EXPECT_EQ(v.previewLanguage, 1);
    ClosePackage();
    std::ostringstream out, err;
    ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0);
    EXPECT_NE(out.str().find("preview: page ready of language 1"), std::string::npos) << out.str();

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
    EXPECT_EQ(report.files[1], dir / "setup.D01");
    EXPECT_EQ(report.files.back().substr(report.files.back().size() - 4), ".bin");

    // The patch entry is stored as a patch, far smaller than the file.
    PackageView view;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &view, &why)) << why;
    ClosePackage();
    const EntryView* patch = nullptr;
    for (const EntryView& e : view.languages[1].files)
        if (e.name() == "v2\\base.bin") patch = &e;
    ASSERT_NE(patch, nullptr);
    EXPECT_TRUE(patch->isPatch());
    EXPECT_EQ(patch->baseSlot, 1);
    EXPECT_EQ(view.languages[1].files[patch->baseIndex].name(), "base.bin");
    EXPECT_LT(patch->packedSize, 3000u);

    int rc = -1;
    std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << verify;
    std::ostringstream out, err;
    ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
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
    uint32_t dataStart = gPackage.dataStart;
    ClosePackage();
    const EntryView& b = view.languages[0].files.back();
    ASSERT_EQ(b.name(), "b.bin");

    Bytes setup = ReadBytes(dir / "setup.exe");
    setup[dataStart + b.dataOffset + b.packedSize / 2] ^= 0xFF;
    dir.Write("setup.exe", setup);
    std::ostringstream out, err;
    EXPECT_EQ(VerifyPackage(dir / "setup.exe", out, err), 1);
    EXPECT_NE(err.str().find("'b.bin'"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("'a.bin'"), std::string::npos) << err.str();
    EXPECT_NE(out.str().find("1 damaged"), std::string::npos) << out.str();
}

struct BrokenCase {
    const char* name;
    const char* project;   // "$" stands for the header that makes a valid project
    const char* expected;  // "LINE:COL: message start"
};

const char kHeader[] = "[product]\nname = \"P\"\nfolder = \"C:\\\\P\"\n";

TEST(MksetupErrors, BrokenProjectsAreReportedWhereTheMistakeIs) {
    std::string many = "languages = [";
    for (int i = 0; i < 17; ++i) many += std::string(i ? ", " : "") + "\"en\"";
    many += "]";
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
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("readme.txt", "hello");
        std::string text = c.project;
        if (text[0] == '$') text = kHeader + text.substr(1);
        dir.Write("project.toml", text);
        BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
        try {
            BuildSetup(o);
            ADD_FAILURE() << "built";
        } catch (const ProjectError& e) {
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

TEST(MksetupErrors, AStubTooLargeForTheSignatureWindowLeavesNoOutput) {
    TempDir dir;
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", std::string(kHeader) + "[[files]]\nsource = \"readme.txt\"\n");
    BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
    dir.Write("stub.exe", builder::MakeTestStub(kSignatureWindowEnd));
    try {
        BuildSetup(o);
        ADD_FAILURE() << "built";
    } catch (const ProjectError& e) {
        std::string msg = FormatDiagnostic(e.diagnostics()[0]);
        EXPECT_NE(msg.find(o.stub + ": the stub is 2000000 bytes"), std::string::npos) << msg;
        EXPECT_NE(msg.find("at most 1999994 bytes"), std::string::npos) << msg;
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"project.toml", "readme.txt", "stub.exe",
                                                     "uninst.exe"}));
}

TEST(MksetupGlob, PatternsMatchFilesInSortedOrder) {
    TempDir dir;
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
        for (const GlobMatch& m : ExpandGlob(dir.path(), c.pattern)) got.push_back(m.relative);
        EXPECT_EQ(got, c.relative) << c.pattern;
    }
}

}  // namespace
