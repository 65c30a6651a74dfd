/*
 * A bounded replacement for printf. FormatText walks the format once and copies plain bytes
 * through Out, which writes only while room is left but keeps counting. Widths and precisions are
 * read digit by digit through ClampedDigit, and each numeric conversion goes to PutNumber.
 * Arguments are taken in order, and a missing one formats as an empty string or zero.
 */
#include "common/format.h"

#include <string.h>

namespace {

struct Out {
    char* p;
    size_t cap, len;
    void Put(char c) {
        // One byte stays free for the terminator, while len counts every byte so the caller learns
        // the full length: with cap 4 and "hello", "hel" is stored and len ends at 5.
        if (len + 1 < cap) p[len] = c;
        ++len;
    }
};

// Writes an unsigned value in base 10 or 16 with at least minDigits digits.
void PutNumber(Out* o, uint64_t v, bool negative, int base, int minDigits, int width) {
    char digits[24];
    int n = 0;
    // Digits are gathered lowest first and put out in reverse; zero padding stops at the 24-byte
    // buffer.
    do {
        int d = (int)(v % (unsigned)base);
        digits[n++] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
        v /= (unsigned)base;
    } while (v);
    while (n < minDigits && n < (int)sizeof digits) digits[n++] = '0';
    int total = n + (negative ? 1 : 0);
    // Spaces go before the sign: -42 in width 5 gives "  -42".
    for (int i = total; i < width; ++i) o->Put(' ');
    if (negative) o->Put('-');
    while (n) o->Put(digits[--n]);
}

const int kLargestWidth = 65536;

int ClampedDigit(int value, char digit) {
    value = value * 10 + (digit - '0');
    return value > kLargestWidth ? kLargestWidth : value;
}

}  // namespace

size_t FormatText(char* out, size_t cap, const char* format, const FormatArg* args, int count) {
    Out o = {out, cap, 0};
    int next = 0;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            o.Put(*f);
            continue;
        }
        const char* start = f++;
        if (*f == '%') {
            o.Put('%');
            continue;
        }
        bool zero = false;
        int width = 0, precision = -1;
        if (*f == '0') zero = true;
        // Widths come from package texts: past the largest output buffer
        // they mean nothing, so they stop growing there.
        while (*f >= '0' && *f <= '9') width = ClampedDigit(width, *f++);
        if (*f == '.') {
            precision = 0;
            ++f;
            while (*f >= '0' && *f <= '9') precision = ClampedDigit(precision, *f++);
        }
        while (*f == 'l' || *f == 'h') ++f;
        char conv = *f;
        if (conv != 's' && conv != 'd' && conv != 'u' && conv != 'X' && conv != 'x') {
            // Unknown conversion: copy it as it stands.
            for (const char* c = start; c <= f && *c; ++c) o.Put(*c);
            // When the format ends inside a conversion, f stands on the terminator, and the loop's
            // ++f would step past it.
            if (!*f) break;
            continue;
        }
        FormatArg a = next < count ? args[next] : FormatArg{"", 0};
        ++next;
        if (conv == 's') {
            const char* s = a.text ? a.text : "";
            size_t n = strlen(s);
            if (precision >= 0 && (size_t)precision < n) n = (size_t)precision;
            for (size_t i = n; (int)i < width; ++i) o.Put(' ');
            for (size_t i = 0; i < n; ++i) o.Put(s[i]);
            continue;
        }
        // Negating number + 1 and then adding 1 keeps the most negative int64 from overflowing.
        bool negative = conv == 'd' && a.number < 0;
        uint64_t v = negative ? (uint64_t)(-(a.number + 1)) + 1
                              : (conv == 'd' ? (uint64_t)a.number : (uint64_t)(uint32_t)a.number);
        // For %u and %X a negative value is read as its 32-bit pattern, so -1 prints 4294967295;
        // values above 32 bits keep all 64.
        if (conv != 'd' && a.number > 0xFFFFFFFFll) v = (uint64_t)a.number;
        // With the 0 flag the digits fill the width less the sign: %04d of -5 gives minDigits 3
        // and "-005".
        int minDigits = precision >= 0 ? precision : (zero ? width - (negative ? 1 : 0) : 1);
        PutNumber(&o, v, negative, (conv == 'X' || conv == 'x') ? 16 : 10, minDigits, width);
    }
    if (cap) out[o.len < cap ? o.len : cap - 1] = 0;
    return o.len;
}
