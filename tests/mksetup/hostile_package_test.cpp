// mksetup list, verify and extract on packages made to hurt: entry names
// that try to leave the output folder or name Windows devices, symbolic
// links planted in the output folder, and small packed data that declares
// or inflates to far more than it should.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "builder/records.h"
#include "commands.h"
#include "decode.h"
#include "package/format.h"
#include "reader.h"

using namespace mksetup;
using builder::Bytes;

namespace {

struct Sandbox {
    std::string path;
    Sandbox() {
        char name[] = "/tmp/mksetup-hostile-XXXXXX";
        path = mkdtemp(name);
    }
    ~Sandbox() { EXPECT_EQ(system(("rm -rf " + path).c_str()), 0); }
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

// Every file, folder and link below root, as relative paths (folders end
// in '/').
void Walk(const std::string& root, const std::string& rel, std::set<std::string>* out) {
    DIR* d = opendir((root + "/" + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        lstat((root + "/" + p).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            out->insert(p + "/");
            Walk(root, p, out);
        } else {
            out->insert(p);
        }
    }
    closedir(d);
}
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> s;
    Walk(root, "", &s);
    return s;
}

builder::FileSpec File(const std::string& name, const std::string& text) {
    builder::FileSpec f;
    f.name = name;
    f.contents.assign(text.begin(), text.end());
    return f;
}

Bytes Write(const builder::PackageSpec& package) {
    builder::WriteResult w;
    EXPECT_EQ(builder::WritePackage(package, builder::MakeTestStub(), &w), builder::kWriteOk) << w.message;
    return w.setup;
}

// A package with two harmless entries around the given ones.
Bytes PackageWith(std::vector<builder::FileSpec> files) {
    builder::PackageSpec package;
    package.languages.resize(1);
    files.insert(files.begin(), File("keep.txt", "kept"));
    files.push_back(File("docs/readme.txt", "read me"));
    package.languages[0].files = files;
    return Write(package);
}

std::string Text(const std::string& path) {
    Bytes b;
    if (!builder::ReadFileBytes(path, &b)) return "<missing>";
    return std::string(b.begin(), b.end());
}

// Each hostile name is refused by name and nothing lands outside the
// output folder (the sandbox holds the package and box/, box/ holds only
// out/) nor anywhere inside it; the harmless entries still come out and
// the exit code is 2.
TEST(MksetupHostile, EntryNamesThatLeaveTheOutputFolderAreRefused) {
    Sandbox sb;
    struct Row {
        const char* what;
        std::string name;
    };
    const std::vector<Row> rows = {
        {"absolute, slash", sb / "escaped.txt"},
        {"absolute, backslash", "\\escaped.txt"},
        {"network path", "\\\\server\\share\\escaped.txt"},
        {"drive letter and root", "C:\\escaped.txt"},
        {"drive letter, relative", "c:escaped.txt"},
        {"parent, backslash", "..\\..\\escaped.txt"},
        {"parent, slash", "../../escaped.txt"},
        {"parent inside a folder", "docs\\..\\..\\..\\escaped.txt"},
        {"dots that Windows reads as a parent", "... \\escaped.txt"},
        {"data stream", "keep.txt:hidden"},
        {"device", "CON"},
        {"device with extension", "nul.txt"},
        {"device in any case", "docs\\Com1.log"},
        {"device with space before extension", "lpt9 .dat"},
        {"device as a folder", "aux\\escaped.txt"},
        {"control character", "esc\x01aped.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string setup = sb / "setup.exe";
        ASSERT_TRUE(builder::WriteFileBytes(setup, PackageWith({File(row.name, "HOSTILE")})));
        std::string box = sb / "box";
        mkdir(box.c_str(), 0777);
        std::ostringstream out, err;
        int rc = ExtractPackage(setup, box + "/out", out, err);
        EXPECT_EQ(rc, 2) << err.str();
        EXPECT_NE(err.str().find("'" + row.name + "': refused: the name"), std::string::npos)
            << err.str();
        EXPECT_EQ(Tree(sb.path), (std::set<std::string>{"box/", "box/out/", "box/out/0/",
                                                         "box/out/0/docs/",
                                                         "box/out/0/docs/readme.txt",
                                                         "box/out/0/keep.txt", "setup.exe"}));
        EXPECT_EQ(Text(box + "/out/0/keep.txt"), "kept");
        EXPECT_EQ(Text(box + "/out/0/docs/readme.txt"), "read me");
        ASSERT_EQ(system(("rm -rf " + box).c_str()), 0);

        // A folder entry of that name is refused the same way.
        builder::FileSpec folder = File(row.name, "");
        folder.flags = entry::kFolderEntry;
        ASSERT_TRUE(builder::WriteFileBytes(setup, PackageWith({folder})));
        std::ostringstream out2, err2;
        EXPECT_EQ(ExtractPackage(setup, box + "/out", out2, err2), 2) << err2.str();
        EXPECT_NE(err2.str().find("'" + row.name + "': refused"), std::string::npos) << err2.str();
        EXPECT_EQ(Tree(box + "/out"), (std::set<std::string>{"0/", "0/docs/", "0/docs/readme.txt",
                                                             "0/keep.txt"}));
        ASSERT_EQ(system(("rm -rf " + box).c_str()), 0);
    }

    // A NUL ends a stored name: patched into the bytes, it leaves the
    // harmless front of the name and shifts the rest into the next string,
    // which is never a path.
    Bytes setup = PackageWith({File("nul~../../escaped.txt", "HOSTILE")});
    auto at = std::search(setup.begin(), setup.end(), (const uint8_t*)"nul~", (const uint8_t*)"nul~" + 4);
    ASSERT_NE(at, setup.end());
    at[3] = 0;
    ASSERT_TRUE(builder::WriteFileBytes(sb / "setup.exe", setup));
    std::ostringstream out, err;
    int rc = ExtractPackage(sb / "setup.exe", sb / "box/out", out, err);
    // "nul" is a device name: refused, not extracted.
    EXPECT_EQ(rc, 2) << err.str();
    EXPECT_NE(err.str().find("'nul': refused"), std::string::npos) << err.str();
    EXPECT_EQ(Tree(sb.path), (std::set<std::string>{"box/", "box/out/", "box/out/0/",
                                                     "box/out/0/docs/", "box/out/0/docs/readme.txt",
                                                     "box/out/0/keep.txt", "setup.exe"}));
}

// Symbolic links already in the output folder are never written through: a
// link where a file goes is replaced by the file, a link where a folder
// goes refuses what lies below it; their targets stay as they were.
TEST(MksetupHostile, LinksInTheOutputFolderAreNotFollowed) {
    Sandbox sb;
    ASSERT_TRUE(builder::WriteFileBytes(sb / "setup.exe", PackageWith({})));
    ASSERT_TRUE(builder::WriteFileBytes(sb / "victim.txt", Bytes{'o', 'l', 'd'}));
    mkdir((sb / "victims").c_str(), 0777);
    mkdir((sb / "out").c_str(), 0777);
    mkdir((sb / "out/0").c_str(), 0777);
    ASSERT_EQ(symlink((sb / "victim.txt").c_str(), (sb / "out/0/keep.txt").c_str()), 0);
    ASSERT_EQ(symlink((sb / "victims").c_str(), (sb / "out/0/docs").c_str()), 0);
    std::ostringstream out, err;
    EXPECT_EQ(ExtractPackage(sb / "setup.exe", sb / "out", out, err), 2) << err.str();
    EXPECT_NE(err.str().find("'docs/readme.txt': refused: the output folder holds a symbolic link 'docs'"),
              std::string::npos) << err.str();
    EXPECT_EQ(Text(sb / "victim.txt"), "old");
    EXPECT_EQ(Tree(sb / "victims"), std::set<std::string>{});
    struct stat st;
    ASSERT_EQ(lstat((sb / "out/0/keep.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Text(sb / "out/0/keep.txt"), "kept");
}

// Runs `mksetup <args>` in a child whose memory is held to a bound well
// below what the hostile packages below could make a careless reader take
// (address space; under the address sanitizer, which reserves its shadow
// up front, its own size and resident-memory limits instead). Returns the
// exit status, or -signal; the output goes to *log.
int RunBounded(const std::vector<std::string>& args, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS",
               "max_allocation_size_mb=300:allocator_may_return_null=1:hard_rss_limit_mb=700", 1);
#else
        struct rlimit limit = {768u << 20, 768u << 20};
        setrlimit(RLIMIT_AS, &limit);
#endif
        std::vector<char*> argv = {(char*)MKSETUP_EXE};
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(MKSETUP_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// 64 MiB of zeros packed: a few dozen kilobytes.
const Bytes& ZerosPacked() {
    static Bytes packed = builder::PackItem(Bytes(64u << 20, 0), kMethodZlib);
    return packed;
}

// Entries whose packed data inflates far past the size they declare stop
// at that size and are reported by name; the other entries are intact.
// The uninstaller data list reads into memory is held to its own bound.
TEST(MksetupHostile, DecompressionBombsStopAtTheDeclaredSize) {
    Sandbox sb;
    builder::PackageSpec package;
    package.uninstaller = Bytes(100, 0xCC);
    package.languages.resize(1);
    builder::FileSpec bomb = File("bomb.bin", "");
    bomb.contents.assign(64u << 20, 0);
    bomb.packed = ZerosPacked();
    bomb.sizeOverride = 1000;
    builder::FileSpec uninst = File("uninst.exe", "");
    uninst.state = entry::kStateUninstaller;
    uninst.packed = ZerosPacked();
    uninst.sizeOverride = 0;
    uninst.checksumOverride = 0;
    package.languages[0].files = {File("keep.txt", "kept"), bomb, uninst};
    ASSERT_TRUE(builder::WriteFileBytes(sb / "setup.exe", Write(package)));

    std::ostringstream out, err;
    EXPECT_EQ(ExtractPackage(sb / "setup.exe", sb / "out", out, err), 1);
    EXPECT_NE(err.str().find("'bomb.bin': the packed data decodes to more than the 1000 bytes"),
              std::string::npos) << err.str();
    struct stat st;
    ASSERT_EQ(stat((sb / "out/0/bomb.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1000);
    EXPECT_EQ(Text(sb / "out/0/keep.txt"), "kept");

    EXPECT_EQ(RunBounded({"verify", sb / "setup.exe"}, sb / "verify.log"), 1);
    EXPECT_NE(Text(sb / "verify.log").find("'bomb.bin': the packed data decodes to more than"),
              std::string::npos) << Text(sb / "verify.log");
    EXPECT_EQ(RunBounded({"list", sb / "setup.exe"}, sb / "list.log"), 0);
    EXPECT_NE(Text(sb / "list.log").find("texts cannot be read: the packed data decodes to more than the " +
                                         std::to_string(kMaxUninstallerData)),
              std::string::npos) << Text(sb / "list.log");
}

// Records whose declared unpacked sizes add up to gigabytes, from a package
// of a few hundred kilobytes, are refused before any is loaded; so is a
// zlib record claiming more than its packed bytes could ever give.
TEST(MksetupHostile, RecordsDeclaringHugeSizesAreRefusedBeforeLoading) {
    Sandbox sb;
    // Every per-language list record of 16 languages carries 64 MiB.
    Bytes big;
    builder::PutU32(big, 64u << 20);
    builder::PutBytes(big, ZerosPacked());
    Bytes records;
    builder::AppendRecord(records, kConfigRecord, builder::EncodeConfigRecord(builder::ConfigSpec()));
    for (int l = 0; l < kMaxLanguages; ++l) {
        builder::AppendRecord(records, kLanguageRecord,
                              builder::EncodeLanguageRecord(builder::LanguageSpec()));
        Bytes list;
        builder::PutU32(list, 0);
        builder::AppendRecord(records, kFileListRecord, list);
        for (uint16_t type : {kIniListRecord, kRegistryListRecord, kTextEditListRecord,
                              kUninstallerBlockRecord})
            builder::AppendRawRecord(records, type, kRecordCompressed, (uint32_t)big.size(), big);
    }
    ASSERT_TRUE(builder::WriteFileBytes(sb / "records.exe",
                                        builder::AssembleContainer(builder::MakeTestStub(), records, {})));
    // A zlib record of a few bytes that claims 60 MiB.
    Bytes small, liar;
    builder::PutU32(liar, 60u << 20);
    builder::PutBytes(liar, builder::PackItem(Bytes(100, 0), kMethodZlib));
    builder::AppendRecord(small, kConfigRecord, builder::EncodeConfigRecord(builder::ConfigSpec()));
    builder::AppendRawRecord(small, kUninstallerRecord, kRecordCompressed, (uint32_t)liar.size(), liar);
    ASSERT_TRUE(builder::WriteFileBytes(sb / "liar.exe",
                                        builder::AssembleContainer(builder::MakeTestStub(), small, {})));

    struct Row {
        const char* file;
        const char* message;
    } rows[] = {
        {"records.exe", "more than the 134217728 allowed"},
        {"liar.exe", "declares 62914560 unpacked bytes, more than its"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        PackageView v;
        std::string why;
        EXPECT_FALSE(OpenPackage(sb / row.file, &v, &why));
        EXPECT_NE(why.find(row.message), std::string::npos) << why;
        for (const char* command : {"list", "verify", "extract"}) {
            std::vector<std::string> args = {command, sb / row.file};
            if (std::string(command) == "extract") args.insert(args.end(), {"-o", sb / "out"});
            EXPECT_EQ(RunBounded(args, sb / "run.log"), 1) << command;
            EXPECT_NE(Text(sb / "run.log").find(row.message), std::string::npos)
                << command << ": " << Text(sb / "run.log");
        }
    }
}

}  // namespace
