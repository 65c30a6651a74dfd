#include "ui/formatted_text.h"

#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"

const FormatTag kFormatTags[kTagCount] = {
    {"<b>", "</b>", 0x1, 0},
    {"<i>", "</i>", 0x2, 0},
    {"<u>", "</u>", 0x4, 0},
    {"<s>", "</s>", 0x8, 0},
    {"<link=", "</link>", kFormatMaskLink, 0},
    {"<fontsize=", "</font>", kFormatMaskSize, 0},
    {"<black>", "</black>", kFormatMaskColour, 0x00000000},
    {"<white>", "</white>", kFormatMaskColour, 0x00FFFFFF},
    {"<red>", "</red>", kFormatMaskColour, 0x000000FF},
    {"<green>", "</green>", kFormatMaskColour, 0x0000FF00},
    {"<blue>", "</blue>", kFormatMaskColour, 0x00FF0000},
};

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Length of tag when text starts with it (ASCII case-blind), else 0.
size_t MatchTag(const char* text, const char* tag) {
    size_t n = 0;
    for (; tag[n]; ++n)
        if (LowerAscii(text[n]) != tag[n]) return 0;  // also stops at text's NUL
    return n;
}

// Occurrences of needle (lower case) in text, case-blind.
size_t CountMatches(const char* text, const char* needle) {
    size_t count = 0;
    for (const char* p = strchr(text, '<'); p; p = strchr(p + 1, '<'))
        if (MatchTag(p, needle)) ++count;
    return count;
}

uint32_t LinkEntryStride(uint32_t targetLength) { return 8 + (targetLength & ~3u); }

}  // namespace

bool ParseFormattedText(const char* src, char* plainBuffer, size_t plainCapacity, ParsedText* out) {
    memset(out, 0, sizeof *out);
    if (!src) src = "";
    size_t srcLength = strlen(src);
    if (srcLength >= 0x7FFFFFFF) return false;  // offsets are 32-bit

    // Bounds. Every closing tag starts with "</", so the run list needs at most
    // one record per "</" plus one per tag left open. Each link entry takes a
    // "</link>" and a target that is a distinct piece of the input, so the
    // entries need at most 8 bytes each plus the input length.
    size_t closings = CountMatches(src, "</");
    size_t linkClosings = CountMatches(src, "</link>");
    size_t runCapacity = closings + kTagCount;
    size_t linkCapacity = 4 + (linkClosings ? 8 * linkClosings + srcLength : 0);

    ParsedText r;
    memset(&r, 0, sizeof r);
    if (plainBuffer && plainCapacity > srcLength) {
        r.plain = plainBuffer;
    } else {
        r.plain = (char*)AllocBlock(srcLength + 1);
        r.ownsPlain = true;
    }
    r.runs = (FormattedRun*)AllocBlock(runCapacity * sizeof(FormattedRun));
    r.linkTable = (uint8_t*)AllocBlock(linkCapacity);
    if (!r.plain || !r.runs || !r.linkTable) {
        FreeParsedText(&r);
        return false;
    }

    int64_t openAt[kTagCount];
    for (int64_t& o : openAt) o = -1;
    uint32_t sizeValue = 0;
    const char* pendingTarget = nullptr;
    uint32_t pendingLength = 0;
    uint32_t plainLength = 0;
    uint32_t linkSize = 0;

    const char* p = src;
    for (;;) {
        const char* lt = strchr(p, '<');
        if (!lt) break;
        memcpy(r.plain + plainLength, p, (size_t)(lt - p));
        plainLength += (uint32_t)(lt - p);
        p = lt;

        bool matched = false;
        for (uint32_t k = 0; k < kTagCount && !matched; ++k) {
            if (size_t n = MatchTag(p, kFormatTags[k].open)) {
                matched = true;
                if (openAt[k] < 0) openAt[k] = plainLength;
                p += n;
                if (k == kTagLink || k == kTagFontSize) {
                    const char* gt = strchr(p, '>');
                    const char* argEnd = gt ? gt : p + strlen(p);
                    if (k == kTagLink) {
                        pendingTarget = p;
                        pendingLength = (uint32_t)(argEnd - p);
                    } else {
                        // Digits count, anything else is skipped; the value wraps
                        // rather than overflows on absurd input.
                        sizeValue = 0;
                        for (const char* d = p; d < argEnd; ++d)
                            if (*d >= '0' && *d <= '9') sizeValue = sizeValue * 10 + (uint32_t)(*d - '0');
                    }
                    p = gt ? gt + 1 : argEnd;
                }
            } else if (size_t n = MatchTag(p, kFormatTags[k].close)) {
                if (openAt[k] < 0) break;  // a closing without its opening stays as text
                matched = true;
                r.runs[r.runCount++] = FormattedRun{k, (uint32_t)openAt[k], plainLength, sizeValue};
                if (k == kTagLink && pendingLength != 0) {
                    uint8_t* entry = r.linkTable + linkSize;
                    StoreU32(entry, (uint32_t)openAt[k]);
                    memcpy(entry + 4, pendingTarget, pendingLength);  // NUL and padding: zeroed block
                    linkSize += LinkEntryStride(pendingLength);
                    ++r.linkCount;
                    pendingLength = 0;
                }
                openAt[k] = -1;
                p += n;
            }
        }
        if (!matched) r.plain[plainLength++] = *p++;
    }

    // Tags left open run to the end of the text: the text after the last tag
    // is formatted too, as a reader of "<b>Note" expects.
    size_t rest = strlen(p);
    memcpy(r.plain + plainLength, p, rest);
    plainLength += (uint32_t)rest;
    r.plain[plainLength] = '\0';
    for (uint32_t k = 0; k < kTagCount; ++k)
        if (openAt[k] >= 0) r.runs[r.runCount++] = FormattedRun{k, (uint32_t)openAt[k], plainLength, sizeValue};

    StoreU32(r.linkTable + linkSize, kLinkTableEnd);
    r.linkTableSize = linkSize + 4;
    r.plainLength = plainLength;
    *out = r;
    return true;
}

void FreeParsedText(ParsedText* parsed) {
    if (parsed->ownsPlain) FreeBlock(parsed->plain);
    FreeBlock(parsed->runs);
    FreeBlock(parsed->linkTable);
    memset(parsed, 0, sizeof *parsed);
}

const char* FindLinkTargetIn(const uint8_t* table, uint32_t startOffset) {
    if (!table) return nullptr;
    for (const uint8_t* entry = table;;) {
        uint32_t start = LoadU32(entry);
        if (start == kLinkTableEnd) return nullptr;
        const char* target = (const char*)entry + 4;
        if (start == startOffset) return target;
        entry += LinkEntryStride((uint32_t)strlen(target));
    }
}

bool LinkTableHasEntries(const uint8_t* table) { return table && LoadU32(table) != kLinkTableEnd; }

uint32_t CountLineBreakPairs(const char* text, uint32_t length, uint32_t offset) {
    if (offset > length) offset = length;
    uint32_t pairs = 0;
    for (uint32_t i = 0; i + 1 < offset; ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') ++pairs, ++i;
    return pairs;
}
