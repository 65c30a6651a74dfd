// Solid blocks read back: a block written by the writer (split over data
// volumes) hands out each entry's bytes, and every way its record can be
// wrong gives damaged data for the entries it touches, the others intact.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <optional>

#include "builder/writer.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "package/solid_blocks.h"
#include "package_fixture.h"

using namespace builder;

namespace {

Bytes Mixed(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 300) % 2 ? (uint8_t)("solid block "[i % 12]) : (uint8_t)(seed >> 24);
    }
    return b;
}

// Three entries in one zlib block, a fourth with its own item; the data area
// split into volumes smaller than the block.
PackageSpec BlockSpec() {
    PackageSpec desc;
    desc.maxVolumeSize = 4000;
    LanguageSpec lang;
    lang.displayName = "Product";
    lang.defaultFolder = "C:\\P";
    lang.pages = {5};
    for (int i = 0; i < 4; ++i) {
        FileSpec f;
        f.name = "f" + std::to_string(i) + ".bin";
        f.contents = Mixed(5000 + 1000 * i, (uint32_t)i);
        lang.files.push_back(f);
    }
    lang.solidBlocks.push_back({0, 3, kMethodZlib, std::nullopt});
    desc.languages.push_back(lang);
    return desc;
}

class SolidBlocks : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        WriteResult w;
        ASSERT_EQ(WritePackage(BlockSpec(), MakeTestStub(), &w), kWriteOk) << w.message;
        record_ = w.solidRecords[0];
    }
    void TearDown() override {
        CloseStream();
        ResetPackageState();
        EXPECT_EQ(system((std::string("rm -rf ") + dir_).c_str()), 0);
    }
    void CloseStream() {
        if (gStream.current != kNoFile) FileClose(gStream.current);
        gStream.current = kNoFile;
        ReleaseSolidBlock();
    }
    // Writes the package with the given record and loads it; the stream open
    // at the data area. The load's result.
    int Load(const Bytes& record, std::optional<Bytes> item = std::nullopt) {
        PackageSpec desc = BlockSpec();
        desc.languages[0].solidRecord = record;
        desc.languages[0].solidBlocks[0].packed = item;
        WriteResult w;
        EXPECT_EQ(WritePackage(desc, MakeTestStub(), &w), kWriteOk) << w.message;
        std::string setup = std::string(dir_) + "/setup.exe";
        EXPECT_EQ(WritePackageFiles(w, setup), kWriteOk);
        CloseStream();
        ResetPackageState();
        ResetRunControl();
        ResetStreamState();
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        if (!LoadPackage()) return gPackage.loadError;
        gStream.current = FileOpenRead(setup.c_str());
        EXPECT_TRUE(FileSeek(gStream.current, gPackage.dataStart));
        return 0;
    }
    // Each entry's answer: kDecodeOk only when its bytes are its contents.
    std::vector<int> Answers() {
        PackageSpec desc = BlockSpec();
        std::vector<int> out;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t* bytes = nullptr;
            int d = SolidEntryBytes(0, i, &bytes);
            const Bytes& want = desc.languages[0].files[i].contents;
            if (d == kDecodeOk && !std::equal(want.begin(), want.end(), bytes)) d = 99;
            out.push_back(d);
        }
        return out;
    }

    char dir_[32] = "/tmp/setupkit-solid-XXXXXX";
    Bytes record_;
};

const int kOk = kDecodeOk, kBad = kDecodeDamaged, kOwn = kNotInBlock;

TEST_F(SolidBlocks, EachEntryComesFromItsBlockAcrossVolumes) {
    ASSERT_EQ(Load(record_), 0);
    EXPECT_EQ(Answers(), (std::vector<int>{kOk, kOk, kOk, kOwn}));
    // A second pass takes the block already decoded.
    EXPECT_EQ(Answers(), (std::vector<int>{kOk, kOk, kOk, kOwn}));
}

// Offsets in the record: block 0 at 4 (data offset, packed size, decoded
// size), member count at 16, members at 20 + 12k (index, block, start).
TEST_F(SolidBlocks, ABrokenRecordIsDamagedDataForTheEntriesItTouches) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        std::vector<int> want;
    } cases[] = {
        {"a member names no block", [](Bytes& r) { SetU32(r, 20 + 12 + 4, 1); }, {kOk, kBad, kOk, kOwn}},
        {"an entry runs past its block",
         [](Bytes& r) { SetU32(r, 20 + 24 + 8, LoadU32(&r[20 + 24 + 8]) + 1); }, {kOk, kOk, kBad, kOwn}},
        {"an entry overlaps the one before",
         [](Bytes& r) { SetU32(r, 20 + 12 + 8, 4999); }, {kOk, kBad, kOk, kOwn}},
        // ... which also puts the next entry inside it.
        {"a start past the block's end", [](Bytes& r) { SetU32(r, 20 + 8, 0xFFFFFFF0u); }, {kBad, kBad, kOk, kOwn}},
        {"a block over the bound", [](Bytes& r) { SetU32(r, 12, solid::kDecodedMost + 1); }, {kBad, kBad, kBad, kOwn}},
        {"a packed size of 0", [](Bytes& r) { SetU32(r, 8, 0); }, {kBad, kBad, kBad, kOwn}},
        {"the stream ends before the last entry",
         [](Bytes& r) {
             SetU32(r, 12, LoadU32(&r[12]) + 1000);
             SetU32(r, 20 + 24 + 8, LoadU32(&r[20 + 24 + 8]) + 1000);
         },
         {kOk, kOk, kBad, kOwn}},
        {"the item is cut short", [](Bytes& r) { SetU32(r, 8, LoadU32(&r[8]) / 2); }, {kOk, kBad, kBad, kOwn}},
    };
    for (const Case& c : cases) {
        Bytes r = record_;
        c.edit(r);
        ASSERT_EQ(Load(r), 0) << c.what;
        EXPECT_EQ(Answers(), c.want) << c.what;
    }
}

// An LZMA block decodes; the same block asking for a dictionary over the
// bound is damaged data for each of its entries, never allocated.
TEST_F(SolidBlocks, AnLzmaBlockDecodesAndOneOverTheDictionaryBoundIsDamaged) {
    PackageSpec desc = BlockSpec();
    Bytes joined;
    for (int i = 0; i < 3; ++i) PutBytes(joined, desc.languages[0].files[i].contents);
    Bytes item = PackItem(joined, kMethodLzma);
    ASSERT_GT(item.size(), 6u);
    Bytes record = record_;
    SetU32(record, 8, (uint32_t)item.size());
    ASSERT_EQ(Load(record, item), 0);
    EXPECT_EQ(Answers(), (std::vector<int>{kOk, kOk, kOk, kOwn}));
    for (int i = 2; i < 6; ++i) item[i] = 0xFF;
    ASSERT_EQ(Load(record, item), 0);
    EXPECT_EQ(Answers(), (std::vector<int>{kBad, kBad, kBad, kOwn}));
}

TEST_F(SolidBlocks, ARecordWhoseCountsDisagreeWithItsSizeIsInvalid) {
    for (int cut : {1, 12}) {
        Bytes r(record_.begin(), record_.end() - cut);
        EXPECT_EQ(Load(r), kLoadInvalidData) << cut;
    }
    Bytes r = record_;
    SetU32(r, 0, 0x20000000);  // a block count that wraps the size
    EXPECT_EQ(Load(r), kLoadInvalidData);
}

}  // namespace
