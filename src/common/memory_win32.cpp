#include <windows.h>

#include "common/memory.h"

void* AllocBlock(size_t size) {
    HANDLE heap = GetProcessHeap();
    if (size == 0) size = 1;
    void* p = HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
    if (!p) {
        HeapCompact(heap, 0);  // the heap may be fragmented; try once more
        p = HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
    }
    return p;
}

void FreeBlock(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
