// Little-endian readers and writers for packed package data.
// Package bytes are untrusted: every read is checked against the size of the
// block it comes from, and a failed read leaves the cursor in a sticky error
// state so that a whole record can be read and tested once at the end.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct ByteCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool ok;
};

inline ByteCursor MakeCursor(const uint8_t* data, size_t size, size_t pos = 0) {
    ByteCursor c = {data, size, pos, pos <= size};
    return c;
}

inline bool ReadBytes(ByteCursor* c, void* out, size_t n) {
    if (!c->ok || c->pos > c->size || n > c->size - c->pos) {  // no pos + n overflow
        c->ok = false;
        return false;
    }
    if (n) memcpy(out, c->data + c->pos, n);
    c->pos += n;
    return true;
}

inline bool SkipBytes(ByteCursor* c, size_t n) {
    if (!c->ok || c->pos > c->size || n > c->size - c->pos) {
        c->ok = false;
        return false;
    }
    c->pos += n;
    return true;
}

inline uint16_t LoadU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

inline uint8_t ReadU8(ByteCursor* c) {
    uint8_t v = 0;
    ReadBytes(c, &v, 1);
    return v;
}
inline uint16_t ReadU16(ByteCursor* c) {
    uint8_t b[2] = {0, 0};
    ReadBytes(c, b, 2);
    return LoadU16(b);
}
inline uint32_t ReadU32(ByteCursor* c) {
    uint8_t b[4] = {0, 0, 0, 0};
    ReadBytes(c, b, 4);
    return LoadU32(b);
}

// Reads a NUL-terminated string at the cursor; it must end inside the block.
// Returns the string (pointing into the block) or null with the cursor failed.
inline const char* ReadCString(ByteCursor* c) {
    if (!c->ok || c->pos >= c->size) {
        c->ok = false;
        return nullptr;
    }
    const uint8_t* start = c->data + c->pos;
    const void* nul = memchr(start, 0, c->size - c->pos);
    if (!nul) {
        c->ok = false;
        return nullptr;
    }
    c->pos += (size_t)((const uint8_t*)nul - start) + 1;
    return (const char*)start;
}

// True when the block [data, data + size) holds a NUL-terminated string at
// offset. Offsets of 0 mean "absent" in package records and are refused here.
inline bool IsStringAt(const uint8_t* data, size_t size, uint32_t offset) {
    if (offset == 0 || offset >= size) return false;
    return memchr(data + offset, 0, size - offset) != nullptr;
}

// Reads the u32 at a fixed offset of a block, or 0 when the block is too small.
inline uint32_t FieldU32(const uint8_t* data, size_t size, size_t offset) {
    return (size >= 4 && offset <= size - 4) ? LoadU32(data + offset) : 0;
}
inline uint16_t FieldU16(const uint8_t* data, size_t size, size_t offset) {
    return (size >= 2 && offset <= size - 2) ? LoadU16(data + offset) : 0;
}
