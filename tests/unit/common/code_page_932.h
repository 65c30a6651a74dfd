// Code page 932 (Japanese) for tests of path handling: its lead bytes, and
// letters whose second byte is 0x5C, the backslash, or an ASCII letter.
// Each letter is a macro of its own string literal, so that it joins text
// without a following hex digit being read into its escape.
#pragma once
#include "common/text.h"

#define SO "\x83\x5C"     // katakana so: second byte 0x5C
#define HYO "\x95\x5C"    // "table": second byte 0x5C
#define A_KANA "\x83\x41"  // katakana a: second byte 'A'
#define DI_KANA "\x83\x61" // katakana di: second byte 'a'

// Makes the path helpers read code page 932 while it exists; back to single
// bytes afterwards.
struct CodePage932 {
    CodePage932() {
        ResetCodePage();
        AddLeadBytes(0x81, 0x9F);
        AddLeadBytes(0xE0, 0xFC);
    }
    ~CodePage932() { ResetCodePage(); }
};
