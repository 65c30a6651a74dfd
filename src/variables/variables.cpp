#include "run/ui_hooks.h"
#include "variables/variables.h"

#include <string.h>

#include "common/memory.h"
#include "common/text.h"


void TrimValueBackslash(char* value) {
    size_t n = strlen(value);
    if (n > 3 && EndsWithBackslash(value)) value[n - 1] = 0;
}

// Copies text cut to capacity; returns its full length.
static size_t CopyCut(char* dest, const char* text, size_t capacity) {
    size_t n = strlen(text);
    if (dest && capacity) {
        size_t m = n < capacity - 1 ? n : capacity - 1;
        memmove(dest, text, m);
        dest[m] = 0;
    }
    return n;
}

size_t ExpandVariables(char* dest, const char* text, size_t capacity) {
    char* work = (char*)AllocBlock(kExpansionBufferSize);
    if (!work) return CopyCut(dest, text, capacity);
    // Room kept at the end of the working buffer so that a name resolved in
    // place may always write a full path value.
    const size_t limit = kExpansionBufferSize - kVariableNameBuffer - 1;
    size_t w = 0;
    const char* p = text;
    for (;;) {
        const char* hash = strchr(p, '#');
        const char* close = hash ? strchr(hash + 1, '#') : nullptr;
        const char* copyEnd = close ? hash : p + strlen(p);
        size_t n = (size_t)(copyEnd - p);
        if (n > limit - w) n = limit - w;
        memcpy(work + w, p, n);
        w += n;
        if (!close) break;
        size_t nameLen = (size_t)(close - hash) + 1;
        if (nameLen >= kVariableNameBuffer || w >= limit) {
            // A name longer than any variable matches nothing and vanishes.
            p = close + 1;
            continue;
        }
        memcpy(work + w, hash, nameLen);
        work[w + nameLen] = 0;
        if (gUi.resolveVariable)
            gUi.resolveVariable(work + w);
        else
            work[w] = 0;
        work[w + kVariableNameBuffer - 1] = 0;
        w += strlen(work + w);
        p = close + 1;
    }
    work[w] = 0;
    size_t result = w;
    if (dest && capacity) {
        dest[0] = 0;
        if (result) {
            size_t m = result + 1 < capacity ? result + 1 : capacity;
            memcpy(dest, work, m);
            dest[m - 1] = 0;
        }
    }
    FreeBlock(work);
    return result;
}
