/*
 * Byte-string helpers that step through text by character, using a 256-bit lead-byte table in
 * gCodePage, so a trail byte equal to a backslash or dot is never taken for a separator. The table
 * starts empty and is filled by LoadCodePage through ResetCodePage and AddLeadBytes.
 */
#include "common/text.h"

#include <string.h>

CodePage gCodePage;

void ResetCodePage() { memset(&gCodePage, 0, sizeof gCodePage); }

void AddLeadBytes(uint8_t first, uint8_t last) {
    // b is unsigned rather than uint8_t, so a range that ends at 255 still stops; byte 0x81 sets
    // bit 1 of entry 16.
    for (unsigned b = first; b <= last; ++b) gCodePage.leadBytes[b >> 3] |= (uint8_t)(1u << (b & 7));
}

bool IsLeadByte(char c) {
    uint8_t b = (uint8_t)c;
    return (gCodePage.leadBytes[b >> 3] >> (b & 7)) & 1;
}

const char* NextChar(const char* p) { return p + (IsLeadByte(*p) && p[1] ? 2 : 1); }

bool CopyBounded(char* dst, size_t cap, const char* src) {
    if (cap == 0) return false;
    size_t n = strlen(src);
    bool fits = n < cap;
    if (!fits) n = cap - 1;
    memmove(dst, src, n);
    dst[n] = 0;
    return fits;
}

bool AppendBounded(char* dst, size_t cap, const char* src) {
    // strnlen stops at cap, so a dst with no terminator inside its capacity returns false and is
    // left untouched.
    size_t used = strnlen(dst, cap);
    if (used >= cap) return false;
    return CopyBounded(dst + used, cap - used, src);
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool EqualsNoCase(const char* a, const char* b) {
    // While both agree they stand at the same place of the same character.
    for (bool trail = false;; ++a, ++b) {
        char x = trail ? *a : LowerAscii(*a), y = trail ? *b : LowerAscii(*b);
        if (x != y) return false;
        if (x == 0) return true;
        // The byte right after a lead byte is a trail byte: it is compared raw and is never itself
        // taken as a lead.
        trail = !trail && IsLeadByte(x);
    }
}

int LastBackslash(const char* s) {
    int last = -1;
    for (const char* p = s; *p; p = NextChar(p))
        if (*p == '\\') last = (int)(p - s);
    return last;
}

const char* FindBackslash(const char* s) {
    for (; *s; s = NextChar(s))
        if (*s == '\\') return s;
    return nullptr;
}

bool EndsWithBackslash(const char* s) {
    const char* last = nullptr;
    for (const char* p = s; *p; p = NextChar(p)) last = p;
    return last && *last == '\\';
}

void AddBackslash(char* path, uint32_t cap) {
    if (*path && !EndsWithBackslash(path)) AppendBounded(path, cap, "\\");
}

const char* FindExtension(const char* path) {
    const char* dot = nullptr;
    for (const char* p = path; *p; p = NextChar(p)) {
        if (*p == '\\' || *p == '/') dot = nullptr;
        if (*p == '.') dot = p;
    }
    return dot;
}
