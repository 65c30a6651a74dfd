/*
 * Compares the next bytes of two open files block by block. One allocation holds both buffers: the
 * first half is for a and the second half for b, so each pass compares two same-length slices.
 */
#include "common/file_compare.h"

#include <string.h>

#include "common/memory.h"

bool SameNextBytes(FileHandle a, FileHandle b, uint32_t count) {
    if (count == 0) return true;
    const uint32_t kBlock = 8192;
    uint8_t* buffers = (uint8_t*)AllocBlock(2 * kBlock);
    bool same = buffers != nullptr;
    for (uint32_t done = 0; same && done < count;) {
        uint32_t n = count - done < kBlock ? count - done : kBlock, ra = 0, rb = 0;
        // A short read from either file counts as a mismatch. Once same is false, the loop stops
        // even though done has already advanced.
        same = FileRead(a, buffers, n, &ra) && FileRead(b, buffers + kBlock, n, &rb) && ra == n && rb == n &&
               memcmp(buffers, buffers + kBlock, n) == 0;
        done += n;
    }
    FreeBlock(buffers);
    return same;
}
