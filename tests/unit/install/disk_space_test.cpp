// Disk space arithmetic: cluster rounding, head room, the comparison with
// the free space and its reserved values, and the folder page's MB figures.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "builder/writer.h"
#include "install/disk_space.h"
#include "install/install.h"
#include "package/package.h"
#include "run/run_control.h"

namespace {

const uint64_t kTiB = 1ull << 40;

TEST(DiskSpaceFree, BytesAndClustersToKB) {
    EXPECT_EQ(FreeKBFromBytes(0), 0u);
    EXPECT_EQ(FreeKBFromBytes(1023), 0u);
    EXPECT_EQ(FreeKBFromBytes(10 * 1024 + 1000), 10u);
    EXPECT_EQ(FreeKBFromBytes(3 * kTiB), 3u << 30);
    EXPECT_EQ(FreeKBFromBytes(4 * kTiB), kSpaceHuge);
    EXPECT_EQ(FreeKBFromBytes(5 * kTiB), kSpaceHuge);

    EXPECT_EQ(FreeKBFromClusters(4096, 1000), 4000u);
    EXPECT_EQ(FreeKBFromClusters(512, 3), 1u);  // 1.5 KB, rounded down
    // 64 KiB clusters: 2 TiB free fits, 8 TiB does not wrap around.
    EXPECT_EQ(FreeKBFromClusters(65536, 1u << 25), 1u << 31);
    EXPECT_EQ(FreeKBFromClusters(65536, 1u << 27), kSpaceHuge);

    EXPECT_EQ(ClusterKB(0), 1u);
    EXPECT_EQ(ClusterKB(512), 1u);
    EXPECT_EQ(ClusterKB(4096), 4u);
    EXPECT_EQ(ClusterKB(4097), 5u);
}

TEST(DiskSpaceTally, FilesAreCountedInWholeClusters) {
    SpaceTally t = MakeSpaceTally(4);
    EXPECT_EQ(RoundUpToCluster(0, t.clusterBytes), 0u);
    EXPECT_EQ(RoundUpToCluster(4096, t.clusterBytes), 4096u);
    EXPECT_EQ(RoundUpToCluster(4097, t.clusterBytes), 8192u);

    TallyNew(&t, 1);
    EXPECT_EQ(t.total, 4096u);
    EXPECT_EQ(t.largest, 0u);  // nothing is replaced: no head room

    // An existing 4,000-byte file already takes the cluster a new 4,096-byte
    // file needs; the new one is still written beside it first.
    TallyReplacing(&t, 4096, 4000);
    EXPECT_EQ(t.total, 4096u);
    EXPECT_EQ(t.largest, 4096u);

    // A larger file adds what it grows by; a smaller one adds nothing.
    TallyReplacing(&t, 10000, 4096);
    EXPECT_EQ(t.total, 4096u + 8192u);
    TallyReplacing(&t, 100, 9000);
    EXPECT_EQ(t.total, 4096u + 8192u);
    EXPECT_EQ(t.largest, 12288u);

    // An estimate adds the whole file and counts it as head room.
    SpaceTally e = MakeSpaceTally(4);
    TallyEstimated(&e, 5000);
    TallyEstimated(&e, 20000);
    TallyEstimated(&e, 1);
    EXPECT_EQ(e.total, 8192u + 20480u + 4096u);
    EXPECT_EQ(e.largest, 20480u);
}

TEST(DiskSpaceTally, RequiredMustBeBelowFree) {
    // 12 KB of files plus the largest (8 KB) as head room: 20 KB required.
    SpaceTally t = MakeSpaceTally(4);
    TallyEstimated(&t, 5000);
    TallyEstimated(&t, 1);
    ASSERT_EQ(t.total + t.largest, 20u * 1024);
    struct Case {
        uint32_t freeKB;
        bool tooSmall;
    } cases[] = {
        {0, true},
        {19, true},
        {20, true},  // exactly the required space fails
        {21, false},
        {kSpaceUnknown, false},  // unknown space disables the test
        {kSpaceHuge, false},     // 4 TiB and more never fails
    };
    for (const Case& c : cases) EXPECT_EQ(SpaceTooSmall(t, c.freeKB), c.tooSmall) << c.freeKB;

    // 5 TiB reported by the system passes whatever is required.
    SpaceTally big = MakeSpaceTally(64);
    for (int i = 0; i < 30; ++i) TallyEstimated(&big, 0x7FFFFFFu);
    EXPECT_FALSE(SpaceTooSmall(big, FreeKBFromBytes(5 * kTiB)));
}

TEST(DiskSpaceFigures, MegabytesShownOnTheFolderPage) {
    struct Case {
        uint32_t freeKB, mb;
    } free[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {kSpaceUnknown, 0}, {kSpaceHuge, 0},
    };
    for (const Case& c : free) EXPECT_EQ(FreeSpaceMB(c.freeKB), c.mb) << c.freeKB;

    struct Required {
        uint32_t bytes, mb;
    } required[] = {{0, 0}, {1, 1}, {1048576, 1}, {1048577, 2}};
    for (const Required& c : required) EXPECT_EQ(RequiredSpaceMB(c.bytes), c.mb) << c.bytes;
}

// The required figure sums every entry of the current language, including
// entries that install nothing, each rounded to the cluster size.
TEST(DiskSpaceFigures, RequiredSumCoversEveryEntry) {
    builder::PackageSpec desc;
    builder::LanguageSpec lang;
    lang.pages = {0};
    auto file = [](const char* name, uint32_t size, uint32_t flags) {
        builder::FileSpec f;
        f.name = name;
        f.flags = flags;
        if (flags & entry::kStaysBesideSetup)
            f.sizeOverride = size;
        else
            f.contents = builder::Bytes(size, 'x');
        return f;
    };
    lang.files = {file("one.bin", 1, kSystemXP), file("page.bin", 4096, kSystemXP),
                  file("more.bin", 5000, 0),  // for no system at all
                  file("beside.txt", 100, entry::kStaysBesideSetup)};
    desc.languages.push_back(lang);
    builder::WriteResult written;
    ASSERT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &written), builder::kWriteOk)
        << written.message;

    char dir[] = "/tmp/setupkit-space-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string setup = std::string(dir) + "/setup.exe";
    ASSERT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
    ResetPackageState();
    ResetRunControl();
    CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
    ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
    ASSERT_EQ(gPackage.fileCount, 4u);

    EXPECT_EQ(PackageSpaceBytes(4096), 4096u + 4096u + 8192u + 4096u);
    EXPECT_EQ(PackageSpaceBytes(1024), 1024u + 4096u + 5120u + 1024u);

    ResetPackageState();
    unlink(setup.c_str());
    rmdir(dir);
}

}  // namespace
