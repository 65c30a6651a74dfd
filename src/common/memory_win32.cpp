/*
 * Process-heap versions of the allocation calls: a zero size becomes one byte, AllocBlock asks the
 * heap for zero fill, and FreeBlock ignores null.
 */
#include <windows.h>

#include "common/memory.h"

static void* Allocate(size_t size, DWORD flags) {
    HANDLE heap = GetProcessHeap();
    if (size == 0) size = 1;
    void* p = HeapAlloc(heap, flags, size);
    if (!p) {
        HeapCompact(heap, 0);  // the heap may be fragmented; try once more
        p = HeapAlloc(heap, flags, size);
    }
    return p;
}

void* AllocBlock(size_t size) { return Allocate(size, HEAP_ZERO_MEMORY); }
void* AllocRaw(size_t size) { return Allocate(size, 0); }

void FreeBlock(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
