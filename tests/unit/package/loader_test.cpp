/*
 * Checks the package loader through whole containers made by the builder and fixture helpers.
 * LoadBytes finds the signature, walks the records, checks them, and fills gPackage, gRun and
 * gStream. It returns 1 on success, and on failure returns 0 and sets gPackage.loadError. Other
 * tests cover string lookup, language slots, file entries, picture and background choice, and head
 * length. Default-folder derivation is tested through gUi hooks answered from in-memory tables.
 * The fixture resets the shared package, run and stream state before each test, so results do not
 * leak between tests.
 */
#include <gtest/gtest.h>

#include <map>

#include "../common/code_page_932.h"
#include "builder/writer.h"
#include "common/bytes.h"
#include "package_fixture.h"
#include "run/ui_hooks.h"

using namespace fixture;

namespace {

// gMessages counts the messages the loader shows through gUi.showMessage, and gLastMessage keeps
// the last text. SetUp resets the count.
int gMessages;
std::string gLastMessage;
// Each message is answered with kIdOk, as if the user acknowledged it.
int CountMessage(const char* text, unsigned) {
    ++gMessages;
    gLastMessage = text;
    return kIdOk;
}

class Loader : public ::testing::Test {
  protected:
    // gUi is rebuilt from a default UiHooks, so only showMessage is hooked unless a test sets
    // more. The screen size is what the loader compares background sizes with.
    void SetUp() override {
        ResetPackageState();
        ResetRunControl();
        ResetStreamState();
        gUi.queryRegistry = nullptr;
        gUi.readIni = nullptr;
        gUi.isFolder = nullptr;
        gUi.respell = nullptr;
        gUi.expand = nullptr;
        gUi = UiHooks();
        gUi.showMessage = CountMessage;
        gMessages = 0;
        gRun.screenWidth = 1920;
        gRun.screenHeight = 1080;
    }
    void TearDown() override {
        ResetPackageState();
        gUi = UiHooks();
    }
};

// Group 7 holds 32 strings: index 0 is the title and index 31 the invalid-data message the loader
// shows. Group 8 holds two, so index 2 is one past its end.
Language WithMessages() {
    Language l;
    Group g7(32);
    g7[0] = "Setup";
    g7[31] = "The package contains invalid data.";
    l.groups = {{7, g7}, {8, {"< Back", "Next >"}}};
    return l;
}

// The file list follows the second language record, so it belongs to that slot. After loading,
// slot 0 is current and has no files. Selecting slot 1 switches both the strings and the list of
// two entries. The 10-byte data area sets dataSize, the stream's remaining bytes, and a dataStart
// 4 bytes after dataOrigin.
TEST_F(Loader, ReadsRecordsAndSelectsTheFirstLanguage) {
    Bytes records = Records(WithMessages());
    Language second;
    second.groups = {{7, {"Installation"}}};
    builder::AppendRecord(records, kLanguageRecord, LanguageRecord(second));
    builder::AppendRecord(records, kFileListRecord, FileList({FileEntry("a.txt"), FileEntry("b\\c.txt")}));
    ASSERT_EQ(LoadBytes(Package(records, Bytes(10, 0x55))), 1);
    EXPECT_EQ(gPackage.languageCount, 2);
    EXPECT_EQ(gPackage.currentSlot, 0);
    EXPECT_STREQ(LookupString(7, 0), "Setup");
    EXPECT_EQ(gPackage.fileCount, 0u);
    SelectLanguage(1);
    EXPECT_STREQ(LookupString(7, 0), "Installation");
    ASSERT_EQ(gPackage.fileCount, 2u);
    uint32_t size = 0;
    uint8_t* e = FileEntryAt(1, &size);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(FileEntryString(e, size, 0), "b\\c.txt");
    // Index 5 lies past the entry's strings, and the lookup gives an empty string rather than
    // null.
    EXPECT_STREQ(FileEntryString(e, size, 5), "");
    EXPECT_EQ(gPackage.dataSize, 10u);
    EXPECT_EQ(gPackage.dataStart, gPackage.dataOrigin + 4);
    EXPECT_EQ(gStream.bytesLeft, 10u);
}

// Every bad lookup returns "": an index equal to the count, a negative index seen as unsigned, an
// absent group, and group numbers 13 and -1.
TEST_F(Loader, StringLookupNeverFails) {
    ASSERT_EQ(LoadBytes(Package(Records(WithMessages()))), 1);
    EXPECT_STREQ(LookupString(8, 1), "Next >");
    EXPECT_STREQ(LookupString(8, 2), "");      // index == count
    EXPECT_STREQ(LookupString(7, 32), "");
    EXPECT_STREQ(LookupString(7, -1), "");     // 0xFFFF as an unsigned index
    EXPECT_STREQ(LookupString(3, 0), "");      // absent group
    EXPECT_STREQ(LookupString(13, 0), "");
    EXPECT_STREQ(LookupString(-1, 0), "");
    Group g(36, "x");
    // The group has 36 strings, so index 36 is one past its end and gives "".
    EXPECT_STREQ(LookupStringIn(LanguageRecord({{{7, g}}}).data(), 9999, 7, 36), "");
}

// Records are passed over by their stored size: two zero-size records and five types the loader
// does not handle, 13 bytes each. The single language record after them must still be found.
TEST_F(Loader, SkipsEmptyIgnoredAndUnknownRecordsBySize) {
    Bytes r;
    builder::AppendRawRecord(r, kLanguageRecord, 0, 0, {});  // size 0: skipped before its type
    builder::AppendRawRecord(r, kConfigRecord, 0, 0, {});
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    for (uint16_t type : {0x1439, 0x143C, 0x1443, 0x1234, 0x7F7E})
        builder::AppendRecord(r, type, Bytes(13, 0xEE));
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(WithMessages()));
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    EXPECT_EQ(gPackage.languageCount, 1);
}

// The fixed-page handler reads 4 bytes of a 16-byte record. The title record after it is still
// found, so the loader advances by the record size and not by what the handler read.
TEST_F(Loader, HandlersThatReadLessLeaveTheNextHeaderAtItsPlace) {
    Bytes r = Records(WithMessages());
    Bytes fixed;
    builder::PutU16(fixed, 3);
    builder::PutU16(fixed, 0);
    builder::PutBytes(fixed, Bytes(12, 0x7F));  // tail the handler does not read
    builder::AppendRecord(r, kFixedPageRecord, fixed);
    builder::AppendRecord(r, kTitleRecord, Bytes{'T', 'i', 't', 'l', 'e', 0});
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    EXPECT_TRUE(gPackage.fixedPageRun);
    EXPECT_EQ(gPackage.fixedPage, 3);
    ASSERT_NE(gPackage.title.data, nullptr);
    EXPECT_STREQ((const char*)gPackage.title.data, "Title");
}

// The config and language records are compressed with the same method, once for each method.
TEST_F(Loader, DecodesCompressedPayloadsOfBothMethods) {
    for (uint8_t method : {kMethodZlib, kMethodBzip2}) {
        Bytes r;
        builder::AppendRecord(r, kConfigRecord, ConfigRecord(), method);
        builder::AppendRecord(r, kLanguageRecord, LanguageRecord(WithMessages()), method);
        ASSERT_EQ(LoadBytes(Package(r)), 1) << int(method);
        EXPECT_STREQ(LookupString(7, 0), "Setup");
    }
}

// Each case changes one byte of a zlib-compressed language record, counted from the start of that
// record. Every case must fail as a decode failure, not as invalid data.
TEST_F(Loader, RefusesDamagedCompressedPayloads) {
    Bytes good;
    builder::AppendRecord(good, kLanguageRecord, LanguageRecord(WithMessages()), kMethodZlib);
    struct Damage { const char* what; size_t at; uint8_t value; } cases[] = {
        {"unknown method", 8 + 4, 3},
        {"broken zlib header", 8 + 5, 0x00},
        {"flipped stream byte", 8 + 12, 0xA5},
        {"wrong unpacked size", 8 + 0, 0x01},
    };
    for (const Damage& d : cases) {
        Bytes lang = good;
        // XOR with 0 would leave the byte unchanged, so 0xFF is used in its place.
        lang[d.at] ^= d.value ? d.value : 0xFF;
        Bytes r;
        builder::AppendRecord(r, kConfigRecord, ConfigRecord());
        builder::PutBytes(r, lang);
        EXPECT_EQ(LoadBytes(Package(r)), 0) << d.what;
        EXPECT_EQ(gPackage.loadError, kLoadDecodeFailure) << d.what;
    }
}

// A default language ends its page sequence with page 13 and the 0xFF end mark. With fifteen 1s
// and no 0xFF within the first 14 bytes, nothing is written at positions 13 and 14.
TEST_F(Loader, AppendsTheClosingPageToThePageSequence) {
    Language l = WithMessages();
    ASSERT_EQ(LoadBytes(Package(Records(l))), 1);
    const uint8_t* seq = gPackage.currentLanguage + lang::kPageSequence;
    EXPECT_EQ(std::vector<uint8_t>(seq, seq + 6), (std::vector<uint8_t>{0, 3, 5, 6, 13, 0xFF}));

    l.pages = std::vector<uint8_t>(15, 1);  // no 0xFF within 14 bytes
    ASSERT_EQ(LoadBytes(Package(Records(l))), 1);
    seq = gPackage.currentLanguage + lang::kPageSequence;
    EXPECT_EQ(seq[13], 1);
    EXPECT_EQ(seq[14], 1);
}

// A data area one byte short makes the package incomplete. The message at group 7, index 31 is
// shown once, and only when the language has that text.
TEST_F(Loader, IncompleteDataAreaShowsTheInvalidDataMessage) {
    Bytes pkg = Package(Records(WithMessages()), Bytes(100, 1));
    pkg.resize(pkg.size() - 1);
    EXPECT_EQ(LoadBytes(pkg), 0);
    EXPECT_EQ(gPackage.loadError, kLoadIncomplete);
    EXPECT_EQ(gMessages, 1);
    EXPECT_EQ(gLastMessage, "The package contains invalid data.");

    // Without the message text nothing is shown.
    gMessages = 0;
    Bytes noText = Package(Records(), Bytes(5, 1));
    noText.pop_back();
    EXPECT_EQ(LoadBytes(noText), 0);
    EXPECT_EQ(gMessages, 0);
}

// A package with this fixed-page record loads even with 50 bytes of its data area missing, and no
// message is shown.
TEST_F(Loader, FixedPagePackageIsCompleteEvenWhenTruncated) {
    Bytes r = Records(WithMessages());
    builder::AppendRecord(r, kFixedPageRecord, Bytes{0xFF, 0xFF, 0, 0});
    Bytes pkg = Package(r, Bytes(100, 1));
    pkg.resize(pkg.size() - 50);
    EXPECT_EQ(LoadBytes(pkg), 1);
    EXPECT_EQ(gMessages, 0);
}

// On a stage run, the data area must be empty. The same package with 4 data bytes is refused as
// incomplete.
TEST_F(Loader, StageRunNeedsTheFileToEndAtTheDataArea) {
    gRun.stageNumber = 1;
    EXPECT_EQ(LoadBytes(Package(Records(WithMessages()))), 1);
    EXPECT_EQ(LoadBytes(Package(Records(WithMessages()), Bytes(4, 1))), 0);
    EXPECT_EQ(gPackage.loadError, kLoadIncomplete);
}

// The head a temporary copy takes is the file up to the data area: what
// the loader finds as the data start, and nothing when a record runs past
// the end of the file or there is no package.
TEST_F(Loader, TheHeadEndsWhereTheDataAreaBegins) {
    // The zero-size record must not change where the head ends. The head length is checked on a
    // real file against the dataStart the loader found, and the 300 data bytes must make up the
    // rest of the file.
    Bytes records = Records(WithMessages());
    builder::AppendRecord(records, 0x1439, Bytes());  // an empty record is skipped
    Bytes whole = Package(records, Bytes(300, 0x55));
    ASSERT_EQ(LoadBytes(whole), 1);
    uint32_t dataStart = gPackage.dataStart;
    TempFile file(whole);
    FileHandle h = FileOpenRead(file.path().c_str());
    EXPECT_EQ(PackageHeadLength(h), dataStart);
    FileClose(h);
    EXPECT_EQ(dataStart + 300, whole.size());

    // Cutting 6 bytes before the data start leaves the final record unfinished, so no head length
    // can be found.
    Bytes cut(whole.begin(), whole.begin() + (dataStart - 6));  // inside the end record
    TempFile truncated(cut);
    h = FileOpenRead(truncated.path().c_str());
    EXPECT_EQ(PackageHeadLength(h), 0u);
    FileClose(h);
    TempFile plain(Bytes(4000, 0x11));
    h = FileOpenRead(plain.path().c_str());
    EXPECT_EQ(PackageHeadLength(h), 0u);
    FileClose(h);
}

// The picture list claims a picture at offset 99 in an 8-byte record. Stage 2 never reads it and
// loads, while stage 0 reads it and refuses the package as invalid data.
TEST_F(Loader, StageRunSkipsPicturesAndBackgrounds) {
    Bytes r = Records(WithMessages());
    builder::AppendRecord(r, kPictureListRecord, Bytes{1, 0, 0, 0, 99, 0, 0, 0});  // invalid if read
    gRun.stageNumber = 2;
    EXPECT_EQ(LoadBytes(Package(r)), 1);
    EXPECT_EQ(gPackage.pictures.data, nullptr);
    gRun.stageNumber = 0;
    EXPECT_EQ(LoadBytes(Package(r)), 0);
    EXPECT_EQ(gPackage.loadError, kLoadInvalidData);
}

TEST_F(Loader, PictureListMayHaveEmptySlots) {
    Bytes dib;
    ASSERT_TRUE(builder::DibFromBmpFile(builder::MakeSolidBmpFile(2, 2, 0x80), &dib));
    // The count is 2. Offset 0 means picture 1 is absent, and picture 2 starts at 12, right after
    // the 12-byte table.
    Bytes list = {2, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0};  // picture 1: none; picture 2 at 12
    list.insert(list.end(), dib.begin(), dib.end());
    Bytes r = Records(WithMessages());
    builder::AppendRecord(r, kPictureListRecord, list);
    EXPECT_EQ(LoadBytes(Package(r)), 1) << gPackage.loadError;
    // At offset 13 the last byte of picture 2 falls outside the record, so the list is refused.
    list[8] = 13;  // picture 2 no longer where a whole picture fits
    Bytes bad = Records(WithMessages());
    builder::AppendRecord(bad, kPictureListRecord, list);
    EXPECT_EQ(LoadBytes(Package(bad)), 0);
}

// The signature sits at the end of the stub. Offset 1018 is refused and 1020 accepted. At the top,
// a stub of 1999994 bytes loads and one of 1999995 does not.
TEST_F(Loader, SignatureMustLieInItsWindow) {
    Bytes early = builder::AssembleContainer(builder::MakeTestStub(1019), Records(), {});
    early.erase(early.begin());  // signature now at 1018
    EXPECT_EQ(LoadBytes(early), 0);
    EXPECT_EQ(gPackage.loadError, kLoadNotFound);

    EXPECT_EQ(LoadBytes(builder::AssembleContainer(builder::MakeTestStub(1020), Records(), {})), 1);
    Bytes late = builder::AssembleContainer(builder::MakeTestStub(2000000 - 5), Records(), {});
    EXPECT_EQ(LoadBytes(late), 0);
    Bytes last = builder::AssembleContainer(builder::MakeTestStub(2000000 - 6), Records(), {});
    EXPECT_EQ(LoadBytes(last), 1);
}

// Each case breaks a single rule of the config, language, file-list, scope or fixed-page records.
// Each must be refused as invalid data, not as a decode failure or an incomplete package.
TEST_F(Loader, RefusesRecordsThatBreakTheFormat) {
    auto withLanguageBytes = [](Bytes lang) {
        Bytes r;
        builder::AppendRecord(r, kConfigRecord, ConfigRecord());
        builder::AppendRecord(r, kLanguageRecord, lang);
        return Package(r);
    };
    Bytes lang = LanguageRecord(WithMessages());
    struct Case { const char* what; Bytes pkg; } cases[] = {
        {"string offset outside record",
         [&] { Bytes l = lang; builder::SetU32(l, lang::kDisplayName, (uint32_t)l.size()); return withLanguageBytes(l); }()},
        {"string without terminator",
         [&] { Bytes l = lang; l.back() = 'x'; return withLanguageBytes(l); }()},
        {"group count too large",
         [&] { Bytes l = lang; builder::SetU16(l, LoadU32(&l[lang::kStringGroups + 28]), 999); return withLanguageBytes(l); }()},
        {"page number out of range",
         [&] { Bytes l = lang; l[lang::kPageSequence] = 14; return withLanguageBytes(l); }()},
        {"short language record", withLanguageBytes(Bytes(lang::kFixedSize - 1, 0))},
        {"short config record",
         [&] { Bytes r; builder::AppendRecord(r, kConfigRecord, Bytes(10, 0)); builder::AppendRecord(r, kLanguageRecord, lang); return Package(r); }()},
        {"no config record",
         [&] { Bytes r; builder::AppendRecord(r, kLanguageRecord, lang); return Package(r); }()},
        {"no language", [&] { Bytes r; builder::AppendRecord(r, kConfigRecord, ConfigRecord()); return Package(r); }()},
        {"file list before any language",
         [&] { Bytes r; builder::AppendRecord(r, kConfigRecord, ConfigRecord()); builder::AppendRecord(r, kFileListRecord, FileList({})); builder::AppendRecord(r, kLanguageRecord, lang); return Package(r); }()},
        {"layout offset outside record",
         [&] { Bytes c = ConfigRecord(); builder::SetU32(c, config::kLayoutTable + 8, (uint32_t)c.size() - 10); Bytes r; builder::AppendRecord(r, kConfigRecord, c); builder::AppendRecord(r, kLanguageRecord, lang); return Package(r); }()},
        {"entry name runs out of its entry",
         [&] { Bytes e = FileEntry("abc"); e.back() = 'x'; Bytes r = Records(WithMessages()); builder::AppendRecord(r, kFileListRecord, FileList({e, FileEntry("d")})); return Package(r); }()},
        {"entry count larger than record",
         [&] { Bytes l = FileList({FileEntry("a")}); builder::SetU32(l, 0, 2); Bytes r = Records(WithMessages()); builder::AppendRecord(r, kFileListRecord, l); return Package(r); }()},
        {"entry with version block too short",
         [&] { Bytes e = FileEntry("a"); builder::SetU32(e, entry::kFlags, entry::kCheckVersion); Bytes r = Records(WithMessages()); builder::AppendRecord(r, kFileListRecord, FileList({e})); return Package(r); }()},
        {"patch base missing",
         [&] { Bytes r = Records(WithMessages()); Bytes e = FileEntry("p", 0, entry::kStatePatch); builder::SetU32(e, entry::kBaseIndex, 5); builder::AppendRecord(r, kFileListRecord, FileList({e})); return Package(r); }()},
        {"short scope record",
         [&] { Bytes r; builder::AppendRecord(r, kConfigRecord, ConfigRecord()); builder::AppendRecord(r, kScopeRecord, Bytes(7, 0)); builder::AppendRecord(r, kLanguageRecord, lang); return Package(r); }()},
        {"unknown privileges",
         [&] { Bytes r; builder::AppendRecord(r, kConfigRecord, ConfigRecord()); builder::AppendRecord(r, kScopeRecord, Bytes{3, 0, 0, 0, 0, 0, 0, 0}); builder::AppendRecord(r, kLanguageRecord, lang); return Package(r); }()},
        {"fixed language not loaded",
         [&] { Bytes r = Records(WithMessages()); builder::AppendRecord(r, kFixedPageRecord, Bytes{0, 0, 1, 0}); return Package(r); }()},
    };
    // The loader must report kLoadInvalidData for every case, not just any failure.
    for (const Case& c : cases) {
        EXPECT_EQ(LoadBytes(c.pkg), 0) << c.what;
        EXPECT_EQ(gPackage.loadError, kLoadInvalidData) << c.what;
    }
}

// Sixteen language records load, and a seventeenth makes the package fail.
TEST_F(Loader, RefusesMoreThanSixteenLanguages) {
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    for (int i = 0; i < 16; ++i) builder::AppendRecord(r, kLanguageRecord, LanguageRecord(Language()));
    EXPECT_EQ(LoadBytes(Package(r)), 1);
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(Language()));
    EXPECT_EQ(LoadBytes(Package(r)), 0);
}

// Every strict prefix of the package must be refused. Then each byte from offset 1020 on is
// flipped in turn. The result is not checked, only that LoadBytes returns.
TEST_F(Loader, TruncatedOrFlippedPackagesEndCleanly) {
    Bytes r = Records(WithMessages());
    builder::AppendRecord(r, kFileListRecord, FileList({FileEntry("a", entry::kCheckVersion | entry::kSetTimes), FileEntry("b")}), kMethodZlib);
    Bytes pkg = Package(r, Bytes(16, 7));
    for (size_t n = 0; n < pkg.size(); ++n) {
        Bytes cut(pkg.begin(), pkg.begin() + n);
        EXPECT_EQ(LoadBytes(cut), 0) << n;
    }
    for (size_t i = 1020; i < pkg.size(); ++i) {
        Bytes flipped = pkg;
        flipped[i] ^= 0x5A;
        LoadBytes(flipped);  // must not crash or read outside a block
    }
}

// For a 1920x1080 screen, the table expects the smallest size that covers the screen. When none
// covers it, the largest is expected, and of equal sizes the first. An empty list gives -1.
TEST_F(Loader, ChoosesTheBackgroundForTheScreen) {
    auto list = [](std::vector<std::pair<int, int>> sizes) {
        Bytes b;
        builder::PutU32(b, (uint32_t)sizes.size());
        for (auto s : sizes) { builder::PutU32(b, s.first); builder::PutU32(b, s.second); }
        return b;
    };
    struct Case { std::vector<std::pair<int, int>> sizes; int expected; } cases[] = {
        {{{1024, 768}, {1920, 1080}}, 1},
        {{{1280, 1024}, {2560, 1600}}, 1},
        {{{2560, 1600}, {1280, 1024}}, 0},
        {{{800, 600}, {1280, 1024}}, 1},
        {{{800, 600}, {1024, 768}}, 1},
        {{{3000, 2000}, {2560, 1600}}, 1},
        {{{1920, 1080}, {1920, 1080}}, 0},
        {{}, -1},
    };
    for (const Case& c : cases) {
        Bytes b = list(c.sizes);
        EXPECT_EQ(ChooseBackground(b.data(), (uint32_t)b.size(), 1920, 1080), c.expected);
    }
    // A count of 1000 entries cannot fit the record, so no background is chosen.
    Bytes bad = list({{1, 1}});
    builder::SetU32(bad, 0, 1000);
    EXPECT_EQ(ChooseBackground(bad.data(), (uint32_t)bad.size(), 1920, 1080), -1);
}

// Builds a 1x1, 32-bit bitmap file: a 14-byte file header, the 40-byte info header, and one pixel
// of tag bytes at offset 54.
Bytes SolidBitmapFile(uint8_t tag) {
    Bytes dib;
    builder::PutU32(dib, 40); builder::PutU32(dib, 1); builder::PutU32(dib, 1);
    builder::PutU16(dib, 1); builder::PutU16(dib, 32);
    for (int i = 0; i < 6; ++i) builder::PutU32(dib, 0);
    builder::PutBytes(dib, Bytes{tag, tag, tag, 0});
    Bytes file{'B', 'M'};
    builder::PutU32(file, 14 + (uint32_t)dib.size());
    builder::PutU32(file, 0);
    builder::PutU32(file, 14 + 40);
    builder::PutBytes(file, dib);
    return file;
}

// The screen-size list picks index 1 (2560x1600 covers 1920x1080). So the second background record
// after the list is kept, and the record before the list is ignored. Byte 54 is the kept file's
// pixel, tagged 2.
TEST_F(Loader, KeepsOnlyTheChosenBackgroundRecord) {
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    builder::AppendRecord(r, kBackgroundRecord, SolidBitmapFile(9));  // before the list: skipped
    Bytes list;
    builder::PutU32(list, 2);
    for (int v : {1280, 1024, 2560, 1600}) builder::PutU32(list, v);
    builder::AppendRecord(r, kScreenSizeListRecord, list);
    builder::AppendRecord(r, kBackgroundRecord, SolidBitmapFile(1));
    builder::AppendRecord(r, kBackgroundRecord, SolidBitmapFile(2));
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(WithMessages()));
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    ASSERT_NE(gPackage.background.data, nullptr);
    EXPECT_EQ(gPackage.background.data[14 + 40], 2);
}

// Default folder derivation with system lookups answered from tables.
std::map<std::string, std::string> gRegistry;  // "root|subkey|value" -> data
// gIni keys are "file|section|key". gFolders lists the paths FakeIsFolder reports as existing
// folders.
std::map<std::string, std::string> gIni;       // "file|section|key" -> value
std::vector<std::string> gFolders;

// A found value is copied into out within cap bytes and true is returned. An absent key returns
// false, as a missing registry value would.
bool FakeRegistry(uint32_t root, const char* subkey, const char* value, char* out, uint32_t cap) {
    auto it = gRegistry.find(std::to_string(root) + "|" + subkey + "|" + value);
    if (it == gRegistry.end()) return false;
    CopyBounded(out, cap, it->second.c_str());
    return true;
}
bool FakeIni(const char* file, const char* section, const char* key, char* out, uint32_t cap) {
    auto it = gIni.find(std::string(file) + "|" + section + "|" + key);
    if (it == gIni.end()) return false;
    CopyBounded(out, cap, it->second.c_str());
    return true;
}
bool FakeIsFolder(const char* path) {
    for (const std::string& f : gFolders)
        if (f == path) return true;
    return false;
}
// Replaces the first "#ProgramFiles#" (14 characters) with "C:\Program Files" and writes the
// result back within cap.
void FakeExpand(char* text, uint32_t cap) {
    std::string s = text;
    size_t at = s.find("#ProgramFiles#");
    if (at != std::string::npos) s.replace(at, 14, "C:\\Program Files");
    CopyBounded(text, cap, s.c_str());
}

TEST_F(Loader, DerivesTheDefaultFolder) {
    gUi.queryRegistry = FakeRegistry;
    gUi.readIni = FakeIni;
    gUi.isFolder = FakeIsFolder;
    gUi.expand = FakeExpand;
    CodePage932 japanese;  // letters whose second byte is a backslash stay whole
    gFolders = {"C:\\Games\\Old", "C:\\Games", "D:\\Tools", "C:\\" HYO "\\" SO};
    gIni = {{"C:\\Program Files\\app.ini|Paths|Home", "D:\\Tools"}};
    gRegistry = {
        {"2|Software\\A|Path", "C:\\Games\\Old"},
        {"2|Software\\B|Path", "\"C:\\Games\\Old\\run.exe\""},
        {"1|Software\\C|Second", "C:\\Games\\Old"},
        {"2|Software\\D|Path", "C:\\Nowhere"},
        {"2|Software\\E|Path", "\"\""},
        {"1|Software\\F|Path", "C:\\Games\\Old\\file.txt"},
        {"2|Software\\G|" SO, "C:\\Games"},
        {"2|Software\\H|Path", "C:\\" HYO "\\" SO},
    };
    struct Case { const char* what; uint32_t root; const char* subkey; const char* value; const char* text; bool ini; const char* expected; } cases[] = {
        {"existing folder", 2, "Software\\A", "Path", "#ProgramFiles#\\App", false, "C:\\Games\\Old"},
        {"quoted file path", 2, "Software\\B", "Path", "#ProgramFiles#\\App", false, "C:\\Games\\Old"},
        {"root 4 falls back to the second name", 4, "Software\\C", "First\\Second", "x", false, "C:\\Games\\Old"},
        {"missing folder keeps the default", 2, "Software\\D", "Path", "#ProgramFiles#\\App", false, "C:\\Program Files\\App"},
        {"empty quotes keep the default", 2, "Software\\E", "Path", "#ProgramFiles#\\App", false, "C:\\Program Files\\App"},
        {"other root index means the current user", 7, "Software\\F", "Path", "x", false, "C:\\Games\\Old"},
        {"parent of the found folder", 2, "Software\\A", "Path", "#PARENT#", false, "C:\\Games"},
        {"INI value when the registry has none", 2, "Software\\None", "Path", "x", true, "D:\\Tools"},
        {"root 4 splits after a double-byte name", 4, "Software\\G", SO "\\Second", "x", false, "C:\\Games"},
        {"parent of a double-byte folder", 2, "Software\\H", "Path", "#PARENT#", false, "C:\\" HYO},
    };
    for (const Case& c : cases) {
        Language l = WithMessages();
        l.folderRoot = c.root;
        l.subkey = c.subkey;
        l.valueName = c.value;
        l.defaultFolder = c.text;
        if (c.ini) {
            l.iniFile = "#ProgramFiles#\\app.ini";
            l.iniSection = "Paths";
            l.iniKey = "Home";
        }
        // The folder is cleared so the expected value can only come from this load.
        gRun.installFolder[0] = 0;
        ASSERT_EQ(LoadBytes(Package(Records(l))), 1) << c.what;
        EXPECT_STREQ(gRun.installFolder, c.expected) << c.what;
    }
}

// The scope record, before the languages: who the install is for; a
// per-user install looks up the folder value of root 4 under HKCU alone.
TEST_F(Loader, TheScopeRecordSaysWhoTheInstallIsFor) {
    gUi.queryRegistry = FakeRegistry;
    gUi.isFolder = FakeIsFolder;
    gUi.expand = FakeExpand;
    gFolders = {"C:\\Machine", "C:\\User"};
    gRegistry = {{"2|Software\\S|Path", "C:\\Machine"}, {"1|Software\\S|Path", "C:\\User"}};
    struct Case {
        const char* what;
        uint8_t privileges;
        bool ntFamily, limitedUser, perUser;
        const char* folder;
    } cases[] = {
        {"admin", 0, true, true, false, "C:\\Machine"},
        {"user", 1, true, false, true, "C:\\User"},
        {"user on the 9x family", 1, false, false, false, "C:\\Machine"},
        {"highest, elevated", 2, true, false, false, "C:\\Machine"},
        {"highest, not elevated", 2, true, true, true, "C:\\User"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gRun.ntFamily = c.ntFamily;
        gRun.limitedUser = c.limitedUser;
        gRun.installFolder[0] = 0;
        Language l = WithMessages();
        l.folderRoot = 4;
        l.subkey = "Software\\S";
        l.valueName = "Path";
        l.defaultFolder = "x";
        Bytes r;
        builder::AppendRecord(r, kConfigRecord, ConfigRecord());
        builder::AppendRecord(r, kScopeRecord, Bytes{c.privileges, 0, 0, 0, 1, 0, 0, 0});
        builder::AppendRecord(r, kLanguageRecord, LanguageRecord(l));
        ASSERT_EQ(LoadBytes(Package(r)), 1);
        EXPECT_EQ(gPackage.privileges, c.privileges);
        EXPECT_EQ(gRun.perUser, c.perUser);
        EXPECT_TRUE(gPackage.associations);
        EXPECT_STREQ(gRun.installFolder, c.folder);
    }
}

// Each language slot keeps its own folder. An edit made while slot 0 is current is kept for that
// slot and comes back on returning to it. An out-of-range slot leaves the current slot unchanged.
TEST_F(Loader, EachLanguageKeepsItsOwnFolder) {
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    Language a = WithMessages(), b = WithMessages();
    a.defaultFolder = "C:\\A";
    b.defaultFolder = "C:\\B";
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(a));
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(b));
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    EXPECT_STREQ(gRun.installFolder, "C:\\A");
    CopyBounded(gRun.installFolder, kPathSize, "C:\\Edited");
    SelectLanguage(1);
    EXPECT_STREQ(gRun.installFolder, "C:\\B");
    SelectLanguage(0);
    EXPECT_STREQ(gRun.installFolder, "C:\\Edited");
    SelectLanguage(5);  // no such slot: nothing changes
    EXPECT_EQ(gPackage.currentSlot, 0);
}

}  // namespace
