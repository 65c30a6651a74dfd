// Pictures from the package are checked so that everything the painting code
// reads of them (header, masks, colour table, rows) lies inside their record.
#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"
#include "package/dib.h"

namespace {

// Fields of the 40-byte info header that Dib writes. The size field also sets how many header
// bytes Dib allocates, so a size of 4000 yields a 4000-byte vector until the test loop cuts it
// back.
struct Header {
    uint32_t size = 40;
    int32_t width = 4, height = 2;
    uint16_t bits = 8;
    uint32_t compression = 0, used = 0;
};

// A header followed by `extra` zero bytes.
std::vector<uint8_t> Dib(const Header& h, size_t extra) {
    // The offsets follow the bitmap info header layout: width at 4, height at 8, planes at 12
    // (written as 1), bit count at 14, compression at 16 and colours used at 32. Every other byte
    // stays zero.
    std::vector<uint8_t> d(h.size + extra, 0);
    StoreU32(&d[0], h.size);
    StoreU32(&d[4], (uint32_t)h.width);
    StoreU32(&d[8], (uint32_t)h.height);
    StoreU16(&d[12], 1);
    StoreU16(&d[14], h.bits);
    StoreU32(&d[16], h.compression);
    StoreU32(&d[32], h.used);
    return d;
}

TEST(Dib, ValidOnlyWithRoomForWhatIsPainted) {
    // room counts the bytes after the 40-byte header. For 8 bits with used 0, that is 256
    // four-byte colours (1024) plus 2 rows of 4 (8). For 24 bits and width 3, a 9-byte row is
    // padded to 12, and 2 rows make 24. Bit fields add 12 bytes of masks.
    const struct { const char* what; Header h; size_t room; bool valid; } cases[] = {
        {"8 bits: 256 colours, 2 rows of 4", {40, 4, 2, 8, 0, 0}, 1024 + 8, true},
        {"8 bits, one byte short", {40, 4, 2, 8, 0, 0}, 1024 + 7, false},
        {"8 bits, 2 colours used", {40, 4, 2, 8, 0, 2}, 8 + 8, true},
        {"24 bits, top-down", {40, 3, -2, 24, 0, 0}, 24, true},
        {"32-bit bit fields: three masks", {40, 2, 2, 32, 3, 0}, 12 + 16, true},
        {"bit fields without room for the masks", {40, 2, 2, 32, 3, 0}, 16, false},
        {"bit fields with a colour table as well", {40, 2, 2, 16, 3, 256}, 12 + 1024 + 8, true},
        {"the same, table not all there", {40, 2, 2, 16, 3, 256}, 12 + 16, false},
        {"bit fields on an 8-bit picture", {40, 4, 2, 8, 3, 0}, 4096, false},
        {"run-length compression", {40, 4, 2, 8, 1, 0}, 4096, false},
        {"more than 256 colours", {40, 4, 2, 8, 0, 257}, 4096, false},
        {"no width", {40, 0, 2, 24, 0, 0}, 64, false},
        {"header larger than the record", {4000, 1, 1, 24, 0, 0}, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> d = Dib(c.h, c.room);
        // Only the header-larger case reaches this: Dib made 4000 bytes and they are cut to 40, so
        // the header claims more than the record holds.
        if (c.h.size > 40 + c.room) d.resize(40 + c.room);
        EXPECT_EQ(IsValidDib(d.data(), (uint32_t)d.size()), c.valid) << c.what;
        if (c.valid) EXPECT_LE(DibPixelOffset(d.data()), d.size()) << c.what;
    }
    // 52 is the 40-byte header plus the three 4-byte masks that come before the pixels.
    EXPECT_EQ(DibPixelOffset(Dib({40, 2, 2, 32, 3, 0}, 28).data()), 52u);  // after the masks
}

}  // namespace
