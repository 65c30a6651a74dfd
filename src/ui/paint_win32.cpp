// Painting helpers the wizard's panels and the background window share.
#include "ui/paint_win32.h"

#include "common/bytes.h"
#include "common/memory.h"
#include "package/dib.h"

int DisplayBits(HDC dc) { return GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL); }

void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

HPALETTE MakeDibPalette(HDC dc, const uint8_t* header) {
    if (LoadU16(header + 14) != 8) return nullptr;
    LOGPALETTE* palette = (LOGPALETTE*)AllocBlock(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    if (!palette) return nullptr;
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    // Entries past a shorter colour table stay black.
    uint32_t count = DibColorCount(header);
    const uint8_t* table = header + kBitmapInfoHeaderSize;
    for (uint32_t i = 0; i < 256; ++i) {
        PALETTEENTRY* e = &palette->palPalEntry[i];
        if (i < count) {
            e->peBlue = table[i * 4];
            e->peGreen = table[i * 4 + 1];
            e->peRed = table[i * 4 + 2];
        }
        e->peFlags = (i < 10 || i > 245) ? PC_NOCOLLAPSE : 0;
    }
    // On a palette display the twenty static colours stay the system's.
    if (DisplayBits(dc) == 8 && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        GetSystemPaletteEntries(dc, 0, 10, palette->palPalEntry);
        GetSystemPaletteEntries(dc, 246, 10, palette->palPalEntry + 246);
    }
    HPALETTE result = CreatePalette(palette);
    FreeBlock(palette);
    return result;
}
