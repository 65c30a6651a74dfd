// The one allocation routine of the program. On Windows a refused allocation
// compacts the process heap once and tries again. Blocks are zero-filled.
#pragma once
#include <stddef.h>

void* AllocBlock(size_t size);
void FreeBlock(void* block);
