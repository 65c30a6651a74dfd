// The arithmetic of the background window's painting: gradient colours, the
// 8 x 8 dithered pattern of one gradient band, where the background bitmap
// goes and where its pixel rows start. The Win32 side (main_window_win32)
// only turns these numbers into GDI calls.
#pragma once
#include <stdint.h>

// Background bits of the configuration record's first flags word.
const uint32_t kBackgroundGradient = 0x4;     // gradient from colour 1 to colour 2
const uint32_t kBitmapStretch = 0x20;         // stretch over the client area (without 0x40)
const uint32_t kBitmapTile = 0x40;            // tile over the client area
const uint32_t kBitmapCentreX = 0x100;        // unscaled: centre horizontally
const uint32_t kBitmapRight = 0x200;          // unscaled: right edge (wins over 0x100)
const uint32_t kBitmapCentreY = 0x1000;       // unscaled: centre vertically
const uint32_t kBitmapBottom = 0x2000;        // unscaled: bottom edge (wins over 0x1000)

// Colour of gradient row y (0 = top) of a client area height rows high:
// per channel c1 + y^2 * (c2 - c1) / height^2, truncated toward zero, so the
// colour changes slowly at the top and fast at the bottom. Colours are
// COLORREF (0x00BBGGRR). A height of 0 or less gives c1.
uint32_t GradientRowColour(uint32_t c1, uint32_t c2, int32_t y, int32_t height);

// Dither indices of the 8 x 8 band pattern, rows in the order the pattern
// bitmap stores them (bottom row first).
extern const uint8_t kDitherTable[8][8];

// The eight colours of the gradient band that starts at row y0: colour k is
// the colour of row min(y0 + 8k, height).
void BandColours(uint32_t c1, uint32_t c2, int32_t y0, int32_t height, uint32_t colours[8]);

// The band pattern as a packed DIB: a 40-byte header (8 x 8, 1 plane,
// 24 bits, image size 192) and 192 bytes of pixels, each pixel the band
// colour its dither index names.
const uint32_t kPatternDibSize = 40 + 192;
void BuildPatternDib(const uint32_t colours[8], uint8_t dib[kPatternDibSize]);

// How the background bitmap covers the client rectangle.
enum BitmapPlacementKind { kPlaceUnscaled, kPlaceTiled, kPlaceStretched };

struct BitmapPlacement {
    BitmapPlacementKind kind;
    int32_t x, y;          // kPlaceUnscaled: top-left corner
    uint32_t columns, rows; // kPlaceTiled: tiles across and down, from (left, top)
};

// Places a bitmap of width w and height h (bottom-up, so h > 0) in the
// client rectangle by the flags: tiled (0x40), else stretched (0x20), else
// drawn unscaled at the corner the alignment bits 0x100/0x200/0x1000/0x2000
// choose. Tiles start at (left, top) and step by the bitmap size while they
// start inside the rectangle.
BitmapPlacement PlaceBitmap(uint32_t flags, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, int32_t w, int32_t h);

// Offset of a background bitmap's pixel rows from the start of its
// BITMAPINFOHEADER: the 40-byte header, then the colour table (biClrUsed
// entries of 4 bytes, or 2^biBitCount when that is 0 and the bit count is at
// most 8; none above 8 bits). The header must have been validated.
uint32_t BackgroundPixelOffset(const uint8_t* header);
