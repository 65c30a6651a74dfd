// Reading the INI, registry and text-edit lists as the finish step does:
// scrambled records made by the package writer, and damaged ones.
#include <gtest/gtest.h>

#include <string>

#include "builder/writer.h"
#include "package/format.h"
#include "package/package.h"
#include "package/entry_lists.h"

namespace {

// The record as the package carries it: encoded, then scrambled.
builder::Bytes Scrambled(builder::Bytes list, uint8_t key) {
    // list arrives by value, so scrambling in place leaves the caller's plain bytes untouched.
    builder::Scramble(list, key);
    return list;
}

// Two identical registry entries and one text edit are encoded and scrambled with the keys the
// package uses. They are then opened with the same keys and walked, so the reader must give back
// each field and stop after the last item.
TEST(EntryLists, ReadBackWhatTheWriterStored) {
    builder::RegistryEntry r;
    r.root = 7;
    r.flags = 0x02;
    r.key = "Software\\Acme";
    r.valueName = "Minutes";
    r.data = "42";
    builder::TextEditEntry t;
    t.flags = 0x08;
    t.file = "notes.ini";
    t.text = "x=1";
    t.pattern = {'[', 'a', ']'};
    builder::Bytes reg = Scrambled(builder::EncodeRegistryList({r, r}), kRegistryListKey);
    builder::Bytes edits = Scrambled(builder::EncodeTextEditList({t}), kTextEditListKey);

    EntryList list;
    ASSERT_TRUE(OpenEntryList(RecordBlock{reg.data(), (uint32_t)reg.size()}, kRegistryListKey, &list));
    RegistryItem item;
    int n = 0;
    while (NextRegistryItem(&list, &item)) {
        ++n;
        EXPECT_EQ(item.root, 7u);
        EXPECT_EQ(item.flags, 0x02);
        EXPECT_STREQ(item.key, "Software\\Acme");
        EXPECT_STREQ(item.valueName, "Minutes");
        EXPECT_STREQ(item.data, "42");
    }
    EXPECT_EQ(n, 2);
    FreeEntryList(&list);

    ASSERT_TRUE(OpenEntryList(RecordBlock{edits.data(), (uint32_t)edits.size()}, kTextEditListKey, &list));
    TextEditItem edit;
    ASSERT_TRUE(NextTextEditItem(&list, &edit));
    EXPECT_EQ(edit.flags, 0x08);
    EXPECT_STREQ(edit.text, "x=1");
    // The pattern is bytes with a stored length and no terminator, so it is compared using
    // patternLength.
    EXPECT_EQ(std::string((const char*)edit.pattern, edit.patternLength), "[a]");
    EXPECT_FALSE(NextTextEditItem(&list, &edit));
    FreeEntryList(&list);
}

// Every strict prefix of a two-entry INI list must still open. Because the cut always falls before
// the end of the second entry, at most the first whole entry may be read back, and never a partial
// one.
TEST(EntryLists, DamagedListsEndWhereAnEntryNoLongerFits) {
    builder::IniEntry e;
    e.file = "a.ini";
    e.section = "s";
    e.key = "k";
    e.value = "v";
    builder::Bytes plain = builder::EncodeIniList({e, e});
    for (size_t cut = 0; cut < plain.size(); ++cut) {
        builder::Bytes part(plain.begin(), plain.begin() + cut);
        builder::Bytes stored = Scrambled(part, kIniListKey);
        EntryList list;
        ASSERT_TRUE(OpenEntryList(RecordBlock{stored.data(), (uint32_t)stored.size()}, kIniListKey, &list));
        IniItem item;
        int n = 0;
        while (NextIniItem(&list, &item)) ++n;
        EXPECT_LE(n, cut == plain.size() ? 2 : 1) << cut;
        FreeEntryList(&list);
    }
    // A pattern longer than what is left of the record.
    builder::TextEditEntry t;
    t.file = "f";
    t.text = "t";
    builder::Bytes edits = builder::EncodeTextEditList({t});
    // The stored pattern length becomes 1000, far more than the record has left, so reading the
    // item must fail instead of reading past the end.
    StoreU32(&edits[2 + 4], 1000);  // the pattern length
    edits = Scrambled(edits, kTextEditListKey);
    EntryList list;
    ASSERT_TRUE(OpenEntryList(RecordBlock{edits.data(), (uint32_t)edits.size()}, kTextEditListKey, &list));
    TextEditItem item;
    EXPECT_FALSE(NextTextEditItem(&list, &item));
    FreeEntryList(&list);
}

// Hex pairs may be separated by commas, spaces or nothing. A lone digit makes one byte, and an
// empty string makes none. DecimalValue skips leading spaces, takes a sign, and stops at the first
// non-digit. For example, "-1" wraps to 0xFFFFFFFF and "x" gives 0.
TEST(EntryLists, HexDataAndDecimalNumbers) {
    const struct { const char* rest; std::string bytes; } hex[] = {
        {"01,2f,FF", std::string("\x01\x2F\xFF", 3)},
        {"01 2f FF", std::string("\x01\x2F\xFF", 3)},
        {"012fFF", std::string("\x01\x2F\xFF", 3)},
        {"", ""},
        {"a", "\x0A"},
        {"zz,1", std::string("\x00\x01", 2)},  // a character that is no digit counts as 0
    };
    for (const auto& c : hex) {
        // Sixteen bytes is plenty, since the longest case yields three.
        uint8_t out[16];
        uint32_t n = ParseHexBytes(c.rest, out);
        EXPECT_EQ(std::string((const char*)out, n), c.bytes) << c.rest;
    }
    EXPECT_EQ(DecimalValue("42"), 42u);
    EXPECT_EQ(DecimalValue("  -1"), 0xFFFFFFFFu);
    EXPECT_EQ(DecimalValue("+7 minutes"), 7u);
    EXPECT_EQ(DecimalValue("x"), 0u);
}

}  // namespace
