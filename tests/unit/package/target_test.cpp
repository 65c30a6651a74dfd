// The target record: each slot's language identifier and the flags, read
// whole or refused whole; the choice of a slot for the user's language.
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "package_fixture.h"

using namespace fixture;

namespace {

class Target : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPackageState();
        ResetRunControl();
        ResetStreamState();
        gUi = UiHooks();
    }
    void TearDown() override { ResetPackageState(); }
};

Bytes TargetPayload(uint32_t flags, std::vector<uint16_t> ids, size_t extra = 0) {
    Bytes t;
    builder::PutU32(t, flags);
    builder::PutU16(t, (uint16_t)ids.size());
    for (uint16_t id : ids) builder::PutU16(t, id);
    t.resize(t.size() + extra, 0xAB);
    return t;
}

// Two languages whose page sequences start with the language page.
Bytes TwoLanguages() {
    Language l;
    l.pages = {kLanguagePageNumber, 0, 3, 5, 6};
    Bytes r = Records(l);
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(l));
    return r;
}

TEST_F(Target, ReadsTheRecordAndPassesOverWhatALaterVersionAdds) {
    Bytes r = TwoLanguages();
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    EXPECT_EQ(gPackage.targetCount, -1);  // a package without the record: as before
    EXPECT_EQ(gPackage.targetFlags, 0u);
    // Unknown flag bits and trailing bytes belong to later versions.
    builder::AppendRecord(r, kTargetRecord, TargetPayload(0x80000000u | target::kAutoLanguage,
                                                          {0x0409, 0x040C}, 5));
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    EXPECT_EQ(gPackage.targetCount, 2);
    EXPECT_TRUE(gPackage.targetFlags & target::kAutoLanguage);
    EXPECT_FALSE(gPackage.targetFlags & target::kX64);
    EXPECT_EQ(gPackage.languageIds[0], 0x0409);
    EXPECT_EQ(gPackage.languageIds[1], 0x040C);
    // Written compressed, it reads the same.
    Bytes z = TwoLanguages();
    builder::AppendRecord(z, kTargetRecord, TargetPayload(target::kX64, {0x0407, 0}), kMethodZlib);
    ASSERT_EQ(LoadBytes(Package(z)), 1);
    EXPECT_EQ(gPackage.targetFlags, target::kX64);
    EXPECT_EQ(gPackage.languageIds[0], 0x0407);
}

TEST_F(Target, ADamagedRecordRefusesThePackage) {
    Bytes ok = TargetPayload(target::kAutoLanguage, {0x0409, 0x040C});
    struct Case { const char* what; Bytes payload; } cases[] = {
        {"shorter than its fixed part", Bytes(ok.begin(), ok.begin() + 5)},
        {"identifiers cut off", Bytes(ok.begin(), ok.end() - 1)},
        {"fewer slots than languages", TargetPayload(target::kAutoLanguage, {0x0409})},
        {"more slots than languages", TargetPayload(0, {0x0409, 0x040C, 0x0407})},
        {"more slots than a package holds",
         [&] { Bytes t = ok; builder::SetU16(t, target::kCount, 17); return t; }()},
    };
    for (const Case& c : cases) {
        Bytes r = TwoLanguages();
        builder::AppendRecord(r, kTargetRecord, c.payload);
        EXPECT_EQ(LoadBytes(Package(r)), 0) << c.what;
        EXPECT_EQ(gPackage.loadError, kLoadInvalidData) << c.what;
    }
}

TEST_F(Target, MatchesTheExactLanguageThenThePrimaryOne) {
    const uint16_t ids[] = {0x0409, 0x0C0C, 0x040C, 0x0809, 0};
    struct Case { uint16_t user; int slot; } cases[] = {
        {0x040C, 2},  // French (France): its own slot, not the Canadian one before it
        {0x0C0C, 1},
        {0x080C, 1},  // French (Belgium): the first French slot
        {0x0809, 3},
        {0x1009, 0},  // English (Canada): the first English slot
        {0x0407, -1},  // German: none
        {0x0000, -1},  // a slot without an identifier never matches
    };
    for (const Case& c : cases) EXPECT_EQ(MatchLanguageSlot(ids, 5, c.user), c.slot) << std::hex << c.user;
}

TEST_F(Target, DropsTheLanguagePageFromEverySlot) {
    Language l;
    l.pages = {0, kLanguagePageNumber, 3, 5, 6};
    Bytes r = Records(l);
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(l));
    ASSERT_EQ(LoadBytes(Package(r)), 1);
    DropLanguagePage();
    for (int slot = 0; slot < 2; ++slot) {
        const uint8_t* seq = gPackage.slots[slot].language.data + lang::kPageSequence;
        const uint8_t want[] = {0, 3, 5, 6, kClosingPage, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(seq, seq + sizeof want), Bytes(want, want + sizeof want)) << slot;
    }
}

}  // namespace
