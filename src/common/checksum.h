// The package checksum: starting at 0, for each byte the value is rotated
// left by one bit and the byte is added (modulo 2^32). "abc" gives 0x2AB.
#pragma once
#include <stddef.h>
#include <stdint.h>

inline uint32_t ChecksumUpdate(uint32_t c, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) c = ((c << 1) | (c >> 31)) + p[i];
    return c;
}

inline uint32_t ChecksumOfString(const char* s) {
    uint32_t c = 0;
    for (; *s; ++s) c = ((c << 1) | (c >> 31)) + (uint8_t)*s;
    return c;
}
