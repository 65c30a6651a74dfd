// The package checksum where the rotation carries the top bit round to
// bit 0: "abc" alone never gets that far.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "common/checksum.h"

namespace {

// A second, plainly written checksum: the 32 bits as an array, rotated one
// place at a time, then the byte added with the carry rippling upwards.
uint32_t SlowChecksum(uint32_t start, const std::vector<uint8_t>& data) {
    int bit[32];
    for (int i = 0; i < 32; ++i) bit[i] = (start >> i) & 1;
    for (uint8_t byte : data) {
        int top = bit[31];
        for (int i = 31; i > 0; --i) bit[i] = bit[i - 1];
        bit[0] = top;
        int carry = 0;
        for (int i = 0; i < 32; ++i) {
            int sum = bit[i] + (i < 8 ? (byte >> i) & 1 : 0) + carry;
            bit[i] = sum & 1;
            carry = sum >> 1;
        }
    }
    uint32_t c = 0;
    for (int i = 0; i < 32; ++i) c |= (uint32_t)bit[i] << i;
    return c;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Checksum, TopBitWrapsRoundToBitZero) {
    struct Case {
        uint32_t start;
        std::vector<uint8_t> data;
        uint32_t want;
    };
    // Worked by hand: 0x80000000 rotates to 1; 0xC0000001 to 0x80000003,
    // plus 0x10; 0xFFFFFFFF rotates to itself and 1 more wraps to 0.
    const Case cases[] = {
        {0x80000000u, {0x00}, 0x00000001u},
        {0xC0000001u, {0x10}, 0x80000013u},
        {0xFFFFFFFFu, {0x01}, 0x00000000u},
        {0u, Bytes("abc"), 0x2ABu},
        // Longer than 32 bytes: every byte's bits come round again.
        {0u, std::vector<uint8_t>(40, 0xFF), 0x0000FD81u},
        {0u, Bytes("The quick brown fox jumps over the lazy dog"), 0xB458DF29u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlowChecksum(c.start, c.data), c.want) << std::hex << c.start;
        EXPECT_EQ(ChecksumUpdate(c.start, c.data.data(), c.data.size()), c.want) << std::hex << c.start;
    }
    EXPECT_EQ(ChecksumOfString("The quick brown fox jumps over the lazy dog"), 0xB458DF29u);
}

TEST(Checksum, AgreesWithTheBitByBitSumOnEveryByteValue) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = (uint8_t)i;
    for (uint32_t start : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0xDEADBEEFu})
        EXPECT_EQ(ChecksumUpdate(start, all.data(), all.size()), SlowChecksum(start, all)) << std::hex << start;
}

}  // namespace
