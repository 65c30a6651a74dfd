/*
 * Computes the numbers for painting the installer background: per-row gradient colours, an 8 x 8
 * dithered pattern bitmap for one band of rows, where the background bitmap is placed, and where
 * its pixel rows start. BandColours feeds BuildPatternDib, which picks each pixel's colour through
 * kDitherTable.
 */
#include "startup/background.h"

#include <string.h>

#include "common/bytes.h"
#include "package/dib.h"

const uint8_t kDitherTable[8][8] = {
    {0, 3, 1, 4, 2, 5, 3, 6}, {7, 4, 6, 3, 5, 2, 4, 1}, {2, 5, 3, 6, 4, 7, 5, 0},
    {1, 6, 0, 5, 7, 4, 6, 3}, {4, 7, 5, 0, 6, 1, 7, 2}, {3, 0, 2, 7, 1, 6, 0, 5},
    {6, 1, 7, 2, 0, 3, 1, 4}, {5, 2, 4, 1, 3, 0, 2, 7},
};

uint32_t GradientRowColour(uint32_t c1, uint32_t c2, int32_t y, int32_t height) {
    if (height <= 0) return c1;
    // The squares are taken in 64 bits because height squared can pass 32 bits. For example, red 0
    // to 200 at y 50 of height 100 gives 0 + 2500 * 200 / 10000 = 50.
    int64_t square = (int64_t)height * height;
    int64_t yy = (int64_t)y * y;
    uint32_t colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int64_t a = (c1 >> shift) & 0xFF;
        int64_t b = (c2 >> shift) & 0xFF;
        int64_t v = a + yy * (b - a) / square;  // C++ division truncates toward zero
        colour |= (uint32_t)(v & 0xFF) << shift;
    }
    return colour;
}

void BandColours(uint32_t c1, uint32_t c2, int32_t y0, int32_t height, uint32_t colours[8]) {
    for (int k = 0; k < 8; ++k) {
        int64_t row = (int64_t)y0 + 8 * k;
        // The clamp makes rows past the bottom take exactly c2, because y equal to height gives a
        // ratio of 1, rather than extrapolating beyond it.
        if (row > height) row = height;
        colours[k] = GradientRowColour(c1, c2, (int32_t)row, height);
    }
}

// Pattern DIB:
//   0   u32 header size (40)    4 i32 width (8)     8 i32 height (8)
//   12  u16 planes (1)         14 u16 bits (24)    16 u32 compression (0)
//   20  u32 image size (192)   24..39 zero
//   40  8 rows of 8 pixels (blue, green, red), bottom row first
void BuildPatternDib(const uint32_t colours[8], uint8_t dib[kPatternDibSize]) {
    memset(dib, 0, kPatternDibSize);
    StoreU32(dib, 40);
    StoreU32(dib + 4, 8);
    StoreU32(dib + 8, 8);
    StoreU16(dib + 12, 1);
    StoreU16(dib + 14, 24);
    StoreU32(dib + 20, 192);
    uint8_t* p = dib + 40;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            // COLORREF keeps red in its low byte, while DIB pixels are stored blue, green, red, so
            // the highest byte is written first.
            uint32_t c = colours[kDitherTable[row][col]];
            *p++ = (uint8_t)(c >> 16);
            *p++ = (uint8_t)(c >> 8);
            *p++ = (uint8_t)c;
        }
    }
}

// Number of tile positions start, start + step, ... below end.
static uint32_t TileCount(int32_t start, int32_t end, int32_t step) {
    if (step <= 0 || start >= end) return 0;
    // This is ceiling division. Start 0, end 100 and step 32 give (100 + 31) / 32 = 4 tiles, at 0,
    // 32, 64 and 96.
    return (uint32_t)(((int64_t)end - start + step - 1) / step);
}

BitmapPlacement PlaceBitmap(uint32_t flags, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, int32_t w, int32_t h) {
    BitmapPlacement p;
    memset(&p, 0, sizeof p);
    if (flags & kBitmapTile) {
        p.kind = kPlaceTiled;
        p.x = left;
        p.y = top;
        p.columns = TileCount(left, right, w);
        p.rows = TileCount(top, bottom, h);
        return p;
    }
    if (flags & kBitmapStretch) {
        p.kind = kPlaceStretched;
        p.x = left;
        p.y = top;
        return p;
    }
    p.kind = kPlaceUnscaled;
    p.x = left;
    // The edge bits are tested after the centre bits, so they win when both are set.
    if (flags & kBitmapCentreX) p.x = (right - w - left) / 2;
    if (flags & kBitmapRight) p.x = right - w;
    p.y = top;
    if (flags & kBitmapCentreY) p.y = (bottom - top - h) / 2;
    if (flags & kBitmapBottom) p.y = bottom - h;
    return p;
}

uint32_t BackgroundPixelOffset(const uint8_t* header) {
    return kBitmapInfoHeaderSize + DibColorCount(header) * 4;
}
