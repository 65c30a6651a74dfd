// Solid blocks in a real install run under Wine: the block is decoded once
// and each entry written from it; entries the run passes over are skipped;
// a damaged block or record stops the run at the entry it touches with
// nothing half-written; a cancel inside the block's decoding leaves no
// temporary file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/bytes.h"
#include "install/install.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"
#include "support/test_support.h"

using builder::Bytes;
using namespace testsupport;

namespace {

bool gCancel;
bool Cancelled() { return gCancel; }
int Refuse(const char*, unsigned) { return kIdNo; }

Bytes Mixed(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 700) % 2 ? (uint8_t)("solid..."[i % 8]) : (uint8_t)(seed >> 24);
    }
    return b;
}

builder::FileSpec File(const std::string& name, const Bytes& contents, uint32_t flags = 0) {
    builder::FileSpec f;
    f.name = name;
    f.contents = contents;
    f.flags = flags | entry::kSystemMaskBits;
    return f;
}

// before.txt with its own item, then a zlib block of the files given, then
// after.txt with its own item; the data area split into small volumes.
builder::PackageSpec BlockPackage(std::vector<builder::FileSpec> block) {
    builder::PackageSpec desc;
    desc.maxVolumeSize = 16384;
    builder::LanguageSpec lang;
    lang.displayName = "Product";
    std::vector<std::string> g7(33);
    g7[0] = "Setup";
    lang.groups[7] = g7;
    lang.files.push_back(File("before.txt", Mixed(3000, 1)));
    size_t count = block.size();
    for (builder::FileSpec& f : block) lang.files.push_back(std::move(f));
    lang.files.push_back(File("after.txt", Mixed(2000, 2)));
    lang.solidBlocks.push_back({1, count, kMethodZlib, std::nullopt});
    desc.languages.push_back(lang);
    return desc;
}

class SolidInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        gRun.quiet = true;
        gUi.showMessage = Refuse;
        gUi.cancelRequested = Cancelled;
        gCancel = false;
    }
    void TearDown() override {
        AbortInstall();
        ResetInstallRunState();
        ResetPackageState();
        ClearUserHooks();
    }
    void Load(const builder::PackageSpec& desc) {
        AbortInstall();
        ResetInstallRunState();
        Bytes stub;
        ASSERT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(desc, stub, &written), builder::kWriteOk) << written.message;
        ASSERT_FALSE(written.volumes.empty());
        CreateDirectoryA(dir_.Path("src").c_str(), nullptr);
        std::string setup = dir_.Path("src\\setup.exe");
        ASSERT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
        CopyBounded(gRun.installFolder, kPathSize, dir_.Path("App").c_str());
    }
    int RunAll() {
        if (!PrepareInstall()) return -1;
        int steps = 0;
        while (InstallStep()) ++steps;
        return steps;
    }
    std::string Contents(const std::string& name) {
        std::string s;
        ReadFileBytes(dir_.Path("App\\" + name), &s);
        return s;
    }
    // The names under App, temporaries included.
    std::vector<std::string> Left() {
        std::vector<std::string> names;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(dir_.Path("App\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (fd.cFileName[0] != '.') names.push_back(fd.cFileName);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
        return names;
    }
    void Clear() {
        for (const std::string& n : Left()) DeleteFileA(dir_.Path("App\\" + n).c_str());
    }
    TempDir dir_;
};

std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Entry 2 is for another system, entry 3 is kept by "only if missing": the
// run passes over both; the others come out of the block byte for byte.
TEST_F(SolidInstall, EntriesComeFromTheirBlockAndSkippedOnesAreLeftAlone) {
    std::vector<builder::FileSpec> block = {
        File("a.bin", Mixed(40000, 3)), File("other.bin", Mixed(20000, 4)),
        File("kept.txt", Mixed(10000, 5), entry::kOnlyIfMissing), File("b.bin", Mixed(60000, 6))};
    block[1].flags = (block[1].flags & ~entry::kSystemMaskBits) | 0x2000;
    Load(BlockPackage(block));
    gRun.systemMask = kSystemXP;
    CreateDirectoryA(dir_.Path("App").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(dir_.Path("App\\kept.txt"), std::string("mine")));
    EXPECT_EQ(RunAll(), 6);
    EXPECT_EQ(gRun.runError, 0) << gRun.runErrorArg;
    EXPECT_EQ(Contents("a.bin"), S(block[0].contents));
    EXPECT_EQ(Contents("b.bin"), S(block[3].contents));
    EXPECT_EQ(Contents("kept.txt"), "mine");
    EXPECT_EQ(Contents("after.txt"), S(Mixed(2000, 2)));
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.bin", "after.txt", "b.bin", "before.txt", "kept.txt"}));
}

// A checksum that fails inside the block, and a record whose second entry
// overlaps the first: the run ends with damaged data naming that entry; the
// entry before it is in place, nothing else is written, no temporary stays.
TEST_F(SolidInstall, ADamagedEntryStopsTheRunNamingIt) {
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<builder::FileSpec> block = {File("a.bin", Mixed(40000, 3)), File("b.bin", Mixed(30000, 4)),
                                                File("c.bin", Mixed(20000, 5))};
        if (variant == 0) block[1].checksumOverride = 0x12345678;
        builder::PackageSpec desc = BlockPackage(block);
        if (variant == 1) {
            builder::WriteResult w;
            ASSERT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &w), builder::kWriteOk);
            Bytes record = w.solidRecords[0];
            builder::SetU32(record, 20 + 12 + 8, 39999);  // b.bin starts inside a.bin
            desc.languages[0].solidRecord = record;
        }
        Load(desc);
        EXPECT_EQ(RunAll(), 2) << variant;
        EXPECT_EQ(gRun.runError, kErrInvalidData) << variant;
        EXPECT_STREQ(gRun.runErrorArg, "b.bin") << variant;
        EXPECT_EQ(Contents("a.bin"), S(block[0].contents)) << variant;
        EXPECT_EQ(Left(), (std::vector<std::string>{"a.bin", "before.txt"})) << variant;
        Clear();
    }
}

// A cancel while the block is being decoded: the run ends without an error,
// the file before the block stays, no temporary is left.
TEST_F(SolidInstall, CancelWhileTheBlockDecodesLeavesNoTemporary) {
    Load(BlockPackage({File("large1.bin", Mixed(2 << 20, 7)), File("large2.bin", Mixed(1 << 20, 8))}));
    static int reads;
    reads = 0;
    gUi.pumpMessages = [] {
        if (++reads == 5) {  // reads of up to 64 KiB: inside the block's item
            gCancel = true;
            AbortInstall();
        }
    };
    ASSERT_EQ(PrepareInstall(), 1);
    EXPECT_EQ(InstallStep(), 1);
    EXPECT_EQ(InstallStep(), 0);
    EXPECT_EQ(gRun.runError, 0) << gRun.runErrorArg;
    EXPECT_EQ(Left(), (std::vector<std::string>{"before.txt"}));
}

}  // namespace
