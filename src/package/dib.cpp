#include "package/dib.h"

#include "common/bytes.h"

uint32_t DibColorCount(const uint8_t* h) {
    uint32_t used = LoadU32(h + 32);
    uint16_t bits = LoadU16(h + 14);
    if (used) return used;
    return bits <= 8 ? (1u << bits) : 0;
}

// Bit-field pictures with the 40-byte header keep their three colour masks
// between the header and the colour table.
static uint32_t MaskBytes(const uint8_t* h) {
    return LoadU32(h + 16) == 3 && LoadU32(h) == kBitmapInfoHeaderSize ? 12 : 0;
}

uint32_t DibPixelOffset(const uint8_t* h) { return LoadU32(h) + MaskBytes(h) + DibColorCount(h) * 4; }

bool IsValidDib(const uint8_t* dib, uint32_t size) {
    if (size < kBitmapInfoHeaderSize) return false;
    uint32_t headerSize = LoadU32(dib);
    int32_t width = (int32_t)LoadU32(dib + 4);
    int32_t height = (int32_t)LoadU32(dib + 8);
    uint16_t planes = LoadU16(dib + 12);
    uint16_t bits = LoadU16(dib + 14);
    uint32_t compression = LoadU32(dib + 16);
    uint32_t used = LoadU32(dib + 32);
    if (headerSize < kBitmapInfoHeaderSize || headerSize > size) return false;
    if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return false;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return false;
    // Plain rows, or bit fields, which only 16- and 32-bit pictures have.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return false;
    if (used > 256) return false;
    // Everything up to the pixels as the painting code finds them.
    uint64_t rowBytes = (((uint64_t)width * bits + 31) / 32) * 4;
    uint64_t rows = height < 0 ? (uint64_t)(-(int64_t)height) : (uint64_t)height;
    uint64_t need = (uint64_t)DibPixelOffset(dib) + rowBytes * rows;
    return need <= size;
}

bool IsValidBitmapFile(const uint8_t* data, uint32_t size) {
    if (size < kBitmapFileHeaderSize + kBitmapInfoHeaderSize) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    return IsValidDib(data + kBitmapFileHeaderSize, size - kBitmapFileHeaderSize);
}
