// The one allocation routine of the program. On Windows a refused allocation
// compacts the process heap once and tries again. Blocks are zero-filled.
#pragma once
#include <stddef.h>

void* AllocBlock(size_t size);
// The same without the zero fill, for buffers that are written before they
// are read (the decoders' windows, tables and I/O buffers): thousands of
// small files must not cost thousands of cleared buffers. Freed with
// FreeBlock.
void* AllocRaw(size_t size);
void FreeBlock(void* block);
