// The data stream across volumes and the three decoders, with real files in a
// temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "../common/code_page_932.h"
#include "builder/records.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

namespace {

using builder::Bytes;

// Text-like words, random bytes and zero runs, reproducible.
Bytes MixedData(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"setup ", "volume ", "data ", "stream\r\n", "file ",
                                         "the ", "of ", "install "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        switch (rng() % 3) {
        case 0:
            for (int i = 0; i < 200; ++i) {
                const char* w = kWords[rng() % 8];
                out.insert(out.end(), w, w + strlen(w));
            }
            break;
        case 1:
            for (int i = 0; i < 700; ++i) out.push_back((uint8_t)rng());
            break;
        default:
            out.insert(out.end(), 300 + rng() % 3000, 0);
        }
    }
    out.resize(size);
    return out;
}

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/stream_test_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~TempFolder() {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string Path(const std::string& name) {
        std::string p = dir_ + "/" + name;
        files_.push_back(p);
        return p;
    }
    std::string Write(const std::string& name, const Bytes& data) {
        std::string p = Path(name);
        EXPECT_TRUE(builder::WriteFileBytes(p, data));
        return p;
    }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

Bytes ReadAll(const std::string& path) {
    Bytes b;
    builder::ReadFileBytes(path, &b);
    return b;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStreamState();
        ResetRunControl();
        savedUi_ = gUi;
        gUi = UiHooks{};
    }
    void TearDown() override {
        FileClose(gStream.current);
        ResetStreamState();
        gUi = savedUi_;
        gPackage.currentLanguage = nullptr;
        gPackage.currentLanguageSize = 0;
    }

    TempFolder tmp_;

private:
    UiHooks savedUi_;
};

// ---------------------------------------------------------------------------
// Decoders

struct Decoded {
    int result;
    Bytes bytes;
    uint32_t written, checksum;
};

class StreamDecodeTest : public StreamTest {
protected:
    // Decodes item (stored alone in a file) into a new file.
    Decoded ToFile(const Bytes& item, uint32_t packedSize) {
        std::string in = tmp_.Write("item.bin", item);
        std::string out = tmp_.Path("out.bin");
        FileHandle src = FileOpenRead(in.c_str());
        FileHandle dst = FileCreate(out.c_str());
        Decoded d = {};
        d.written = d.checksum = 0xDEAD;
        d.result = UnpackToFile(dst, &src, packedSize, &d.written, &d.checksum);
        FileClose(src);
        FileClose(dst);
        d.bytes = ReadAll(out);
        return d;
    }
    // Decodes item into a block of exactly unpackedSize bytes (so that the
    // sanitizer sees any write past it).
    Decoded ToMemory(const Bytes& item, uint32_t unpackedSize, uint32_t packedSize) {
        std::string in = tmp_.Write("item.bin", item);
        FileHandle src = FileOpenRead(in.c_str());
        uint8_t* block = (uint8_t*)malloc(unpackedSize ? unpackedSize : 1);
        Decoded d = {};
        d.result = UnpackToMemory(block, &src, unpackedSize, packedSize);
        d.bytes.assign(block, block + unpackedSize);
        free(block);
        FileClose(src);
        return d;
    }
};

struct Method {
    uint8_t method;
    uint32_t fileDiag, memoryDiag;
};
const Method kMethods[] = {{kMethodZlib, kDiagZlibFile, kDiagZlibMemory},
                           {kMethodBzip2, kDiagBzip2File, kDiagBzip2Memory},
                           {kMethodLzma, kDiagLzmaFile, kDiagLzmaMemory}};

TEST_F(StreamDecodeTest, RoundTripsToFileAndMemory) {
    // 100000 bytes span several input and output blocks; 0 is an empty stream.
    const size_t kSizes[] = {100000, 70000, 1, 0};
    for (const Method& m : kMethods) {
        for (size_t size : kSizes) {
            SCOPED_TRACE(testing::Message() << "method " << int(m.method) << " size " << size);
            Bytes data = MixedData(size, (uint32_t)size);
            Bytes item = builder::PackItem(data, m.method);
            uint32_t packed = (uint32_t)item.size();

            gStream.diagnostic = 0x1234;
            Decoded f = ToFile(item, packed);
            EXPECT_EQ(f.result, kDecodeOk);
            EXPECT_EQ(f.bytes, data);
            EXPECT_EQ(f.written, data.size());
            EXPECT_EQ(f.checksum, ChecksumUpdate(0, data.data(), data.size()));
            // zlib clears an earlier failure on success, bzip2 and LZMA leave it.
            EXPECT_EQ(gStream.diagnostic, m.method == kMethodZlib ? 0u : 0x1234u);

            Decoded mem = ToMemory(item, (uint32_t)size, packed);
            EXPECT_EQ(mem.result, kDecodeOk);
            EXPECT_EQ(mem.bytes, data);

            // Packed size 0: the item runs to the end of its file.
            Decoded open = ToFile(item, 0);
            EXPECT_EQ(open.result, kDecodeOk);
            EXPECT_EQ(open.bytes, data);
            EXPECT_EQ(ToMemory(item, (uint32_t)size, 0).result, kDecodeOk);
        }
    }
}

TEST_F(StreamDecodeTest, MethodByteAloneOrUnknown) {
    // A method byte with no stream is an empty item whatever its value.
    Decoded empty = ToFile(Bytes{kMethodZlib}, 1);
    EXPECT_EQ(empty.result, kDecodeOk);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(empty.written, 0u);
    EXPECT_EQ(empty.checksum, 0u);
    EXPECT_EQ(ToMemory(Bytes{kMethodBzip2}, 0, 1).result, kDecodeOk);
    // An empty stream cannot fill a block that expects bytes.
    EXPECT_EQ(ToMemory(Bytes{kMethodZlib}, 5, 1).result, kDecodeDamaged);

    Bytes item = builder::PackItem(MixedData(5000, 1), kMethodZlib);
    item[0] = kMethodLzma + 1;
    Decoded unknown = ToFile(item, (uint32_t)item.size());
    EXPECT_EQ(unknown.result, kDecodeDamaged);
    EXPECT_TRUE(unknown.bytes.empty());
    EXPECT_EQ(unknown.written, 0u);
    EXPECT_EQ(ToMemory(item, 5000, (uint32_t)item.size()).result, kDecodeDamaged);

    // Not even a method byte to read.
    EXPECT_EQ(ToFile(Bytes{}, 0).result, kDecodeDamaged);
}

TEST_F(StreamDecodeTest, DamagedStreamsFailWithTheirDiagnostic) {
    Bytes data = MixedData(60000, 7);
    for (const Method& m : kMethods) {
        Bytes item = builder::PackItem(data, m.method);
        // Truncated: the stream ends early (the packed size says so).
        for (size_t keep : {size_t(2), size_t(11), item.size() / 2, item.size() - 1}) {
            SCOPED_TRACE(testing::Message() << "method " << int(m.method) << " keep " << keep);
            Bytes cut(item.begin(), item.begin() + keep);
            gStream.diagnostic = 0;
            Decoded f = ToFile(cut, (uint32_t)cut.size());
            EXPECT_EQ(f.result, kDecodeDamaged);
            EXPECT_EQ(gStream.diagnostic & 0xFF00u, m.fileDiag + 0x100);
            EXPECT_EQ(ToMemory(cut, (uint32_t)data.size(), (uint32_t)cut.size()).result,
                      kDecodeDamaged);
            EXPECT_EQ(gStream.diagnostic & 0xFF00u, m.memoryDiag + 0x100);
        }
        // The library's own status in the low byte: input that stops short.
        Bytes half(item.begin(), item.begin() + item.size() / 2);
        ToFile(half, (uint32_t)half.size());
        EXPECT_EQ(gStream.diagnostic,
                  m.fileDiag + 0x100 + (m.method == kMethodZlib    ? 0xFBu /* Z_BUF_ERROR */
                                        : m.method == kMethodBzip2 ? 0xF9u /* BZ_UNEXPECTED_EOF */
                                                                   : 6u /* SZ_ERROR_INPUT_EOF */));
        // Flipped bytes in the header, the middle and the trailer. (An LZMA
        // item's properties hold no check: LzmaPropertiesAreChecked.)
        if (m.method == kMethodLzma) continue;
        for (size_t at : {size_t(1), size_t(4), item.size() / 3, item.size() - 2}) {
            SCOPED_TRACE(testing::Message() << "method " << int(m.method) << " flip " << at);
            Bytes bad = item;
            bad[at] ^= 0xFF;
            gStream.diagnostic = 0;
            EXPECT_EQ(ToFile(bad, (uint32_t)bad.size()).result, kDecodeDamaged);
            EXPECT_EQ(gStream.diagnostic & 0xFF00u, m.fileDiag + 0x100);
            EXPECT_EQ(ToMemory(bad, (uint32_t)data.size(), (uint32_t)bad.size()).result,
                      kDecodeDamaged);
            EXPECT_EQ(gStream.diagnostic & 0xFF00u, m.memoryDiag + 0x100);
        }
    }
}

// The five property bytes before the data: a dictionary over the bound is
// refused before anything is allocated (status SZ_ERROR_UNSUPPORTED, not
// SZ_ERROR_MEM), and so are properties the decoder does not know.
TEST_F(StreamDecodeTest, LzmaPropertiesAreChecked) {
    Bytes data = MixedData(60000, 7);
    Bytes item = builder::PackItem(data, kMethodLzma);
    ASSERT_GT(item.size(), 1 + kLzmaPropsSize);
    EXPECT_EQ(item[1], 0x5D);  // lc 3, lp 0, pb 2
    EXPECT_EQ(LoadU32(&item[2]), 65536u);  // the data's size, rounded up to a power of two
    struct Case {
        const char* what;
        uint8_t props;
        uint32_t dictionary;
        int result;
        uint32_t status;
    };
    const Case kCases[] = {
        {"largest dictionary", 0x5D, kLzmaDictionaryMost, kDecodeOk, 0},
        {"dictionary over the bound", 0x5D, kLzmaDictionaryMost + 1, kDecodeDamaged, 4},
        {"4 GB dictionary", 0x5D, 0xFFFFFFFFu, kDecodeDamaged, 4},
        {"unknown lc/lp/pb", 9 * 5 * 5, 65536, kDecodeDamaged, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes bad = item;
        bad[1] = c.props;
        for (int i = 0; i < 4; ++i) bad[2 + i] = (uint8_t)(c.dictionary >> (8 * i));
        gStream.diagnostic = 0;
        Decoded f = ToFile(bad, (uint32_t)bad.size());
        EXPECT_EQ(f.result, c.result);
        if (c.result == kDecodeOk) {
            EXPECT_EQ(f.bytes, data);
            continue;
        }
        EXPECT_TRUE(f.bytes.empty());
        EXPECT_EQ(gStream.diagnostic, kDiagLzmaFile + 0x100 + c.status);
        EXPECT_EQ(ToMemory(bad, (uint32_t)data.size(), (uint32_t)bad.size()).result, c.result);
        EXPECT_EQ(gStream.diagnostic, kDiagLzmaMemory + 0x100 + c.status);
    }
    // Damage past the properties: flipped bytes in the data and its end mark,
    // and the data cut short of the end mark.
    for (size_t at : {size_t(8), item.size() / 3, item.size() / 2, item.size() - 2}) {
        SCOPED_TRACE(at);
        Bytes bad = item;
        bad[at] ^= 0xFF;
        EXPECT_EQ(ToFile(bad, (uint32_t)bad.size()).result, kDecodeDamaged);
        EXPECT_EQ(ToMemory(bad, (uint32_t)data.size(), (uint32_t)bad.size()).result, kDecodeDamaged);
    }
}

TEST_F(StreamDecodeTest, MemoryTargetTakesExactlyItsSize) {
    Bytes data = MixedData(40000, 3);
    for (const Method& m : kMethods) {
        SCOPED_TRACE(int(m.method));
        Bytes item = builder::PackItem(data, m.method);
        uint32_t packed = (uint32_t)item.size();
        const uint32_t kWrongSizes[] = {0, 1, (uint32_t)data.size() - 1, (uint32_t)data.size() + 1};
        for (uint32_t size : kWrongSizes) {
            gStream.diagnostic = 0;
            EXPECT_EQ(ToMemory(item, size, packed).result, kDecodeDamaged) << size;
            EXPECT_EQ(gStream.diagnostic & 0xFF00u, m.memoryDiag + 0x100) << size;
        }
    }
}

TEST_F(StreamDecodeTest, ReadAndWriteFailures) {
    Bytes data = MixedData(50000, 5);
    for (const Method& m : kMethods) {
        Bytes item = builder::PackItem(data, m.method);
        // The packed size promises more than the file holds.
        EXPECT_EQ(ToFile(item, (uint32_t)item.size() + 20000).result, kDecodeReadFailure);

        // An output file that refuses writes.
        std::string in = tmp_.Write("item.bin", item);
        FileHandle src = FileOpenRead(in.c_str());
        FileHandle readOnly = FileOpenRead(in.c_str());
        uint32_t written = 1, checksum = 1;
        EXPECT_EQ(UnpackToFile(readOnly, &src, (uint32_t)item.size(), &written, &checksum),
                  kDecodeWriteFailure);
        EXPECT_EQ(written, 0u);
        FileClose(readOnly);
        FileClose(src);
    }
}

TEST(StreamChecksum, BlockChecksumMatchesBytewise) {
    std::mt19937 rng(11);
    auto bytewise = [](uint32_t c, const Bytes& b) { return ChecksumUpdate(c, b.data(), b.size()); };
    // Every length around the eight-byte step, random starts.
    for (size_t n = 0; n < 41; ++n) {
        Bytes b(n);
        for (auto& x : b) x = (uint8_t)rng();
        uint32_t c = rng();
        EXPECT_EQ(ChecksumBlock(c, b.data(), n), bytewise(c, b)) << n;
    }
    // Long runs of 0xFF (which make the addition carry out of the top bit),
    // alternating extremes, and random data.
    std::vector<Bytes> data = {Bytes(5000, 0xFF), Bytes(5000, 0), MixedData(300000, 2)};
    Bytes extremes(20000);
    for (auto& x : extremes) x = "\x00\x7F\x80\xFF\xFE\x01"[rng() % 6];
    data.push_back(extremes);
    for (const Bytes& b : data)
        for (uint32_t c : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, (uint32_t)rng()})
            EXPECT_EQ(ChecksumBlock(c, b.data(), b.size()), bytewise(c, b));
    // States just short of a 0xFF byte: runs of up to 14 set bits at every
    // rotation, followed by the bytes most likely to carry.
    for (int run = 1; run <= 14; ++run) {
        for (int rot = 0; rot < 32; ++rot) {
            uint32_t ones = (1u << run) - 1;
            uint32_t c = rot ? (ones << rot) | (ones >> (32 - rot)) : ones;
            for (int trial = 0; trial < 20; ++trial) {
                Bytes b(8);
                for (auto& x : b) x = trial % 2 ? 0xFF : (uint8_t)(0xF0 | rng());
                EXPECT_EQ(ChecksumBlock(c, b.data(), 8), bytewise(c, b));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Reading across volumes

// Logical data byte i.
uint8_t DataByte(uint32_t i) { return (uint8_t)(i * 7 + 3); }

class StreamVolumeTest : public StreamTest {
protected:
    static const uint32_t kOrigin = 10;  // volume 0: 10 bytes, u32 size, data, tail

    // Volume 0 holds 100 data bytes, volume 1 50, volume 2 30.
    void SetUp() override {
        StreamTest::SetUp();
        setup_ = tmp_.Write("setup.exe", Volume0(100));
        Bytes v1, v2;
        builder::PutU32(v1, 50);
        for (uint32_t i = 100; i < 150; ++i) v1.push_back(DataByte(i));
        builder::PutU32(v2, 30);
        for (uint32_t i = 150; i < 180; ++i) v2.push_back(DataByte(i));
        v1Data_ = v1;
        v1_ = tmp_.Write("setup.D01", v1);
        v2_ = tmp_.Write("setup.D02", v2);
        Start();
    }
    static Bytes Volume0(uint32_t size) {
        Bytes v(kOrigin, 0xEE);
        builder::PutU32(v, size);
        for (uint32_t i = 0; i < size; ++i) v.push_back(DataByte(i));
        v.insert(v.end(), 16, 0xEE);  // anything after the data area is never read
        return v;
    }
    // What the package reader and the install run set up.
    void Start() {
        gStream.error = 0;
        CopyBounded(gStream.volumeName, kPathSize, setup_.c_str());
        gStream.current = FileOpenRead(setup_.c_str());
        gStream.volumeIndex = 0;
        gStream.bytesLeft = gStream.volumeSize = 100;
        gStream.volumesPassed = 0;
        gStream.dataOrigin = kOrigin;
        ASSERT_TRUE(FileSeek(gStream.current, kOrigin + 4));
    }
    // Reads n bytes through the stream and checks they are logical bytes from.
    void ExpectRead(uint32_t from, uint32_t n) {
        Bytes b(n);
        ASSERT_EQ(StreamRead(&gStream.current, b.data(), n), 0) << from;
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(b[i], DataByte(from + i)) << from + i;
    }

    std::string setup_, v1_, v2_;
    Bytes v1Data_;
};

TEST_F(StreamVolumeTest, ReadEndingAtVolumeEndStaysThere) {
    ExpectRead(0, 100);
    EXPECT_EQ(gStream.volumeIndex, 0);
    EXPECT_EQ(gStream.bytesLeft, 0u);
    ExpectRead(100, 1);
    EXPECT_EQ(gStream.volumeIndex, 1);
    EXPECT_EQ(gStream.bytesLeft, 49u);
    EXPECT_EQ(gStream.volumesPassed, 100u);
}

TEST_F(StreamVolumeTest, ReadsStraddleVolumesSkippingTheirSize) {
    ASSERT_EQ(StreamSeek(95), 0);
    ExpectRead(95, 10);
    EXPECT_EQ(gStream.volumeIndex, 1);
    EXPECT_EQ(gStream.bytesLeft, 45u);
    // One read through the rest of volume 1 into volume 2.
    ExpectRead(105, 70);
    EXPECT_EQ(gStream.volumeIndex, 2);
    EXPECT_EQ(gStream.volumesPassed, 150u);
    EXPECT_EQ(gStream.volumeName, tmp_.Path("setup.D02"));
}

TEST_F(StreamVolumeTest, SeekOpensTheVolumeHoldingTheOffset) {
    ASSERT_EQ(StreamSeek(40), 0);
    ExpectRead(40, 5);
    ASSERT_EQ(StreamSeek(20), 0);  // back again inside the same volume
    EXPECT_EQ(gStream.bytesLeft, 80u);
    ExpectRead(20, 80);
    EXPECT_EQ(gStream.volumeIndex, 0);

    ASSERT_EQ(StreamSeek(120), 0);
    EXPECT_EQ(gStream.volumeIndex, 1);
    EXPECT_EQ(FileTell(gStream.current), 4u + 20u);
    EXPECT_EQ(gStream.bytesLeft, 30u);
    ExpectRead(120, 40);
    EXPECT_EQ(gStream.volumeIndex, 2);
}

TEST_F(StreamVolumeTest, DecodesAnItemSplitOverTwoVolumes) {
    Bytes data = MixedData(30000, 9);
    for (const Method& m : kMethods) {
        Bytes item = builder::PackItem(data, m.method);
        uint32_t first = (uint32_t)item.size() / 2;
        Bytes v0(kOrigin, 0);
        builder::PutU32(v0, 100 + first);
        v0.insert(v0.end(), 100, 0xAA);
        v0.insert(v0.end(), item.begin(), item.begin() + first);
        Bytes v1;
        builder::PutU32(v1, (uint32_t)item.size() - first);
        v1.insert(v1.end(), item.begin() + first, item.end());
        tmp_.Write("setup.exe", v0);
        tmp_.Write("setup.D01", v1);
        FileClose(gStream.current);
        Start();
        gStream.bytesLeft = gStream.volumeSize = 100 + first;

        ASSERT_EQ(StreamSeek(100), 0);
        std::string out = tmp_.Path("out.bin");
        FileHandle dst = FileCreate(out.c_str());
        uint32_t written = 0, checksum = 0;
        EXPECT_EQ(UnpackToFile(dst, &gStream.current, (uint32_t)item.size(), &written, &checksum),
                  kDecodeOk);
        FileClose(dst);
        EXPECT_EQ(ReadAll(out), data);
        EXPECT_EQ(checksum, ChecksumUpdate(0, data.data(), data.size()));
        EXPECT_EQ(gStream.volumeIndex, 1);
        EXPECT_EQ(gStream.bytesLeft, 0u);
    }
}

TEST_F(StreamVolumeTest, MissingVolumeOutsideATemporaryCopy) {
    unlink(v1_.c_str());
    int prompts = 0;
    static int* promptCount;
    promptCount = &prompts;
    gUi.showMessage = [](const char*, unsigned) { ++*promptCount; return (int)kIdOk; };

    ASSERT_EQ(StreamSeek(90), 0);
    Bytes b(20);
    EXPECT_EQ(StreamRead(&gStream.current, b.data(), 20), 1);
    EXPECT_EQ(gStream.current, kNoFile);

    Start();
    EXPECT_EQ(StreamSeek(120), 0);
    EXPECT_EQ(gStream.error, kStreamVolumeMissing);
    EXPECT_EQ(std::string(gStream.volumeName), v1_);
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(gRun.aborted);

    // A volume too short to hold its size counts as missing, after a few tries.
    tmp_.Write("setup.D01", Bytes{1, 2});
    ResetRunControl();
    Start();
    EXPECT_EQ(StreamSeek(120), 0);
    EXPECT_EQ(gStream.error, kStreamVolumeMissing);
}

// The disk prompt in a temporary copy: what the user answers, step by step.
struct PromptScript {
    std::vector<int> buttons;   // showMessage answers
    std::vector<int> giveUps;   // askThenInform answers (1 = give up)
    std::vector<std::string> texts;
    std::vector<unsigned> types;
    std::vector<int> questions;
    int aborts = 0;
    std::string createOnPrompt;  // the volume appears at this prompt number...
    size_t createAt = 0;
    Bytes createBytes;
};
PromptScript* gScript;

void InstallScript(PromptScript* s) {
    gScript = s;
    gUi.showMessage = [](const char* text, unsigned type) {
        gScript->texts.push_back(text);
        gScript->types.push_back(type);
        if (gScript->texts.size() == gScript->createAt)
            builder::WriteFileBytes(gScript->createOnPrompt, gScript->createBytes);
        size_t i = gScript->texts.size() - 1;
        return i < gScript->buttons.size() ? gScript->buttons[i] : (int)kIdCancel;
    };
    gUi.askThenInform = [](int question, int inform) {
        gScript->questions.push_back(question * 100 + inform);
        size_t i = gScript->questions.size() - 1;
        return i < gScript->giveUps.size() ? gScript->giveUps[i] : 1;
    };
    gUi.abortInstall = [] { ++gScript->aborts; };
}

// A language whose string 7/28 is prompt.
Bytes PromptLanguage(const std::string& prompt) {
    Bytes r(lang::kFixedSize, 0);
    builder::SetU32(r, lang::kStringGroups + 4 * 7, (uint32_t)r.size());
    builder::PutU16(r, 29);
    for (int i = 0; i < 28; ++i) builder::PutCString(r, "");
    builder::PutCString(r, prompt);
    return r;
}

TEST_F(StreamVolumeTest, DiskPromptInATemporaryCopy) {
    unlink(v1_.c_str());
    gRun.deleteSelf = true;
    Bytes language = PromptLanguage("Please insert disk %d.");
    gPackage.currentLanguage = language.data();
    gPackage.currentLanguageSize = (uint32_t)language.size();

    // Cancel, then No to giving up: the prompt comes again; the disk is in
    // by the second prompt, and OK reads it.
    PromptScript s;
    s.buttons = {kIdCancel, kIdOk};
    s.giveUps = {0};
    s.createOnPrompt = v1_;
    s.createAt = 2;
    s.createBytes = v1Data_;
    InstallScript(&s);
    ASSERT_EQ(StreamSeek(120), 0);
    EXPECT_EQ(s.texts, (std::vector<std::string>{"Please insert disk 2.", "Please insert disk 2."}));
    EXPECT_EQ(s.types[0], kMbOkCancel | kMbIconInformation);
    EXPECT_EQ(s.questions, std::vector<int>{1300});  // question 13, nothing to inform
    EXPECT_EQ(gStream.volumeIndex, 1);
    ExpectRead(120, 30);
    EXPECT_EQ(gStream.error, 0);

    // Giving up: run error 15, the install is aborted, the seek says 15.
    unlink(v1_.c_str());
    FileClose(gStream.current);
    Start();
    PromptScript quit;
    InstallScript(&quit);
    EXPECT_EQ(StreamSeek(120), 15);
    EXPECT_EQ(quit.texts.size(), 1u);
    EXPECT_EQ(gStream.error, kStreamDiskGivenUp);
    EXPECT_TRUE(gRun.aborted);
    EXPECT_EQ(quit.aborts, 1);
    EXPECT_EQ(gStream.current, kNoFile);
}

// The prompt text comes from the package: only the formatter's own
// conversions are taken, and a conversion without its argument reads as
// empty instead of reading past the one number given.
TEST_F(StreamVolumeTest, DiskPromptFormatsTheDiskNumberSafely) {
    unlink(v1_.c_str());
    gRun.deleteSelf = true;
    const struct {
        const char* prompt;
        const char* shown;
    } kCases[] = {
        {"Disk %d", "Disk 2"},
        {"%03d%%", "002%"},
        {"Disk %s", "Disk "},
        {"%d of %d", "2 of 0"},
        {"%n", "%n"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        Bytes language = PromptLanguage(c.prompt);
        gPackage.currentLanguage = language.data();
        gPackage.currentLanguageSize = (uint32_t)language.size();
        FileClose(gStream.current);
        ResetRunControl();
        gRun.deleteSelf = true;
        Start();
        PromptScript quit;
        InstallScript(&quit);
        EXPECT_EQ(StreamSeek(120), 15);
        ASSERT_EQ(quit.texts.size(), 1u);
        EXPECT_EQ(quit.texts[0], c.shown) << c.prompt;
    }
}

TEST_F(StreamVolumeTest, PumpsOncePer4096BytesRead) {
    static int pumps;
    pumps = 0;
    gUi.pumpMessages = [] { ++pumps; };
    std::string big = tmp_.Write("big.bin", Bytes(25000, 1));
    FileHandle h = FileOpenRead(big.c_str());
    Bytes b(10000);
    // The counter starts at 0: the first read pumps, then every 4096 bytes.
    const struct {
        uint32_t n;
        int pumps;
    } kReads[] = {{1, 1}, {4095, 1}, {1, 2}, {4096, 3}, {10000, 4}, {100, 4}};
    for (const auto& r : kReads) {
        EXPECT_EQ(StreamRead(&h, b.data(), r.n), 0);
        EXPECT_EQ(pumps, r.pumps) << r.n;
    }
    // A failed read counts what it got: 6707 bytes are left, 3996 to go.
    EXPECT_EQ(StreamRead(&h, b.data(), 8000), 1);
    EXPECT_EQ(pumps, 5);
    FileClose(h);
    // Reads through the current volume handle count the same way.
    gStream.pumpCounter = 100;
    ExpectRead(0, 99);
    EXPECT_EQ(pumps, 5);
    ExpectRead(99, 1);
    EXPECT_EQ(pumps, 6);
}

TEST(StreamVolumeName, ExtensionIsReplacedOrAppended) {
    const struct {
        const char* name;
        int k;
        const char* expected;
    } kCases[] = {
        {"setup.exe", 1, "setup.D01"},
        {"C:\\dir.v2\\setup", 1, "C:\\dir.v2\\setup.D01"},
        {"C:\\dir\\setup.D01", 2, "C:\\dir\\setup.D02"},
        {"C:\\setup", 12, "C:\\setup.D12"},
        {"a.b.c", 3, "a.b.D03"},
        {"trailing.", 1, "trailing.D01"},
        {"/tmp/dir.x/setup", 1, "/tmp/dir.x/setup.D01"},
        {"setup.exe", 100, "setup.D100"},
    };
    for (const auto& c : kCases) {
        char name[kPathSize];
        CopyBounded(name, sizeof name, c.name);
        EXPECT_TRUE(SetVolumeExtension(name, sizeof name, c.k));
        EXPECT_STREQ(name, c.expected);
    }
    // The name must fit with its terminator; otherwise it is left alone.
    char name[16] = "abcdefgh";
    EXPECT_FALSE(SetVolumeExtension(name, 12, 1));
    EXPECT_STREQ(name, "abcdefgh");
    EXPECT_TRUE(SetVolumeExtension(name, 13, 1));
    EXPECT_STREQ(name, "abcdefgh.D01");
}

TEST(StreamVolumeName, DoubleByteNames) {
    CodePage932 japanese;  // SO's second byte is 0x5C, not a separator
    const struct {
        const char* name;
        const char* expected;
    } kCases[] = {
        {"C:\\a." SO, "C:\\a.D01"},
        {"C:\\a.b\\" SO, "C:\\a.b\\" SO ".D01"},
    };
    for (const auto& c : kCases) {
        char name[kPathSize];
        CopyBounded(name, sizeof name, c.name);
        EXPECT_TRUE(SetVolumeExtension(name, sizeof name, 1));
        EXPECT_STREQ(name, c.expected);
    }
}

}  // namespace
