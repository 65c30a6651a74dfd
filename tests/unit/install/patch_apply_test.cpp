// ApplyPatch on real files, with the patch read from a package made by the
// writer: the new file in place of the base, a damaged or mismatching patch,
// the output name and the progress it reports.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../common/code_page_932.h"
#include "builder/patch_encoder.h"
#include "builder/writer.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "install/install.h"
#include "install/patch.h"
#include "install/progress.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "patch_fixture.h"

using namespace builder;
using namespace patchfixture;

namespace {

// --- ApplyPatch on files -------------------------------------------------------

struct Answer {
    // The reply the message hook gives, No by default, plus a record of how many questions came
    // and the last text and style.
    int button = kIdNo;
    int asked = 0;
    std::string text;
    unsigned style = 0;
};
// These are shared with the hooks through plain function pointers; SetUp resets both, so each test
// starts with no questions and no progress.
Answer gAnswer;
std::vector<int> gProgress;

// Stands in for the message box: it records the question and returns the preset button without
// showing anything.
int AnswerQuestion(const char* text, unsigned style) {
    ++gAnswer.asked;
    gAnswer.text = text;
    gAnswer.style = style;
    return gAnswer.button;
}
void RecordProgress(int percent) { gProgress.push_back(percent); }

bool ReadAll(const std::string& path, Bytes* out) { return ReadFileBytes(path, out); }
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Unix seconds moved by the 1601-to-1970 offset and scaled to 100-nanosecond units, the FILETIME
// form used for entry times.
const uint64_t kTime2001 = (978307200ull + 11644473600ull) * 10000000ull;

class PatchApplyTest : public ::testing::Test {
protected:
    // Each test gets its own directory and fresh package, run, stream and install state, since
    // ApplyPatch works through these globals; the UI hooks are saved and replaced so that no real
    // dialog or progress bar is used.
    void SetUp() override {
        char dir[] = "/tmp/setupkit-patch-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ResetPackageState();
        ResetRunControl();
        ResetStreamState();
        gInstallRun = InstallRunState();
        savedUi_ = gUi;
        gUi = UiHooks{};
        gUi.showMessage = AnswerQuestion;
        gAnswer = Answer();
        gProgress.clear();
        gUi.setPercent = RecordProgress;
        // temp_ is the file the patch reads as its base and that holds the result when it
        // succeeds.
        temp_ = dir_ + "/app.$$A";
        // gDestination is the name reported in the damaged-file question and in errors about the
        // patch itself.
        CopyBounded(gDestination, kDestinationSize, (dir_ + "/app.exe").c_str());
    }
    // Closes the stream before removing the directory, since the package file is still open from
    // Prepare; the loops call this and then SetUp again to start each case fresh.
    void TearDown() override {
        if (gStream.current != kNoFile) FileClose(gStream.current);
        ResetStreamState();
        ResetPackageState();
        ResetProgressDisplay();
        gUi = savedUi_;
        EXPECT_EQ(system(("rm -rf " + dir_).c_str()), 0);
    }

    // Writes a package whose entry 1 is the patch entry p over entry 0 (the
    // base), loads it, puts the base into T and positions the stream at the
    // data area as the install run does. Returns entry 1.
    uint8_t* Prepare(const Bytes& base, FileSpec p) {
        PackageSpec desc;
        LanguageSpec l;
        // Message 32 of group 7 is the damaged-file question, with %s standing for the
        // destination, as checked against gAnswer.text.
        l.groups[7] = std::vector<std::string>(33, "");
        (*l.groups[7])[32] = "%s is damaged. Go on?";
        FileSpec b;
        b.name = "base.exe";
        b.contents = base;
        p.name = "app.exe";
        // A patch given as ready-made bytes (packed) has no base for the writer to work from, so
        // the patch state has to be set here by hand.
        if (p.packed) p.state |= entry::kStatePatch;  // patchBase sets it by itself
        l.files = {b, p};
        desc.languages.push_back(l);
        WriteResult written;
        EXPECT_EQ(WritePackage(desc, MakeTestStub(), &written), kWriteOk) << written.message;
        std::string setup = dir_ + "/setup.exe";
        EXPECT_EQ(WritePackageFiles(written, setup), kWriteOk);
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        // LoadPackage reads the setup named in gRun.setupPath; 1 means the package loaded.
        EXPECT_EQ(LoadPackage(), 1) << gPackage.loadError;
        CopyBounded(gStream.volumeName, kPathSize, setup.c_str());
        EXPECT_TRUE(WriteFileBytes(temp_, base));
        // The stream must sit at the start of the data area, because ApplyPatch reads the patch
        // sections from the current stream position.
        gStream.current = FileOpenRead(setup.c_str());
        gStream.volumeIndex = 0;
        EXPECT_TRUE(FileSeek(gStream.current, gPackage.dataStart));
        uint32_t size = 0;
        uint8_t* e = SlotFileEntryAt(0, 1, &size);
        entrySize_ = size;
        // Guards the tests against a package whose entry 1 is not a patch, which would make every
        // later check meaningless.
        EXPECT_EQ(LoadU16(e + entry::kState), entry::kStatePatch);
        return e;
    }
    // The default range 0 to 100 is used wherever progress is not under test.
    int Apply(uint8_t* e, int from = 0, int to = 100) {
        return ApplyPatch(e, entrySize_, temp_.c_str(), from, to);
    }
    Bytes Temp() {
        Bytes b;
        EXPECT_TRUE(ReadAll(temp_, &b));
        return b;
    }
    // Output goes to a name like app.$AA, or app.$AB when that one is taken; neither may be left
    // over after success or failure.
    void ExpectNoOutputLeft() {
        EXPECT_FALSE(Exists(dir_ + "/app.$AA"));
        EXPECT_FALSE(Exists(dir_ + "/app.$AB"));
    }

    std::string dir_, temp_;
    uint32_t entrySize_ = 0;
    UiHooks savedUi_;
};

FileSpec PatchOf(const Bytes& base, const Bytes& target, uint8_t method) {
    FileSpec p;
    p.contents = target;
    p.patchBase = base;
    p.method = method;
    return p;
}

TEST_F(PatchApplyTest, RebuildsTheNewFileInPlaceOfTheBase) {
    // Over 32 KiB so that several output blocks are written; each method.
    Bytes base = Random(200000, 11);
    // The target reuses base bytes with a shifted start, a random insert in the middle and the
    // base's start again at the end, so the patch needs both copies and literals.
    Bytes target(base.begin() + 1000, base.begin() + 90000);
    Bytes r = Random(5000, 12);
    target.insert(target.begin() + 40000, r.begin(), r.end());
    target.insert(target.end(), base.begin(), base.begin() + 30000);
    for (uint8_t method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        // Each method runs against a new directory and new globals; otherwise the stream and
        // package from the previous round would still be open.
        TearDown();
        SetUp();
        FileSpec p = PatchOf(base, target, method);
        // With kSetTimes the entry's times are applied to the result; the three times are two
        // seconds apart.
        p.flags = entry::kSetTimes;
        p.times = {kTime2001, kTime2001 + 20000000, kTime2001 + 40000000};
        uint8_t* e = Prepare(base, p);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(Apply(e, 20, 60), 1) << gRun.runError;
        EXPECT_EQ(gRun.runError, 0);
        EXPECT_TRUE(Temp() == target);
        ExpectNoOutputLeft();
        EXPECT_EQ(gAnswer.asked, 0);
        struct stat st;
        ASSERT_EQ(stat(temp_.c_str(), &st), 0);
        // 978307204 is four seconds past kTime2001, so the third of the three times becomes the
        // modification time.
        EXPECT_EQ(st.st_mtime, 978307204);
        // Progress climbs within the range; it counts written blocks, so
        // the last, partly filled one is not in it (the run reports the top).
        ASSERT_GE(gProgress.size(), 2u);
        for (size_t i = 1; i < gProgress.size(); ++i) EXPECT_GT(gProgress[i], gProgress[i - 1]);
        // Strictly above 20 and below 60: the first report already counts one step, and the top is
        // left to the caller.
        EXPECT_GT(gProgress.front(), 20);
        EXPECT_LT(gProgress.back(), 60);
    }
}

// Even zero bytes done counts as one step, so the first report is above the start; a count past
// the announced total is capped at the top of the range.
TEST(PatchProgressTest, Arithmetic) {
    EXPECT_EQ(PatchProgress(0, 100000, 0, 100), 9);      // (1 * 100) / 11
    EXPECT_EQ(PatchProgress(49999, 100000, 0, 100), 45);  // 5 * 100 / 11
    EXPECT_EQ(PatchProgress(100000, 100000, 10, 20), 20);
    EXPECT_EQ(PatchProgress(0, 0, 10, 20), 20);           // small files: one step
    EXPECT_EQ(PatchProgress(900000, 100000, 0, 100), 100);  // more than announced
}

TEST_F(PatchApplyTest, MismatchRefusedKeepsTheBase) {
    Bytes base = Random(3000, 2);
    Bytes target(base.begin() + 100, base.end());
    FileSpec p = PatchOf(base, target, kMethodZlib);
    // A wrong checksum in the entry makes the rebuilt file fail the check after it is written.
    p.checksumOverride = 0x1234;
    uint8_t* e = Prepare(base, p);
    // Answering No refuses the result: the run error names the destination and T keeps the base.
    gAnswer.button = kIdNo;
    EXPECT_EQ(Apply(e), 0);
    EXPECT_EQ(gRun.runError, kErrChecksum);
    EXPECT_STREQ(gRun.runErrorArg, gDestination);
    EXPECT_EQ(gAnswer.asked, 1);
    EXPECT_EQ(gAnswer.text, std::string(gDestination) + " is damaged. Go on?");
    EXPECT_EQ(gAnswer.style, 0x24u);
    EXPECT_TRUE(Temp() == base);
    ExpectNoOutputLeft();
}

TEST_F(PatchApplyTest, MismatchAcceptedKeepsTheFileAsWritten) {
    Bytes base = Random(3000, 2);
    Bytes target(base.begin() + 100, base.end());
    for (bool switchGiven : {false, true}) {
        SCOPED_TRACE(switchGiven);
        TearDown();
        SetUp();
        FileSpec p = PatchOf(base, target, kMethodBzip2);
        // A wrong size gives the same mismatch as a wrong checksum.
        p.sizeOverride = 5;
        uint8_t* e = Prepare(base, p);
        // With acceptDamaged set the mismatch is accepted without asking; otherwise Yes accepts
        // it, and in both cases T holds what the patch wrote.
        gRun.acceptDamaged = switchGiven;  // /R: no question at all
        gAnswer.button = kIdYes;
        EXPECT_EQ(Apply(e), 1);
        EXPECT_EQ(gRun.runError, 0);
        EXPECT_EQ(gAnswer.asked, switchGiven ? 0 : 1);
        EXPECT_TRUE(Temp() == target);
        ExpectNoOutputLeft();
    }
}

TEST_F(PatchApplyTest, EmptyCommandSectionGivesAnEmptyFile) {
    Bytes base = Text("old contents");
    struct Case {
        Bytes contents;
        int asked;
    } cases[] = {{{}, 0}, {Text("x"), 1}};  // size 0 and checksum 0 match without a question
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        FileSpec p;
        p.contents = c.contents;
        // The command section is empty, so no literal is ever taken from the literal section.
        p.packed = EncodePatchSections({}, Text("unused"), 0);
        uint8_t* e = Prepare(base, p);
        gAnswer.button = kIdYes;
        EXPECT_EQ(Apply(e), 1);
        EXPECT_EQ(gAnswer.asked, c.asked);
        EXPECT_TRUE(Temp().empty());
    }
}

TEST_F(PatchApplyTest, OutputNameSkipsExistingFiles) {
    Bytes base = Random(1000, 4);
    Bytes target(base.rbegin(), base.rend());
    uint8_t* e = Prepare(base, PatchOf(base, target, 0));
    // The first output name is taken; the patch must pass over it and leave its contents alone.
    ASSERT_TRUE(WriteFileBytes(dir_ + "/app.$AA", Text("someone else's")));
    ASSERT_EQ(Apply(e), 1);
    EXPECT_TRUE(Temp() == target);
    Bytes other;
    ASSERT_TRUE(ReadAll(dir_ + "/app.$AA", &other));
    EXPECT_EQ(other, Text("someone else's"));
    EXPECT_FALSE(Exists(dir_ + "/app.$AB"));

    char name[kPathSize];
    // The dot belongs to the folder name, so the file has no extension and .$AA is appended.
    ASSERT_TRUE(PatchOutputName(name, sizeof name, "C:\\App.v2\\LICENSE"));
    EXPECT_STREQ(name, "C:\\App.v2\\LICENSE.$AA");
    // An existing extension is replaced, not extended.
    ASSERT_TRUE(PatchOutputName(name, sizeof name, "C:\\App\\readme.$$B"));
    EXPECT_STREQ(name, "C:\\App\\readme.$AA");
    // Eight bytes cannot hold the name with its new extension, so it is refused.
    EXPECT_FALSE(PatchOutputName(name, 8, "C:\\a.txt"));
    CodePage932 japanese;  // SO's second byte is 0x5C, not a separator
    ASSERT_TRUE(PatchOutputName(name, sizeof name, "C:\\App\\readme." SO));
    EXPECT_STREQ(name, "C:\\App\\readme.$AA");
}

// Damaged patch data ends the patch with a clean error; T stays as it was and
// no output file is left.
TEST_F(PatchApplyTest, DamagedPatchesFailCleanly) {
    // Flipping two bytes of a packed item leaves a compressed section that cannot be unpacked.
    Bytes base = Random(500, 6);
    Bytes bad = PackItem(Random(100, 7), kMethodZlib);
    bad[3] ^= 0xFF;
    bad[4] ^= 0xFF;
    // Section header for the damaged item: flag 1 marks it compressed, then a u16 length of 100
    // and a u16 packed length; the packed size has to stay below 256 to fit one byte.
    Bytes badSection = {1, 100, 0, (uint8_t)bad.size(), 0};
    badSection.insert(badSection.end(), bad.begin(), bad.end());
    struct Case {
        const char* what;
        Bytes patch;
        int error;
        enum { kDestination, kOutput, kSource, kNextVolume } argument;
    } cases[] = {
        {"command cut off", EncodePatchSections({0x84, 0x00, 0x01}, Text("abcde"), 0),
         kErrCannotRead, Case::kDestination},
        {"distance cut off", EncodePatchSections({0x0A, 0xD0, 0x00, 0x00}, {}, 0),
         kErrCannotRead, Case::kDestination},
        {"copy before the base", EncodePatchSections({0x05, 0xBE}, {}, 0), kErrCannotRead,
         Case::kDestination},
        {"copy past the base", EncodePatchSections({0x0A, 0x01, 0xEA}, {}, 0), kErrCannotRead,
         Case::kDestination},
        {"literals missing", EncodePatchSections({0x84}, Text("abc"), kMethodZlib),
         kErrCannotWrite, Case::kOutput},
        {"literal section empty", EncodePatchSections({0xA0, 0x80}, {}, 0), kErrCannotWrite,
         Case::kOutput},
        {"compressed section damaged", badSection, kErrInvalidData, Case::kSource},
        {"unknown method", {1, 5, 0, 2, 0, 7, 0}, kErrInvalidData, Case::kSource},
        {"packed length 0", {1, 5, 0, 0, 0}, kErrInvalidData, Case::kSource},
        // Reading on past the data area looks for the next volume.
        {"sections cut off by the end of the data", {0, 200, 0, 1, 2, 3}, kErrCannotRead,
         Case::kNextVolume},
        {"no literal section", {0, 1, 0, 0x80}, kErrCannotRead, Case::kNextVolume},
    };
    // Each case names what the error refers to: faults in the commands name the destination,
    // missing literals name the output file, bad compressed data names the setup file, and reading
    // past the data area names the next volume.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        FileSpec p;
        p.contents = Text("whatever");
        p.packed = c.patch;
        uint8_t* e = Prepare(base, p);
        // Every failure returns 0 without a question, leaves T as the base and removes the output
        // file.
        EXPECT_EQ(Apply(e), 0);
        EXPECT_EQ(gRun.runError, c.error);
        std::string arg = gRun.runErrorArg;
        switch (c.argument) {
        case Case::kDestination: EXPECT_EQ(arg, gDestination); break;
        case Case::kOutput: EXPECT_EQ(arg, dir_ + "/app.$AA"); break;
        case Case::kSource: EXPECT_EQ(arg, gRun.setupPath); break;
        case Case::kNextVolume: EXPECT_EQ(arg, dir_ + "/setup.D01"); break;
        }
        EXPECT_EQ(gAnswer.asked, 0);
        EXPECT_TRUE(Temp() == base);
        ExpectNoOutputLeft();
    }
}

// The base is deleted after Prepare, so opening it fails and the error names T.
TEST_F(PatchApplyTest, MissingBaseFileIsError16) {
    Bytes base = Random(100, 8);
    uint8_t* e = Prepare(base, PatchOf(base, Text("new"), 0));
    ASSERT_EQ(unlink(temp_.c_str()), 0);
    EXPECT_EQ(Apply(e), 0);
    EXPECT_EQ(gRun.runError, kErrCannotOpen);
    EXPECT_EQ(std::string(gRun.runErrorArg), temp_);
    ExpectNoOutputLeft();
}

}  // namespace
