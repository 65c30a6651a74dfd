// Checks on device-independent bitmaps taken from the package, so that the
// painting code can trust the header, colour table and pixel rows to lie
// inside their record.
#pragma once
#include <stdint.h>

const uint32_t kBitmapInfoHeaderSize = 40;
const uint32_t kBitmapFileHeaderSize = 14;

// Number of colour-table entries of a DIB header (biClrUsed, or 2^bits for
// up to 8 bits per pixel, none above).
uint32_t DibColorCount(const uint8_t* header);
// Offset of the pixel rows from the start of the header.
uint32_t DibPixelOffset(const uint8_t* header);
// True when a DIB (header, colour table, bottom-up or top-down rows) lies
// wholly within size bytes.
bool IsValidDib(const uint8_t* dib, uint32_t size);
// True when a bitmap file image ("BM", 14-byte header, DIB) is valid.
bool IsValidBitmapFile(const uint8_t* data, uint32_t size);
