// Small byte-string helpers for the fixed 260-byte path buffers.
//
// Paths are text in the system's ANSI code page. In the double-byte code
// pages (Japanese, Chinese, Korean) a lead byte and the byte after it form
// one character, and that second byte may be 0x5C, the backslash: "\x83\x5C"
// is one letter in code page 932. Every scan for a separator therefore steps
// by character, never by byte. The Win32 programs load the system's lead
// bytes at start (LoadCodePage); until then every byte is a character.
#pragma once
#include <stddef.h>
#include <stdint.h>

const size_t kPathSize = 260;

// The lead bytes of the code page paths are written in, one bit per byte.
struct CodePage {
    uint8_t leadBytes[32];
};
extern CodePage gCodePage;

// Back to a single-byte code page (no lead bytes).
void ResetCodePage();
// Marks first..last as lead bytes.
void AddLeadBytes(uint8_t first, uint8_t last);
// Win32: the lead bytes of the system's ANSI code page.
void LoadCodePage();

bool IsLeadByte(char c);
// The character after the one at p: p + 1, or p + 2 after a lead byte (a
// lead byte right before the terminator stands alone).
const char* NextChar(const char* p);

// Copies src into dst (capacity cap, cap > 0), always terminated.
// Returns false when src had to be cut.
bool CopyBounded(char* dst, size_t cap, const char* src);
// Appends src to the string in dst; false when cut.
bool AppendBounded(char* dst, size_t cap, const char* src);
// Case-blind comparison of whole strings (ASCII letters; the second byte of
// a double-byte character is compared as it is); true when equal.
bool EqualsNoCase(const char* a, const char* b);
// Index of the last backslash in s, or -1.
int LastBackslash(const char* s);
// The first backslash of s, or null.
const char* FindBackslash(const char* s);
inline char* FindBackslash(char* s) { return (char*)FindBackslash((const char*)s); }
// True when the last character of s is a backslash.
bool EndsWithBackslash(const char* s);
// Ends a non-empty path (capacity cap) with one backslash; an empty path
// stays empty (it names no folder).
void AddBackslash(char* path, uint32_t cap);
// The dot that starts the extension of the last component of path (after
// its last '\' or '/'), or null when that component has none.
const char* FindExtension(const char* path);
inline char* FindExtension(char* path) { return (char*)FindExtension((const char*)path); }
