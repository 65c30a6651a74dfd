#include "default_art.h"

#include <math.h>

namespace mksetup {

namespace {

void PutU16(builder::Bytes* b, uint16_t v) {
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
}

void PutU32(builder::Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back((uint8_t)(v >> (8 * i)));
}

uint8_t Mix(int from, int to, double t) { return (uint8_t)lround(from + (to - from) * t); }

}  // namespace

builder::Bytes DefaultSidePicture(int width, int height, uint32_t colour) {
    const int stride = (width + 3) & ~3;
    builder::Bytes dib;
    PutU32(&dib, 40);
    PutU32(&dib, (uint32_t)width);
    PutU32(&dib, (uint32_t)height);  // positive: rows bottom-up
    PutU16(&dib, 1);
    PutU16(&dib, 8);
    PutU32(&dib, 0);  // uncompressed
    PutU32(&dib, (uint32_t)(stride * height));
    PutU32(&dib, 2835);
    PutU32(&dib, 2835);
    PutU32(&dib, 256);
    PutU32(&dib, 0);

    // Shade 0 is the colour darkened a little, shade 255 the colour lifted
    // towards white; the table is blue, green, red, 0.
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        dib.push_back(Mix(b * 4 / 5, b + (255 - b) * 2 / 5, t));
        dib.push_back(Mix(g * 4 / 5, g + (255 - g) * 2 / 5, t));
        dib.push_back(Mix(r * 4 / 5, r + (255 - r) * 2 / 5, t));
        dib.push_back(0);
    }

    for (int row = 0; row < height; ++row) {
        int y = height - 1 - row;  // from the top
        for (int x = 0; x < stride; ++x) {
            double shade = 0.55 * (1.0 - (double)y / height);
            // A wide, soft band of light running up to the right.
            double d = (x * 0.8 + y - height * 0.45) / (height * 0.18);
            shade += 0.22 * exp(-d * d);
            if (shade > 1) shade = 1;
            dib.push_back(x < width ? (uint8_t)lround(shade * 255) : 0);
        }
    }
    return dib;
}

}  // namespace mksetup
