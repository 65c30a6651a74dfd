#include "common/text.h"

#include <string.h>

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
    size_t used = strnlen(dst, cap);
    if (used >= cap) return false;
    return CopyBounded(dst + used, cap - used, src);
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool EqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

int LastBackslash(const char* s) {
    const char* p = strrchr(s, '\\');
    return p ? (int)(p - s) : -1;
}
