// Reading a TrueType font's full name from its "name" table, the name under
// which the font is listed in the Fonts key: the Macintosh full name; else
// the Windows one when it is plain ASCII; else family and style.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Room for the longest name kept (519 bytes) and its terminator.
const size_t kFontNameSize = 520;

// Reads n bytes at offset of the font into out; false when they are not all there.
typedef bool (*FontReadFn)(void* context, uint64_t offset, uint8_t* out, uint32_t n);

// Fills name (kFontNameSize bytes) with the font's full name. A file that is
// not a readable TrueType font, or has no such record, gives an empty name.
void ReadFontNameWith(FontReadFn read, void* context, char* name);
// The same over a font held in memory.
void ReadFontNameFromBytes(const uint8_t* data, size_t size, char* name);
// The same over a font file; empty when the file cannot be opened.
void ReadFontName(const char* path, char* name);
