// A patch entry applied through the Windows file functions: the base file
// rebuilt into the temporary file becomes the new file, with the entry's
// times, and the output file beside it is gone afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/patch_encoder.h"
#include "builder/writer.h"
#include "install/install.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "support/test_support.h"

namespace {

using builder::Bytes;

// A linear congruential generator. Each byte is bits 16 to 23 of the state, so a seed always
// yields the same bytes.
Bytes Random(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

TEST(PatchWin32, ReplacesTheBaseWithTheRebuiltFile) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    Bytes base = Random(100000, 1);
    // target drops base's first 5000 bytes and gets 3000 new bytes at offset 50000, giving 98000
    // bytes. The patch must therefore cover both a removal and an insertion.
    Bytes target(base.begin() + 5000, base.end());
    Bytes inserted = Random(3000, 2);
    target.insert(target.begin() + 50000, inserted.begin(), inserted.end());

    builder::PackageSpec desc;
    builder::LanguageSpec l;
    builder::FileSpec b, p;
    b.name = "base.dll";
    b.contents = base;
    p.name = "app.dll";
    p.contents = target;
    p.patchBase = base;
    p.method = kMethodBzip2;
    p.flags = entry::kSetTimes;
    const uint64_t kWrite = 126000000000000000ull;  // a FILETIME in 2000
    p.times = {kWrite, kWrite, kWrite};
    l.files = {b, p};
    desc.languages.push_back(l);
    builder::WriteResult written;
    ASSERT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &written), builder::kWriteOk);
    std::string setup = dir.Path("setup.exe");
    ASSERT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);

    // All global state is reset before the load, and gUi is saved first because ClearUserHooks
    // changes it. It is restored at the end.
    ResetPackageState();
    ResetRunControl();
    ResetStreamState();
    ResetInstallRunState();
    UiHooks savedUi = gUi;
    ClearUserHooks();
    CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
    ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
    std::string temp = dir.Path("app.$$A");
    // The temporary file starts out holding the base contents that ApplyPatch rebuilds from.
    ASSERT_TRUE(builder::WriteFileBytes(temp, base));
    CopyBounded(gDestination, kDestinationSize, dir.Path("app.dll").c_str());
    CopyBounded(gStream.volumeName, kPathSize, setup.c_str());
    // Opens setup.exe as volume 0, positioned at the data start, so the entry's data is read from
    // there.
    gStream.current = FileOpenRead(setup.c_str());
    gStream.volumeIndex = 0;
    ASSERT_TRUE(FileSeek(gStream.current, gPackage.dataStart));

    uint32_t size = 0;
    // Entry 1 of slot 0 is p, the second file after b.
    uint8_t* e = SlotFileEntryAt(0, 1, &size);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ApplyPatch(e, size, temp.c_str(), 0, 100), 1) << gRun.runError;
    EXPECT_EQ(gRun.runError, 0);

    Bytes got;
    EXPECT_TRUE(builder::ReadFileBytes(temp, &got));
    EXPECT_TRUE(got == target);
    EXPECT_FALSE(testsupport::FileExists(dir.Path("app.$AA")));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(temp.c_str(), GetFileExInfoStandard, &data));
    // The two 32-bit halves are joined into the 64-bit FILETIME value to compare with kWrite.
    EXPECT_EQ(((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                  data.ftLastWriteTime.dwLowDateTime,
              kWrite);

    // Closes the stream and restores the hooks so that later tests start clean.
    FileClose(gStream.current);
    ResetStreamState();
    ResetPackageState();
    gUi = savedUi;
}

}  // namespace
