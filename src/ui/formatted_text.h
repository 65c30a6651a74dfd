// Formatted text: the small tag language of the wizard's texts (<b>, <i>,
// <u>, <s>, <link=target>, <fontsize=n>, five colours). The parser turns a
// tagged text into plain text, a list of formatting runs and a table of link
// targets; the Win32 renderer (formatted_text_win32.h) applies them to a rich
// edit control. Nothing here calls the system.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum FormatTagIndex : uint32_t {
    kTagBold = 0,
    kTagItalic = 1,
    kTagUnderline = 2,
    kTagStrike = 3,
    kTagLink = 4,
    kTagFontSize = 5,
    kTagBlack = 6,
    kTagWhite = 7,
    kTagRed = 8,
    kTagGreen = 9,
    kTagBlue = 10,
    kTagCount = 11,
};

// Character-format mask bits of the rich edit control, with its numbers.
const uint32_t kFormatMaskLink = 0x20;
const uint32_t kFormatMaskSize = 0x80000000u;
const uint32_t kFormatMaskColour = 0x40000000u;

// One row of the tag table. Opening tags that end in '=' take an argument up
// to the next '>'. For the effect tags (bold ... link) mask is also the
// effect bit; for the colour tags colour is the COLORREF (0x00BBGGRR).
struct FormatTag {
    const char* open;
    const char* close;
    uint32_t mask;
    uint32_t colour;
};
extern const FormatTag kFormatTags[kTagCount];

// A stretch of plain text [start, end) formatted by one tag. size is the
// last <fontsize=> value read when the run ended (points).
struct FormattedRun {
    uint32_t tag;
    uint32_t start;
    uint32_t end;
    uint32_t size;
};

// End mark of a link table.
const uint32_t kLinkTableEnd = 0xFFFFFFFFu;

// The result of ParseFormattedText.
//  plain      the text without its tags, NUL-terminated; never longer than the
//             input. Either the caller's buffer or a block of its own.
//  runs       closed runs in the order their closing tags appear, then the
//             runs still open at the end in tag-index order.
//  linkTable  one block of entries: u32 plain-text start offset of the
//             <link=> tag, the target bytes, a NUL, zero padding; the next
//             entry starts 8 + (target length rounded down to a multiple of 4)
//             bytes after this one (always room for target and NUL, since
//             4 + 4 * (n / 4) >= n + 1). The block ends with kLinkTableEnd.
//             A caller that keeps it sets linkTable to null before
//             FreeParsedText.
struct ParsedText {
    char* plain;
    uint32_t plainLength;
    bool ownsPlain;
    FormattedRun* runs;
    uint32_t runCount;
    uint8_t* linkTable;
    uint32_t linkTableSize;  // bytes in use, end mark included
    uint32_t linkCount;
};

// Parses src (null reads as empty). The plain text goes to plainBuffer when
// it is given and holds at least strlen(src) + 1 bytes, otherwise to a block
// of its own. Returns true on success; false when memory ran out or the text
// is too long for 32-bit offsets, with *out left empty (nothing to free).
// Free the result with FreeParsedText.
bool ParseFormattedText(const char* src, char* plainBuffer, size_t plainCapacity, ParsedText* out);

// Releases the run list, the link table (unless taken) and the plain text
// when it is the parser's own. Leaves *parsed empty.
void FreeParsedText(ParsedText* parsed);

// The target of the entry of a link table whose start offset is startOffset,
// or null. A null table has no entries.
const char* FindLinkTargetIn(const uint8_t* table, uint32_t startOffset);

// True when a link table holds at least one entry.
bool LinkTableHasEntries(const uint8_t* table);

// Number of CR LF pairs that end before offset in text (length bytes). A rich
// edit control of version 2 keeps a CR LF pair as one character, so its
// character positions are plain offsets less this count.
uint32_t CountLineBreakPairs(const char* text, uint32_t length, uint32_t offset);
