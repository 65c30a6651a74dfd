// What the decoders of packed items share (stream.cpp, lzma_item.cpp): the
// input read from the stream, the output to a file or a memory block, and
// the allocation that keeps a decoder's large table for the next item.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/file_io.h"

// Where the compressed bytes come from: the stream.
struct PackedInput {
    FileHandle* handle;
    uint8_t* block;
    uint32_t remaining;  // stream bytes not read yet
};

// Where decoded bytes go: a file, through an output buffer, or a memory
// block that the decoders fill directly.
struct DecodedOutput {
    FileHandle file;     // kNoFile for a memory target
    uint8_t* block;      // output buffer, or the destination block
    uint32_t capacity;   // its size
    uint32_t written;    // bytes delivered so far
    uint32_t checksum;   // checksum of the bytes written to the file
    uint32_t limit;      // most bytes a file target takes
};

// Fills the input buffer with the next blocks of the stream; *got receives
// the bytes read. Returns 0 or kDecodeReadFailure.
int ReadInput(PackedInput* in, uint32_t* got);
// Space for the next decoding step. A full memory target gets room 0 at its
// end: the decoders then find out whether the stream wanted more.
uint8_t* OutputSpace(DecodedOutput* out, uint32_t* room);
// Takes n decoded bytes from the output space (see stream.cpp).
int Deliver(DecodedOutput* out, uint32_t n);
// The diagnostic word: base | 0x100 for a decoding step | low byte of status.
uint32_t Diagnostic(uint32_t base, bool decoding, int status);

// Allocation for the decoders: a block of a table's size (256 KB and more)
// is kept when freed and handed out again to the next item asking for the
// same size.
void* DecoderTableAlloc(size_t n);
void DecoderTableFree(void* block);

// Decodes an LZMA item's stream (after the method byte). Returns a decoder
// result.
int LzmaItem(PackedInput* in, DecodedOutput* out, uint32_t diagBase);
