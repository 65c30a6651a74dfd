// Solid blocks in mksetup: which files go into blocks, the same bytes for
// any --jobs, list showing each file's block, verify and extract decoding
// each block once, and a damaged block named by its entries.
#include <gtest/gtest.h>

#include <sstream>

#include "build.h"
#include "commands.h"
#include "package/package.h"
#include "reader.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

// Five files of 20000 bytes fill blocks of 64 KiB three and two; a larger
// file, a patch and its base, an external file and a file with its own
// method keep items of their own, in both languages.
void WriteSolidProject(const TempDir& dir) {
    for (char c = 'a'; c <= 'e'; ++c) dir.Write(std::string("s/") + c + ".txt", Mixed(20000, (uint32_t)c));
    Bytes base = Mixed(30000, 1), patched = base;
    patched.insert(patched.begin() + 1000, 300, 'p');
    dir.Write("base.bin", base);
    dir.Write("v2/base.bin", patched);
    dir.Write("big.bin", Mixed(70000, 2));
    dir.Write("ext.bin", Mixed(9000, 3));
    dir.Write("own.bin", Mixed(9000, 4));
    dir.Write("tail.txt", Mixed(5000, 5));
    dir.Write("project.toml", R"(
[product]
name = "Solid"
folder = "C:\\Solid"
languages = ["en", "fr"]
[package]
compression = "lzma"
solid = true
solid_block_size = "64k"
[[files]]
source = "s/*.txt"
[[files]]
source = "big.bin"
[[files]]
source = "base.bin"
[[files]]
source = "v2/base.bin"
name = "v2/base.bin"
patch_base = "base.bin"
[[files]]
source = "ext.bin"
external = true
[[files]]
source = "own.bin"
compression = "zlib"
[[files]]
source = "tail.txt"
)");
}

TEST(MksetupSolid, FilesInARowShareBlocksAndComeBackByteForByte) {
    TempDir dir;
    WriteSolidProject(dir);
    BuildOptions o = Options(dir, dir / "project.toml", dir / "one.exe");
    o.jobs = 1;
    BuildSetup(o);
    o.jobs = 3;
    o.output = dir / "setup.exe";
    BuildSetup(o);
    EXPECT_EQ(ReadBytes(dir / "one.exe"), ReadBytes(dir / "setup.exe"));

    PackageView view;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &view, &why)) << why;
    ClosePackage();
    ASSERT_EQ(view.languages.size(), 2u);
    for (const LanguageView& l : view.languages) {
        EXPECT_EQ(l.solidBlocks, 2u);
        std::map<std::string, int64_t> blocks;
        for (const EntryView& e : l.files) blocks[e.name()] = e.solidBlock;
        EXPECT_EQ(blocks, (std::map<std::string, int64_t>{{"uninst.exe", -1}, {"a.txt", 0}, {"b.txt", 0},
                                                          {"c.txt", 0}, {"d.txt", 1}, {"e.txt", 1},
                                                          {"big.bin", -1}, {"base.bin", -1},
                                                          {"v2\\base.bin", -1}, {"ext.bin", -1},
                                                          {"own.bin", -1}, {"tail.txt", -1}}));
    }
    int rc = -1;
    std::string list = RunReport([](const std::string& s, std::ostream& out, std::ostream& err) {
        return ListPackage(s, false, out, err);
    }, dir / "setup.exe", &rc);
    EXPECT_NE(list.find("solid blocks: 2"), std::string::npos) << list;
    EXPECT_NE(list.find("solid block 1 at 20000"), std::string::npos) << list;

    std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << verify;
    std::ostringstream out, err;
    ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
    for (const char* slot : {"out/en", "out/fr"}) {
        for (char c = 'a'; c <= 'e'; ++c)
            ExpectExtracted(dir / slot, std::string(1, c) + ".txt", dir / (std::string("s/") + c + ".txt"));
        ExpectExtracted(dir / slot, "v2/base.bin", dir / "v2/base.bin");
        ExpectExtracted(dir / slot, "tail.txt", dir / "tail.txt");
    }
}

// A byte of the second block's item changed near its end: its entries are
// reported by name (the one the damage reaches, at least), the first
// block's entries still extract.
TEST(MksetupSolid, ADamagedBlockNamesItsEntriesAndSparesTheOthers) {
    TempDir dir;
    WriteSolidProject(dir);
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    PackageView view;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &view, &why)) << why;
    uint32_t dataStart = gPackage.dataStart;
    ClosePackage();
    const EntryView* e = nullptr;
    for (const EntryView& f : view.languages[0].files)
        if (f.name() == "e.txt") e = &f;
    ASSERT_NE(e, nullptr);
    Bytes setup = ReadBytes(dir / "setup.exe");
    setup[dataStart + e->dataOffset + e->packedSize - 20] ^= 0x55;
    dir.Write("setup.exe", setup);

    std::ostringstream vout, verr;
    EXPECT_EQ(VerifyPackage(dir / "setup.exe", vout, verr), 1);
    EXPECT_NE(verr.str().find("'e.txt'"), std::string::npos) << verr.str();
    EXPECT_EQ(verr.str().find("'a.txt'"), std::string::npos) << verr.str();
    std::ostringstream xout, xerr;
    EXPECT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", xout, xerr), 1);
    ExpectExtracted(dir / "out/en", "a.txt", dir / "s/a.txt");
    ExpectExtracted(dir / "out/en", "c.txt", dir / "s/c.txt");
}

}  // namespace

namespace {

// A zlib item larger than one piece is packed in pieces joined into one
// stream: the same bytes for any --jobs, and it decodes as one stream.
TEST(MksetupSolid, ALargeZlibItemIsTheSameForAnyJobsAndDecodes) {
    TempDir dir;
    dir.Write("large.bin", Mixed((7u << 19) + 123, 9));  // three and a half pieces
    dir.Write("project.toml", std::string(kHeader) + "[[files]]\nsource = \"large.bin\"\n");
    BuildOptions o = Options(dir, dir / "project.toml", dir / "one.exe");
    o.jobs = 1;
    BuildSetup(o);
    o.jobs = 4;
    o.output = dir / "setup.exe";
    BuildSetup(o);
    EXPECT_EQ(ReadBytes(dir / "one.exe"), ReadBytes(dir / "setup.exe"));
    int rc = -1;
    std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << verify;
}

}  // namespace
