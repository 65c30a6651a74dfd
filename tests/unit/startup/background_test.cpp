/*
 * Checks the startup background's pure helpers against fixed expected values. It covers a
 * per-channel gradient whose progress grows with the square of the row, and the eight colours of a
 * band sampled every eight rows. It checks an 8x8 24-bit bottom-up DIB whose pixels are picked
 * from those colours through the dither table. It also covers the position or tile grid that
 * placement flags give a bitmap in the client area, and where pixel data begins after a bitmap
 * header and its colour table.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "common/bytes.h"
#include "startup/background.h"

namespace {

// Each channel moves by y*y*(c2 - c1)/(h*h), so halfway down the colour has covered only a quarter
// of the way.
TEST(GradientRowColour, BlueToBlackTruncatesTowardZero) {
    const uint32_t blue = 0x00FF0000, black = 0;
    // 255 + 250000 * (0 - 255) / 1000000 = 255 - 63.75 -> 255 - 63 = 192.
    EXPECT_EQ(GradientRowColour(blue, black, 500, 1000), 0x00C00000u);
    // The first and last rows give exactly the two end colours.
    EXPECT_EQ(GradientRowColour(blue, black, 0, 1000), blue);
    EXPECT_EQ(GradientRowColour(blue, black, 1000, 1000), black);
    // Row 999: 255 - 998001 * 255 / 1000000 = 255 - 254.49 -> 1, not yet black.
    EXPECT_EQ(GradientRowColour(blue, black, 999, 1000), 0x00010000u);
}

TEST(GradientRowColour, ChannelsMoveIndependentlyInBothDirections) {
    struct Case {
        uint32_t c1, c2;
        int32_t y, h;
        uint32_t expected;
    };
    // Colours keep red in the low byte, green in the next and blue in the third, as the first case
    // shows.
    const Case cases[] = {
        // h = 3, y = 2 (4/9 of the way): red rises 0 -> 255 to 1020/9 = 113,
        // green falls 200 -> 0 to 200 - 800/9 = 112, blue stays 7.
        {0x0007C800, 0x000700FF, 2, 3, 0x00077071},
        {0x00123456, 0x00123456, 17, 40, 0x00123456},
        {0x00000000, 0x00FFFFFF, 1, 16, 0x00000000},     // 255/256 truncates to 0
        {0x00FFFFFF, 0x00000000, 1, 16, 0x00FFFFFF},     // -255/256 truncates to 0
        {0x00000000, 0x00FFFFFF, 16, 16, 0x00FFFFFF},
        // Large heights: y^2 * 255 needs more than 32 bits.
        {0x00000000, 0x000000FF, 60000, 65536, (uint32_t)(60000LL * 60000 * 255 / (65536LL * 65536))},
        {0x00AA0000, 0x00000000, 5, 0, 0x00AA0000},      // no height: first colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientRowColour(c.c1, c.c2, c.y, c.h), c.expected)
            << std::hex << c.c1 << " " << c.c2 << std::dec << " y=" << c.y << " h=" << c.h;
}

// Colour k is the gradient at row y + 8k, with rows past the height clamped to the height, where
// the gradient equals the second colour.
TEST(BandColours, StepEightRowsAndStopAtTheHeight) {
    const uint32_t c1 = 0x00FF0000, c2 = 0x000000FF;
    const int32_t h = 100;
    uint32_t colours[8];
    BandColours(c1, c2, 40, h, colours);
    for (int k = 0; k < 8; ++k) {
        int32_t row = 40 + 8 * k < h ? 40 + 8 * k : h;
        EXPECT_EQ(colours[k], GradientRowColour(c1, c2, row, h)) << k;
    }
    // The band at 96: only colour 0 lies inside; the rest take the last colour.
    BandColours(c1, c2, 96, h, colours);
    EXPECT_EQ(colours[0], GradientRowColour(c1, c2, 96, h));
    for (int k = 1; k < 8; ++k) EXPECT_EQ(colours[k], c2) << k;
}

// The documented dither indices, stored row 0 (the bottom row) first: the
// test pins the pattern to these, not to the product's own table.
const uint8_t kDocumentedDither[8][8] = {
    {0, 3, 1, 4, 2, 5, 3, 6}, {7, 4, 6, 3, 5, 2, 4, 1}, {2, 5, 3, 6, 4, 7, 5, 0}, {1, 6, 0, 5, 7, 4, 6, 3},
    {4, 7, 5, 0, 6, 1, 7, 2}, {3, 0, 2, 7, 1, 6, 0, 5}, {6, 1, 7, 2, 0, 3, 1, 4}, {5, 2, 4, 1, 3, 0, 2, 7},
};

TEST(PatternDib, HeaderAndPixelsFollowTheDitherTable) {
    // The product's dither table must equal the documented one before the pixels are checked
    // against it.
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(kDitherTable[r][x], kDocumentedDither[r][x]) << r << "," << x;
    uint32_t colours[8];
    // The formula gives eight distinct colours with different bytes in each channel, so a wrong
    // index or channel order shows up.
    for (int k = 0; k < 8; ++k) colours[k] = 0x00010203u * (uint32_t)(k + 1) + 0x00100000u * k;
    uint8_t dib[kPatternDibSize];
    // Filling with 0xCC first proves the builder writes every header byte, including the zeros at
    // 24 to 39.
    memset(dib, 0xCC, sizeof dib);
    BuildPatternDib(colours, dib);
    EXPECT_EQ(LoadU32(dib), 40u);
    EXPECT_EQ((int32_t)LoadU32(dib + 4), 8);
    EXPECT_EQ((int32_t)LoadU32(dib + 8), 8);  // bottom-up
    EXPECT_EQ(LoadU16(dib + 12), 1);
    EXPECT_EQ(LoadU16(dib + 14), 24);
    EXPECT_EQ(LoadU32(dib + 16), 0u);
    // Eight rows of eight three-byte pixels make 24-byte rows that need no padding, 192 bytes in
    // all.
    EXPECT_EQ(LoadU32(dib + 20), 192u);
    for (int i = 24; i < 40; ++i) EXPECT_EQ(dib[i], 0) << i;
    // Stored row r (r = 0 is the bottom row) takes table row r.
    for (int r = 0; r < 8; ++r) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = dib + 40 + r * 24 + x * 3;
            uint32_t c = colours[kDocumentedDither[r][x]];
            // Pixels are stored blue, green, red, so blue comes from bits 16-23 of the colour.
            EXPECT_EQ(p[0], (uint8_t)(c >> 16)) << r << "," << x;  // blue
            EXPECT_EQ(p[1], (uint8_t)(c >> 8)) << r << "," << x;   // green
            EXPECT_EQ(p[2], (uint8_t)c) << r << "," << x;          // red
        }
    }
}

// One row of the placement table: the flags, the expected kind, the expected top-left corner and,
// for tiling only, the column and row counts.
struct PlaceCase {
    const char* name;
    uint32_t flags;
    BitmapPlacementKind kind;
    int32_t x, y;
    uint32_t columns, rows;
};

// Flag 0x100 centres horizontally and 0x200 aligns right, 0x1000 and 0x2000 do the same
// vertically, 0x20 stretches and 0x40 tiles; when both bits of a pair are set, right, bottom or
// tile wins.
TEST(PlaceBitmap, FlagsChooseTheDocumentedPosition) {
    // Client (10, 20) - (810, 620), bitmap 300 x 200.
    const PlaceCase cases[] = {
        {"top-left", 0, kPlaceUnscaled, 10, 20, 0, 0},
        {"centre x", 0x100, kPlaceUnscaled, (810 - 300 - 10) / 2, 20, 0, 0},
        {"right", 0x200, kPlaceUnscaled, 810 - 300, 20, 0, 0},
        {"right wins over centre", 0x300, kPlaceUnscaled, 510, 20, 0, 0},
        {"centre y", 0x1000, kPlaceUnscaled, 10, (620 - 20 - 200) / 2, 0, 0},
        {"bottom", 0x2000, kPlaceUnscaled, 10, 420, 0, 0},
        {"bottom wins over centre", 0x3000, kPlaceUnscaled, 10, 420, 0, 0},
        {"bottom-right", 0x2200, kPlaceUnscaled, 510, 420, 0, 0},
        {"centre both", 0x1100, kPlaceUnscaled, 250, 200, 0, 0},
        {"stretch", 0x20, kPlaceStretched, 10, 20, 0, 0},
        {"stretch ignores alignment", 0x2220, kPlaceStretched, 10, 20, 0, 0},
        // 800 / 300 -> tiles at 10, 310, 610; 600 / 200 -> 20, 220, 420.
        {"tile", 0x40, kPlaceTiled, 10, 20, 3, 3},
        {"tile wins over stretch", 0x60, kPlaceTiled, 10, 20, 3, 3},
        {"other bits ignored", 0x2 | 0x4 | 0x8 | 0x10, kPlaceUnscaled, 10, 20, 0, 0},
    };
    for (const PlaceCase& c : cases) {
        BitmapPlacement p = PlaceBitmap(c.flags, 10, 20, 810, 620, 300, 200);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
        EXPECT_EQ(p.columns, c.columns) << c.name;
        EXPECT_EQ(p.rows, c.rows) << c.name;
    }
}

// Tile counts round up: 641 / 64 is 10 with one pixel over, so an eleventh column; an empty area
// gives no tiles, and a bitmap larger than the area gives one.
TEST(PlaceBitmap, TileCountsCoverPartialTilesAndEmptyAreas) {
    struct Case {
        int32_t right, bottom, w, h;
        uint32_t columns, rows;
    };
    const Case cases[] = {
        {640, 480, 64, 48, 10, 10},    // exact fit
        {641, 481, 64, 48, 11, 11},    // one pixel more starts another tile
        {10, 10, 1000, 1000, 1, 1},    // bitmap larger than the area
        {0, 0, 64, 48, 0, 0},          // empty client area
    };
    for (const Case& c : cases) {
        BitmapPlacement p = PlaceBitmap(kBitmapTile, 0, 0, c.right, c.bottom, c.w, c.h);
        EXPECT_EQ(p.columns, c.columns) << c.right << "x" << c.bottom;
        EXPECT_EQ(p.rows, c.rows) << c.right << "x" << c.bottom;
    }
}

// Alignment subtracts the bitmap size without clamping, so a 300-wide bitmap right-aligned in a
// 100-wide area starts at -200, and centring divides with truncation toward zero.
TEST(PlaceBitmap, BitmapLargerThanTheAreaGoesToNegativeOffsets) {
    BitmapPlacement p = PlaceBitmap(kBitmapRight | kBitmapBottom, 0, 0, 100, 50, 300, 80);
    EXPECT_EQ(p.x, -200);
    EXPECT_EQ(p.y, -30);
    p = PlaceBitmap(kBitmapCentreX | kBitmapCentreY, 0, 0, 100, 50, 301, 81);
    EXPECT_EQ(p.x, -100);  // -201 / 2 truncates toward zero
    EXPECT_EQ(p.y, -15);   // -31 / 2
}

// A BITMAPINFOHEADER with the given bit count and biClrUsed.
void MakeHeader(uint8_t* h, uint16_t bits, uint32_t used) {
    // Zeroes the whole 40-byte header first so fields not set here, such as compression, read as
    // zero; biClrUsed sits at offset 32.
    memset(h, 0, 40);
    StoreU32(h, 40);
    StoreU32(h + 4, 16);
    StoreU32(h + 8, 16);
    StoreU16(h + 12, 1);
    StoreU16(h + 14, bits);
    StoreU32(h + 32, used);
}

// The offset is 40 plus four bytes per colour-table entry: biClrUsed entries when it is nonzero,
// otherwise 2^bits for bit counts up to 8 and none above.
TEST(BackgroundPixelOffset, AfterHeaderAndColourTable) {
    struct Case {
        uint16_t bits;
        uint32_t used;
        uint32_t offset;
    };
    const Case cases[] = {
        {32, 0, 40},             // pixels right after the header
        {24, 0, 40},
        {16, 0, 40},
        {8, 0, 40 + 256 * 4},
        {8, 16, 40 + 16 * 4},
        {4, 0, 40 + 16 * 4},
        {1, 0, 40 + 2 * 4},
        {24, 3, 40 + 3 * 4},     // a colour table given for a true-colour bitmap counts
    };
    uint8_t h[40];
    for (const Case& c : cases) {
        MakeHeader(h, c.bits, c.used);
        EXPECT_EQ(BackgroundPixelOffset(h), c.offset) << c.bits << " bits, " << c.used << " used";
    }
}

}  // namespace
