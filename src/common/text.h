// Small byte-string helpers for the fixed 260-byte path buffers.
#pragma once
#include <stddef.h>

const size_t kPathSize = 260;

// Copies src into dst (capacity cap, cap > 0), always terminated.
// Returns false when src had to be cut.
bool CopyBounded(char* dst, size_t cap, const char* src);
// Appends src to the string in dst; false when cut.
bool AppendBounded(char* dst, size_t cap, const char* src);
// ASCII case-blind comparison of whole strings; returns true when equal.
bool EqualsNoCase(const char* a, const char* b);
// Index of the last backslash in s, or -1.
int LastBackslash(const char* s);
