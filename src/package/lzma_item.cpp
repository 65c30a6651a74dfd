// The decoder of LZMA items: the five property bytes, then the range-coded
// data up to its end mark, decoded by the LZMA SDK's C decoder (LzmaDec.c).
#include <stdint.h>
#include <string.h>

// The decoder's type header includes the system's header on Windows, for a
// type the decoder never uses: the portable core reads it as elsewhere.
#pragma push_macro("_WIN32")
#undef _WIN32
#include <LzmaDec.h>
#pragma pop_macro("_WIN32")

#include "package/format.h"
#include "package/item_decoder.h"
#include "package/stream.h"

static void* LzmaAlloc(void*, size_t size) { return DecoderTableAlloc(size); }
static void LzmaFree(void*, void* block) { DecoderTableFree(block); }

// Reads the property bytes ahead of the data and checks them: a dictionary
// over kLzmaDictionaryMost is damaged data and never allocated. Returns a
// decoder result, with the decoder's status in *status; leaves the rest of
// the first input block in *next/*avail.
static int ReadProperties(PackedInput* in, uint8_t bytes[kLzmaPropsSize], int* status,
                          const uint8_t** next, uint32_t* avail) {
    uint32_t got = 0;
    int result = ReadInput(in, &got);
    if (result) return result;
    CLzmaProps props;
    if (got < kLzmaPropsSize) {
        *status = SZ_ERROR_INPUT_EOF;
    } else {
        memcpy(bytes, in->block, kLzmaPropsSize);
        *status = LzmaProps_Decode(&props, bytes, kLzmaPropsSize);
        if (*status == SZ_OK && props.dicSize > kLzmaDictionaryMost) *status = SZ_ERROR_UNSUPPORTED;
    }
    if (*status != SZ_OK) return kDecodeDamaged;
    *next = in->block + kLzmaPropsSize;
    *avail = got - kLzmaPropsSize;
    return kDecodeOk;
}

int LzmaItem(PackedInput* in, DecodedOutput* out, uint32_t diagBase) {
    uint8_t propBytes[kLzmaPropsSize];
    const uint8_t* next = nullptr;
    uint32_t avail = 0;
    int status = SZ_OK;
    int result = ReadProperties(in, propBytes, &status, &next, &avail);
    if (result == kDecodeReadFailure) return result;
    if (result != kDecodeOk) {
        // The properties are part of the data: a decoding-step failure.
        gStream.diagnostic = Diagnostic(diagBase, true, status);
        return result;
    }
    ISzAlloc alloc = {LzmaAlloc, LzmaFree};
    CLzmaDec d;
    LzmaDec_Construct(&d);
    status = LzmaDec_Allocate(&d, propBytes, kLzmaPropsSize, &alloc);
    if (status != SZ_OK) {
        LzmaDec_Free(&d, &alloc);
        gStream.diagnostic = Diagnostic(diagBase, false, status);
        return status == SZ_ERROR_MEM ? kDecodeNoMemory : kDecodeDamaged;
    }
    LzmaDec_Init(&d);
    for (;;) {
        if (avail == 0 && in->remaining > 0) {
            result = ReadInput(in, &avail);
            if (result) break;
            next = in->block;
        }
        uint32_t room = 0;
        uint8_t* dest = OutputSpace(out, &room);
        SizeT produced = room, used = avail;
        ELzmaStatus state = LZMA_STATUS_NOT_SPECIFIED;
        // A full memory target asks for the end mark: the data must close
        // exactly there.
        status = LzmaDec_DecodeToBuf(&d, dest, &produced, next, &used,
                                     room == 0 ? LZMA_FINISH_END : LZMA_FINISH_ANY, &state);
        next += used;
        avail -= (uint32_t)used;
        result = Deliver(out, (uint32_t)produced);
        if (result) break;
        if (status == SZ_OK && state == LZMA_STATUS_FINISHED_WITH_MARK) break;
        if (status == SZ_OK && (produced > 0 || used > 0)) continue;
        // An error, or no progress: the input ended before the end mark, or
        // the data goes on past a full memory target.
        gStream.diagnostic = Diagnostic(diagBase, true, status != SZ_OK ? status : SZ_ERROR_INPUT_EOF);
        result = kDecodeDamaged;
        break;
    }
    LzmaDec_Free(&d, &alloc);
    if (result == kDecodeOk && out->file == kNoFile && out->written != out->capacity) {
        gStream.diagnostic = Diagnostic(diagBase, true, SZ_ERROR_DATA);
        return kDecodeDamaged;
    }
    return result;
}
