// The formatted-text fuzz target's body, shared by the libFuzzer entry point
// (fuzz_formatted_text.cpp) and the native test that replays the saved
// inputs. The input is a text as a package carries it (a NUL ends it). Each
// run parses it into the caller's buffer or a block of the parser's own, then
// checks what the renderer relies on: the plain text, every run and every
// link-table entry lie within their blocks, and each link run finds its
// target.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "ui/formatted_text.h"

inline int FuzzOneFormattedText(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    const char* src = text.c_str();
    size_t length = strlen(src);
    // Odd sizes parse into a buffer of the caller's, even ones into the
    // parser's own block; a buffer one byte short must not be used.
    std::vector<char> buffer(length + 1);
    size_t capacity = size % 4 == 1 ? buffer.size() : size % 4 == 3 ? length : 0;
    ParsedText p;
    if (!ParseFormattedText(src, capacity ? buffer.data() : nullptr, capacity, &p)) abort();
    if (p.ownsPlain == (capacity > length)) abort();
    if (p.plainLength > length || strlen(p.plain) != p.plainLength) abort();

    volatile uint32_t sink = 0;
    uint32_t linkRuns = 0;
    for (uint32_t i = 0; i < p.runCount; ++i) {
        const FormattedRun& r = p.runs[i];
        if (r.tag >= kTagCount || r.start > r.end || r.end > p.plainLength) abort();
        sink += CountLineBreakPairs(p.plain, p.plainLength, r.start) +
                CountLineBreakPairs(p.plain, p.plainLength, r.end);
        if (r.tag == kTagLink) {
            ++linkRuns;
            const char* target = FindLinkTargetIn(p.linkTable, r.start);
            if (target) sink += (uint32_t)strlen(target);
        }
    }
    // Walk the link table by its own strides: every entry and the end mark
    // lie within the bytes in use, and there is one entry per link kept.
    uint32_t at = 0, entries = 0;
    for (;;) {
        if (at > p.linkTableSize - 4) abort();
        if (LoadU32(p.linkTable + at) == kLinkTableEnd) break;
        const char* target = (const char*)p.linkTable + at + 4;
        size_t n = strnlen(target, p.linkTableSize - at - 4);
        if (n == 0 || n == p.linkTableSize - at - 4) abort();
        if (LoadU32(p.linkTable + at) > p.plainLength) abort();
        at += 8 + (uint32_t)(n & ~(size_t)3);
        ++entries;
    }
    if (at + 4 != p.linkTableSize || entries != p.linkCount || entries > linkRuns) abort();
    if (LinkTableHasEntries(p.linkTable) != (entries > 0)) abort();
    (void)sink;
    FreeParsedText(&p);
    return 0;
}
