/*
 * C library versions of the allocation calls; a zero size becomes one byte.
 */
#include "common/memory.h"

#include <stdlib.h>

void* AllocBlock(size_t size) { return calloc(1, size ? size : 1); }
void* AllocRaw(size_t size) { return malloc(size ? size : 1); }
void FreeBlock(void* block) { free(block); }
