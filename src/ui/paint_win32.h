// Painting helpers the wizard's panels and the background window share.
#pragma once
#include <windows.h>
#include <stdint.h>

// Bits per pixel of the display behind dc.
int DisplayBits(HDC dc);

// A palette for an 8-bit picture's colour table (header: a validated
// BITMAPINFOHEADER followed by its colour table). Null for other bit counts
// or when the palette cannot be made. The caller deletes it.
HPALETTE MakeDibPalette(HDC dc, const uint8_t* header);

// Fills rect with one colour (background colour and an opaque ExtTextOutA
// without text); the device context's background colour is left changed.
void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour);
