// What the patch tests share: deterministic filler bytes and text as bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "builder/records.h"

namespace patchfixture {

using builder::Bytes;

inline Bytes Random(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

inline Bytes Text(const char* s) { return Bytes(s, s + strlen(s)); }

}  // namespace patchfixture
