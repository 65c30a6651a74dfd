// Packed items decoded back: patch entries, external data and volumes
// extracted byte for byte, a damaged item reported by name, and the
// uninstaller entry's whole file verified and extracted.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <sstream>

#include "build.h"
#include "commands.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "decode.h"
#include "package/format.h"
#include "package/package.h"
#include "reader.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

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
    for (const char* language : {"en", "fr"}) {
        std::string o = dir / "out" + "/" + language;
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

// compression = "lzma" for the package, zlib for one file: each entry carries
// its method byte, LZMA entries and an LZMA-packed patch come back byte for
// byte, and an LZMA item asking for a dictionary over the bound is reported
// by name while the other entries are extracted.
TEST(MksetupExtract, LzmaItemsComeBackAndADamagedOneIsNamed) {
    TempDir dir;
    Bytes base = Mixed(70000, 11), patched = base;
    patched.insert(patched.begin() + 20000, 500, 'y');
    dir.Write("a.bin", base);
    dir.Write("b.bin", Mixed(30000, 12));
    dir.Write("v2/a.bin", patched);
    dir.Write("project.toml", R"(
[product]
name = "L"
folder = "C:\\L"
[package]
compression = "lzma"
[[files]]
source = "a.bin"
[[files]]
source = "b.bin"
compression = "zlib"
[[files]]
source = "v2/a.bin"
name = "v2/a.bin"
patch_base = "a.bin"
)");
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    PackageView view;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &view, &why)) << why;
    uint32_t dataStart = gPackage.dataStart;
    ClosePackage();
    Bytes setup = ReadBytes(dir / "setup.exe");
    const EntryView* a = nullptr;
    for (const EntryView& e : view.languages[0].files) {
        if (e.name() == "a.bin") a = &e;
        if (e.name() == "a.bin" || e.name() == "b.bin")
            EXPECT_EQ(setup[dataStart + e.dataOffset], e.name() == "a.bin" ? kMethodLzma : kMethodZlib);
    }
    ASSERT_NE(a, nullptr);

    int rc = -1;
    std::string verify = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << verify;
    std::ostringstream out, err;
    ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
    EXPECT_EQ(ReadBytes(dir / "out/en/a.bin"), base);
    EXPECT_EQ(ReadBytes(dir / "out/en/v2/a.bin"), patched);
    ExpectExtracted(dir / "out/en", "b.bin", dir / "b.bin");

    for (int i = 0; i < 4; ++i) setup[dataStart + a->dataOffset + 2 + i] = 0xFF;
    dir.Write("setup.exe", setup);
    std::ostringstream vout, verr;
    EXPECT_EQ(VerifyPackage(dir / "setup.exe", vout, verr), 1);
    EXPECT_NE(verr.str().find("'a.bin'"), std::string::npos) << verr.str();
    EXPECT_EQ(verr.str().find("'b.bin'"), std::string::npos) << verr.str();
    std::ostringstream xout, xerr;
    EXPECT_EQ(ExtractPackage(dir / "setup.exe", dir / "damaged", xout, xerr), 1);
    EXPECT_NE(xerr.str().find("'a.bin'"), std::string::npos) << xerr.str();
    ExpectExtracted(dir / "damaged/en", "b.bin", dir / "b.bin");
}

// The uninstaller entry's size and checksum are those of the installed file:
// extract writes the program followed by the entry's record stream, verify
// checks both, and a package whose entry carries 0 and 0 still passes.
TEST(MksetupUninstall, VerifyAndExtractTheWholeUninstallerFile) {
    TempDir dir;
    PackageView v = BuildAndOpen(dir, "");
    Bytes program(gPackage.uninstaller.data, gPackage.uninstaller.data + gPackage.uninstaller.size);
    ClosePackage();
    EntryView u = v.languages[1].files[0];
    Bytes stream;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &why));
    ASSERT_TRUE(DecodeUninstallerData(v, u, &stream, &why)) << why;
    ClosePackage();
    Bytes whole = program;
    whole.insert(whole.end(), stream.begin(), stream.end());
    EXPECT_EQ(u.size, whole.size());
    EXPECT_EQ(u.checksum, ChecksumUpdate(0, whole.data(), whole.size()));
    // The stream: the texts record, then the end record the log replaces.
    ASSERT_GE(stream.size(), 16u);
    EXPECT_EQ(LoadU16(stream.data()), kUninstallTexts);
    EXPECT_EQ(Bytes(stream.end() - 8, stream.end()), Bytes({0x7F, 0x7F, 0, 0, 0, 0, 0, 0}));

    int rc = -1;
    std::string report = RunReport(VerifyPackage, dir / "setup.exe", &rc);
    EXPECT_EQ(rc, 0) << report;
    std::ostringstream out, err;
    ASSERT_EQ(ExtractPackage(dir / "setup.exe", dir / "out", out, err), 0) << err.str();
    EXPECT_EQ(ReadBytes(dir / "out/fr/uninst.exe"), whole);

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
    auto at = std::search(setup.begin(), setup.end(), program.begin(), program.end());
    ASSERT_NE(at, setup.end());
    Bytes damaged = setup;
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
    ASSERT_EQ(ExtractPackage(dir / "zero.exe", dir / "zero", out, err), 0) << err.str();
    EXPECT_EQ(ReadBytes(dir / "zero/0/uninst.exe"), whole);
}

}  // namespace
