// The data stream over real volume files through the Windows file functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/records.h"
#include "common/checksum.h"
#include "package/format.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

namespace {

using builder::Bytes;

// Byte at logical position i, wrapping at 256 (i = 100 gives 703, stored as 191), so a read from a
// wrong offset or volume fails the comparison.
uint8_t DataByte(uint32_t i) { return (uint8_t)(i * 7 + 3); }

// Offset in setup.exe where volume 0's 32-bit size field starts, after 10 filler bytes.
const uint32_t kOrigin = 10;

// Volume 0 (setup.exe) holds logical bytes 0..99 after 10 bytes and its
// size, volume 1 (setup.D01) 100..149, volume 2 (setup.D02) 150..179.
class StreamWin32Test : public ::testing::Test {
protected:
    // Each volume begins with its 32-bit data size; setup.exe also has 8 filler bytes after its
    // data, so reads must stop at the declared 100 bytes rather than at the end of the file.
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        dir_ = std::string(temp) + "stream_test_" + std::to_string(GetCurrentProcessId()) + "_" +
               std::to_string(GetTickCount());
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        Bytes v0(kOrigin, 0xEE), v1, v2;
        builder::PutU32(v0, 100);
        for (uint32_t i = 0; i < 100; ++i) v0.push_back(DataByte(i));
        v0.insert(v0.end(), 8, 0xEE);
        builder::PutU32(v1, 50);
        for (uint32_t i = 100; i < 150; ++i) v1.push_back(DataByte(i));
        builder::PutU32(v2, 30);
        for (uint32_t i = 150; i < 180; ++i) v2.push_back(DataByte(i));
        Write("setup.exe", v0);
        Write("setup.D01", v1);
        Write("setup.D02", v2);

        ResetStreamState();
        ResetRunControl();
        // The hooks are saved before clearing, so TearDown can restore those other tests rely on.
        savedUi_ = gUi;
        ClearUserHooks();
        std::string setup = Path("setup.exe");
        // The stream is placed as just after opening volume 0: past its size field at kOrigin + 4,
        // with all 100 bytes left.
        CopyBounded(gStream.volumeName, kPathSize, setup.c_str());
        gStream.current = FileOpenRead(setup.c_str());
        ASSERT_NE(gStream.current, kNoFile);
        gStream.bytesLeft = gStream.volumeSize = 100;
        gStream.dataOrigin = kOrigin;
        ASSERT_TRUE(FileSeek(gStream.current, kOrigin + 4));
    }
    void TearDown() override {
        FileClose(gStream.current);
        ResetStreamState();
        gUi = savedUi_;
        for (const std::string& f : files_) DeleteFileA(f.c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    std::string Path(const char* name) { return dir_ + "\\" + name; }
    void Write(const char* name, const Bytes& data) {
        files_.push_back(Path(name));
        ASSERT_TRUE(builder::WriteFileBytes(files_.back(), data));
    }
    // StreamRead takes the handle by address and returns 0 on success; every byte is compared
    // against DataByte at its logical position.
    void ExpectRead(uint32_t from, uint32_t n) {
        Bytes b(n);
        ASSERT_EQ(StreamRead(&gStream.current, b.data(), n), 0) << from;
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(b[i], DataByte(from + i)) << from + i;
    }

    std::string dir_;
    std::vector<std::string> files_;
    UiHooks savedUi_;
};

TEST_F(StreamWin32Test, ReadsEndAtVolumeEndsAndStraddleThem) {
    ExpectRead(0, 100);
    EXPECT_EQ(gStream.volumeIndex, 0);
    ExpectRead(100, 45);
    EXPECT_EQ(gStream.volumeIndex, 1);
    EXPECT_EQ(std::string(gStream.volumeName), Path("setup.D01"));
    ExpectRead(145, 20);  // the last 5 of volume 1, the first 15 of volume 2
    EXPECT_EQ(gStream.volumeIndex, 2);
    // Volume 2 holds 30 bytes and 15 were read.
    EXPECT_EQ(gStream.bytesLeft, 15u);
}

TEST_F(StreamWin32Test, SeekIntoVolumeOne) {
    ASSERT_EQ(StreamSeek(120), 0);
    EXPECT_EQ(gStream.volumeIndex, 1);
    // Logical 120 is 20 bytes into volume 1 (which holds 100..149); past its 4-byte size field
    // that is file offset 24.
    EXPECT_EQ(FileTell(gStream.current), 24u);
    ExpectRead(120, 30);
    EXPECT_EQ(gStream.volumeIndex, 1);
}

TEST_F(StreamWin32Test, MissingVolumeOutsideATemporaryCopy) {
    ASSERT_TRUE(DeleteFileA(Path("setup.D01").c_str()));
    Bytes b(20);
    // Only 10 bytes remain in volume 0 after this seek, so the 20-byte read must open setup.D01,
    // which is gone: it returns 1 and leaves no handle.
    ASSERT_EQ(StreamSeek(90), 0);
    EXPECT_EQ(StreamRead(&gStream.current, b.data(), 20), 1);
    EXPECT_EQ(gStream.current, kNoFile);

    std::string setup = Path("setup.exe");
    CopyBounded(gStream.volumeName, kPathSize, setup.c_str());
    // The stream state is rebuilt by hand as after opening volume 0, so the seek below starts from
    // a clean volume.
    gStream.current = FileOpenRead(setup.c_str());
    gStream.volumeIndex = 0;
    gStream.bytesLeft = gStream.volumeSize = 100;
    gStream.volumesPassed = 0;
    EXPECT_EQ(StreamSeek(120), 0);
    // The seek returns 0 yet records the missing volume and the name it looked for.
    EXPECT_EQ(gStream.error, kStreamVolumeMissing);
    EXPECT_EQ(std::string(gStream.volumeName), Path("setup.D01"));
}

TEST_F(StreamWin32Test, DecodesBothMethodsToAFile) {
    Bytes data;
    // Runs of seven letters alternate with a multiplied pattern, giving both methods compressible
    // and less compressible stretches.
    for (int i = 0; i < 90000; ++i) data.push_back((uint8_t)(i % 251 < 120 ? 'a' + i % 7 : i * 13));
    for (uint8_t method : {kMethodZlib, kMethodBzip2}) {
        Write("item.bin", builder::PackItem(data, method));
        Bytes item;
        ASSERT_TRUE(builder::ReadFileBytes(Path("item.bin"), &item));
        FileHandle in = FileOpenRead(Path("item.bin").c_str());
        files_.push_back(Path("out.bin"));
        FileHandle out = FileCreate(Path("out.bin").c_str());
        uint32_t written = 0, checksum = 0;
        // Besides the bytes, the size and checksum UnpackToFile reports must match those of the
        // original data.
        EXPECT_EQ(UnpackToFile(out, &in, (uint32_t)item.size(), &written, &checksum), kDecodeOk);
        FileClose(out);
        FileClose(in);
        Bytes back;
        ASSERT_TRUE(builder::ReadFileBytes(Path("out.bin"), &back));
        EXPECT_EQ(back, data) << int(method);
        EXPECT_EQ(written, data.size());
        EXPECT_EQ(checksum, ChecksumUpdate(0, data.data(), data.size()));
    }
}

}  // namespace
