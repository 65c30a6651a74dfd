#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "ui/formatted_text.h"

namespace {

// Runs as "tag:start-end@size", space separated, in list order.
std::string RunsOf(const ParsedText& p) {
    std::string s;
    for (uint32_t i = 0; i < p.runCount; ++i) {
        const FormattedRun& r = p.runs[i];
        if (!s.empty()) s += ' ';
        s += std::to_string(r.tag) + ":" + std::to_string(r.start) + "-" + std::to_string(r.end) + "@" +
             std::to_string(r.size);
    }
    return s;
}

// Link entries as "start=target", space separated, walking the block with the
// documented stride and checking that every byte between entries is zero.
std::string LinksOf(const ParsedText& p) {
    std::string s;
    size_t pos = 0;
    uint32_t count = 0;
    for (;;) {
        EXPECT_LE(pos + 4, (size_t)p.linkTableSize);
        if (pos + 4 > p.linkTableSize) break;
        uint32_t start = LoadU32(p.linkTable + pos);
        if (start == kLinkTableEnd) break;
        const char* target = (const char*)p.linkTable + pos + 4;
        size_t length = strnlen(target, p.linkTableSize - pos - 4);
        size_t next = pos + 8 + (length & ~(size_t)3);
        for (size_t i = pos + 4 + length; i < next; ++i) EXPECT_EQ(p.linkTable[i], 0) << "padding at " << i;
        if (!s.empty()) s += ' ';
        s += std::to_string(start) + "=" + std::string(target, length);
        pos = next;
        ++count;
    }
    EXPECT_EQ(pos + 4, (size_t)p.linkTableSize);
    EXPECT_EQ(count, p.linkCount);
    return s;
}

struct Parsed {
    ParsedText p;
    explicit Parsed(const char* text) { EXPECT_TRUE(ParseFormattedText(text, nullptr, 0, &p)); }
    ~Parsed() { FreeParsedText(&p); }
};

TEST(FormattedTextParse, TagsRunsAndLinks) {
    const struct {
        const char* in;
        const char* plain;
        const char* runs;
        const char* links;
    } cases[] = {
        // Size run closes first and so is applied first.
        {"<b><fontsize=12>Welcome</font></b>.", "Welcome.", "5:0-7@12 0:0-7@12", ""},
        // Unknown tags and closings without an opening stay as written.
        {"a<x>b", "a<x>b", "", ""},
        {"a</b>b", "a</b>b", "", ""},
        {"<b>a</b></b>", "a</b>", "0:0-1@0", ""},
        {"</link>x", "</link>x", "", ""},
        // A lone "<" anywhere, also right before a tag.
        {"<", "<", "", ""},
        {"a<", "a<", "", ""},
        {"<<b>x</b>", "<x", "0:1-2@0", ""},
        {"1 < 2 <b>", "1 < 2 ", "0:6-6@0", ""},
        // Tags are case-blind; "<black>" and "<blue>" are not "<b>".
        {"<LINK=readme.txt>Read me</LINK>", "Read me", "4:0-7@0", "0=readme.txt"},
        {"<B>x</b><I>y</I>", "xy", "0:0-1@0 1:1-2@0", ""},
        {"<black>k</black><blue>b</blue><b>B</b>", "kbB", "6:0-1@0 10:1-2@0 0:2-3@0", ""},
        {"<u>u</u><s>s</s><white>w</white><green>g</green>", "uswg",
         "2:0-1@0 3:1-2@0 7:2-3@0 9:3-4@0", ""},
        // An empty target makes a link run but no entry.
        {"<link=>x</link>", "x", "4:0-1@0", ""},
        // Only digits count; no digits read as 0.
        {"<fontsize=1a2>x</font>", "x", "5:0-1@12", ""},
        {"<fontsize=>x</font>", "x", "5:0-1@0", ""},
        {"<fontsize=abc>x</font>", "x", "5:0-1@0", ""},
        // Runs come in the order their closing tags appear.
        {"<red>x<blue>y</blue>z</red>", "xyz", "10:1-2@0 8:0-3@0", ""},
        // Reopening keeps the first position; the size value is shared and the
        // last one read wins.
        {"<b>a<b>b</b>", "ab", "0:0-2@0", ""},
        {"<fontsize=8>a<b>b</b><fontsize=20>c</font>", "abc", "0:1-2@8 5:0-3@20", ""},
        // Tags left open run to the end, in tag-index order after the closed ones.
        {"<u>a<b>b", "ab", "0:1-2@0 2:0-2@0", ""},
        {"<i>x</i>tail<b>", "xtail", "1:0-1@0 0:5-5@0", ""},
        {"<blue><b>open<fontsize=9>", "open", "0:0-4@9 5:4-4@9 10:0-4@9", ""},
        // A link left open adds no entry; its target runs to the end of the text.
        {"<link=abc", "", "4:0-0@0", ""},
        {"x<link=a>y", "xy", "4:1-2@0", ""},
        {"<fontsize=12", "", "5:0-0@12", ""},
        // The pending target is used once; a second "<link=" replaces it.
        {"<link=a>x</link><link=>y</link>", "xy", "4:0-1@0 4:1-2@0", "0=a"},
        {"<link=a>x<link=b>y</link>", "xy", "4:0-2@0", "0=b"},
        {"go <link=#InstallDir#\\a.txt>here</link>!", "go here!", "4:3-7@0", "3=#InstallDir#\\a.txt"},
        {"", "", "", ""},
        {"plain text", "plain text", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Parsed r(c.in);
        EXPECT_EQ(std::string(r.p.plain), c.plain);
        EXPECT_EQ(r.p.plainLength, strlen(c.plain));
        EXPECT_EQ(RunsOf(r.p), c.runs);
        EXPECT_EQ(LinksOf(r.p), c.links);
    }
}

TEST(FormattedTextParse, NullReadsAsEmpty) {
    Parsed r(nullptr);
    EXPECT_STREQ(r.p.plain, "");
    EXPECT_EQ(r.p.runCount, 0u);
    EXPECT_EQ(r.p.linkTableSize, 4u);
    EXPECT_FALSE(LinkTableHasEntries(r.p.linkTable));
}

// Targets of every length mod 4: the entries follow each other at
// 8 + (length rounded down to a multiple of 4) bytes, the NUL always inside.
TEST(FormattedTextParse, LinkTableLayout) {
    std::string text;
    std::vector<std::string> targets;
    for (int length = 1; length <= 9; ++length) {
        targets.push_back(std::string((size_t)length, (char)('a' + length)));
        text += "<link=" + targets.back() + ">" + std::to_string(length) + "</link>";
    }
    Parsed r(text.c_str());
    const uint8_t* t = r.p.linkTable;
    size_t pos = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& target = targets[i];
        EXPECT_EQ(LoadU32(t + pos), i);  // each link text is one digit
        EXPECT_EQ(std::string((const char*)t + pos + 4), target);
        EXPECT_EQ(t[pos + 4 + target.size()], 0);
        pos += 8 + (target.size() / 4) * 4;
    }
    EXPECT_EQ(LoadU32(t + pos), kLinkTableEnd);
    EXPECT_EQ(pos + 4, r.p.linkTableSize);

    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(std::string(FindLinkTargetIn(t, (uint32_t)i)), targets[i]);
    EXPECT_EQ(FindLinkTargetIn(t, 9), nullptr);
    EXPECT_EQ(FindLinkTargetIn(t, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(FindLinkTargetIn(nullptr, 0), nullptr);
}

TEST(FormattedTextParse, PlainTextGoesToCallerBufferWhenItFits) {
    const char* text = "<b>bold</b>";
    char big[12];  // strlen + 1
    ParsedText p;
    ASSERT_TRUE(ParseFormattedText(text, big, sizeof big, &p));
    EXPECT_EQ(p.plain, big);
    EXPECT_FALSE(p.ownsPlain);
    EXPECT_STREQ(big, "bold");
    FreeParsedText(&p);

    char small[11];
    ASSERT_TRUE(ParseFormattedText(text, small, sizeof small, &p));
    EXPECT_NE(p.plain, small);
    EXPECT_TRUE(p.ownsPlain);
    EXPECT_STREQ(p.plain, "bold");
    FreeParsedText(&p);
}

// Long inputs at the bounds: one run per closing tag plus all eleven left
// open, and link targets that fill most of the input. The sanitizers catch a
// write past the run list or the link table.
TEST(FormattedTextParse, LongInputsStayInBounds) {
    const char* allOpen = "<b><i><u><s><link=t><fontsize=7><black><white><red><green><blue>";
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "<b></b>";
    text += allOpen;
    {
        Parsed r(text.c_str());
        EXPECT_EQ(r.p.plainLength, 0u);
        ASSERT_EQ(r.p.runCount, 20000u + kTagCount);
        for (uint32_t k = 0; k < kTagCount; ++k) EXPECT_EQ(r.p.runs[20000 + k].tag, k);
    }

    text.clear();
    for (int i = 0; i < 3000; ++i) text += "<link=" + std::string((size_t)(i % 37) + 1, 'x') + "></link>";
    {
        Parsed r(text.c_str());
        EXPECT_EQ(r.p.runCount, 3000u);
        EXPECT_EQ(r.p.linkCount, 3000u);
        EXPECT_LE(r.p.linkTableSize, 4 + 8 * 3000 + text.size());
        EXPECT_EQ(std::string(FindLinkTargetIn(r.p.linkTable, 0)), "x");  // every link starts at 0
    }

    std::string plain(200000, 'p');
    plain[1000] = '<';
    Parsed r(plain.c_str());
    EXPECT_EQ(std::string(r.p.plain), plain);
    EXPECT_EQ(r.p.runCount, 0u);
}

TEST(FormattedTextParse, LineBreakPairsBeforeAnOffset) {
    const char* text = "a\r\nb\r\n\r\nc\n\rd\r";
    uint32_t length = (uint32_t)strlen(text);
    const struct { uint32_t offset, pairs; } cases[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 2}, {8, 3}, {11, 3}, {length, 3}, {1000, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(CountLineBreakPairs(text, length, c.offset), c.pairs) << c.offset;
}

}  // namespace
