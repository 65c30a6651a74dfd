// A small formatter for the program's few message and name formats, so the
// shipped program carries no C library printf. It understands %s, %d, %u,
// %lu and %X with an optional zero-padded width and precision (%2.2d,
// %3.3d, %4.4X) and %%. Each conversion takes the next argument in order.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct FormatArg {
    const char* text;   // for %s
    int64_t number;     // for the numeric conversions
};

inline FormatArg TextArg(const char* s) { return FormatArg{s ? s : "", 0}; }
inline FormatArg NumberArg(int64_t n) { return FormatArg{nullptr, n}; }

// Formats into out (capacity cap, cap > 0; always terminated, cut when too
// long). Returns the length of the complete result.
size_t FormatText(char* out, size_t cap, const char* format, const FormatArg* args, int count);

inline size_t FormatText1(char* out, size_t cap, const char* format, FormatArg arg) {
    return FormatText(out, cap, format, &arg, 1);
}
