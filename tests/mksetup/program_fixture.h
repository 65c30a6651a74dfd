// A minimal 32-bit Windows program (not one that runs) around a given
// resource section: what the mksetup tests and the resource fuzz target
// rewrite in place of a real stub.
#pragma once
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "builder/records.h"
#include "common/bytes.h"

namespace programfixture {

using builder::Bytes;

// Headers at 0 (DOS header, PE header at 0x40, optional header at 0x58,
// section table at 0x138), then 0x200 bytes a section: .text at RVA 0x1000,
// .rsrc at 0x2000 and, when asked, .reloc behind it.
inline Bytes MakeTestProgram(const Bytes& resources, bool relocations = true) {
    const uint32_t kFileAlign = 0x200;
    uint32_t rsrcRaw = (uint32_t)((resources.size() + kFileAlign - 1) / kFileAlign * kFileAlign);
    uint16_t sections = relocations ? 3 : 2;
    Bytes b(0x400 + rsrcRaw + (relocations ? kFileAlign : 0), 0);
    b[0] = 'M';
    b[1] = 'Z';
    StoreU32(&b[0x3C], 0x40);
    memcpy(&b[0x40], "PE\0\0", 4);
    StoreU16(&b[0x44], 0x14C);
    StoreU16(&b[0x46], sections);
    StoreU16(&b[0x54], 0xE0);
    StoreU16(&b[0x56], 0x102);
    uint8_t* opt = &b[0x58];
    StoreU16(opt, 0x10B);
    StoreU32(opt + 16, 0x1000);              // entry point
    StoreU32(opt + 28, 0x400000);            // image base
    StoreU32(opt + 32, 0x1000);
    StoreU32(opt + 36, kFileAlign);
    StoreU16(opt + 48, 4);                   // subsystem version 4.0
    StoreU32(opt + 56, relocations ? 0x4000 : 0x3000);
    StoreU32(opt + 60, kFileAlign);
    StoreU16(opt + 68, 2);                   // GUI
    StoreU32(opt + 92, 16);
    StoreU32(opt + 96 + 2 * 8, 0x2000);
    StoreU32(opt + 96 + 2 * 8 + 4, (uint32_t)resources.size());
    auto section = [&](int i, const char* name, uint32_t size, uint32_t rva, uint32_t raw, uint32_t rawAt) {
        uint8_t* s = &b[0x138 + 40 * i];
        memcpy(s, name, strlen(name));
        StoreU32(s + 8, size);
        StoreU32(s + 12, rva);
        StoreU32(s + 16, raw);
        StoreU32(s + 20, rawAt);
        StoreU32(s + 36, 0x40000040);        // initialised data, readable
    };
    section(0, ".text", 1, 0x1000, kFileAlign, kFileAlign);
    b[kFileAlign] = 0xC3;                    // ret
    section(1, ".rsrc", (uint32_t)resources.size(), 0x2000, rsrcRaw, 0x400);
    std::copy(resources.begin(), resources.end(), b.begin() + 0x400);
    if (relocations) {
        // One empty block of relocations for the page at 0x1000.
        uint32_t at = 0x400 + rsrcRaw;
        section(2, ".reloc", 8, 0x3000, kFileAlign, at);
        StoreU32(&b[at], 0x1000);
        StoreU32(&b[at + 4], 8);
        StoreU32(opt + 96 + 5 * 8, 0x3000);
        StoreU32(opt + 96 + 5 * 8 + 4, 8);
    }
    return b;
}

}  // namespace programfixture
