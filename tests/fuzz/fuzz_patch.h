// The patch fuzz target's body, shared by the libFuzzer entry point
// (fuzz_patch.cpp) and the native test that replays the saved inputs.
//
// Input: u16 base length (little-endian, cut to what is there), the base
// file, then the patch data as the data stream holds it (command section,
// literal section). Each run reads both sections through LoadSection, the
// way ApplyPatch does, and runs the commands over the base in memory. Then
// the encoder describes the patch bytes as a new file over the same base,
// and that patch, applied the same way, must give the file back exactly.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "builder/patch_encoder.h"
#include "builder/records.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "common/memory.h"
#include "install/patch.h"
#include "package/stream.h"
#include "run/run_control.h"

namespace fuzzpatch {

// A section declares its unpacked length before any data, and LoadSection
// takes that much memory before it reads; the installer sees an absurd
// length as a failed allocation. To keep the fuzzer's memory bounded, inputs
// whose sections declare more than 1 MB are skipped.
const uint32_t kLargestSection = 1u << 20;
// Output beyond this is refused like a full disk, so that a few command
// bytes that copy 64 KB each cannot keep a run busy for long.
const uint64_t kLargestOutput = 4u << 20;

inline bool SectionsFit(const uint8_t* p, size_t n) {
    size_t at = 0;
    for (int section = 0; section < 2 && at < n; ++section) {
        uint8_t flags = p[at++];
        size_t wide = (flags & 0x2) ? 4 : 2;
        if (n - at < wide) return true;  // LoadSection fails on the cut length
        uint32_t length = wide == 4 ? LoadU32(p + at) : LoadU16(p + at);
        at += wide;
        if (length > kLargestSection) return false;
        if (length == 0) continue;
        if (flags & 0x1) {
            size_t packedWide = (flags & 0x4) ? 4 : 2;
            if (n - at < packedWide) return true;
            uint32_t packed = packedWide == 4 ? LoadU32(p + at) : LoadU16(p + at);
            at += packedWide;
            if (packed > n - at) return true;
            at += packed;
        } else {
            if (length > n - at) return true;
            at += length;
        }
    }
    return true;
}

struct Run {
    const uint8_t* base;
    uint32_t baseSize;
    builder::Bytes* out;  // kept output, or null
    uint64_t written;
    uint32_t checksum;
};

inline bool ReadBase(void* context, uint32_t pos, uint8_t* buffer, uint32_t n) {
    Run* r = (Run*)context;
    if (pos > r->baseSize || n > r->baseSize - pos) return false;
    memcpy(buffer, r->base + pos, n);
    return true;
}

inline bool Append(void* context, const uint8_t* data, uint32_t n) {
    Run* r = (Run*)context;
    if (r->written + n > kLargestOutput) return false;
    r->written += n;
    r->checksum = ChecksumBlock(r->checksum, data, n);
    if (r->out) r->out->insert(r->out->end(), data, data + n);
    return true;
}

// Reads both sections of patch (put into the file at path and read as the
// data stream) and runs them over base. Returns the run error of the
// sections, or 100 + the command loop's fault.
inline int Apply(const std::string& path, const uint8_t* patch, size_t patchSize,
                 const uint8_t* base, uint32_t baseSize, builder::Bytes* out) {
    if (!builder::WriteFileBytes(path, builder::Bytes(patch, patch + patchSize))) return -1;
    ResetRunControl();
    ResetStreamState();
    gStream.current = FileOpenRead(path.c_str());
    if (gStream.current == kNoFile) return -1;
    gStream.bytesLeft = 0xFFFFFFFFu;  // one volume: reading past its end fails
    PatchSection commands = {nullptr, 0}, literals = {nullptr, 0};
    int result = LoadSection(&commands);
    if (!result) result = LoadSection(&literals);
    if (!result) {
        uint8_t* copy = (uint8_t*)AllocBlock(kPatchLongestCopy);
        if (!copy) abort();
        Run r = {base, baseSize, out, 0, 0};
        PatchIo io = {&r, ReadBase, Append, nullptr};
        result = 100 + RunPatchCommands(commands.block, commands.size, literals.block,
                                        literals.size, copy, &io);
        FreeBlock(copy);
    }
    FreeBlock(commands.block);
    FreeBlock(literals.block);
    FileClose(gStream.current);
    ResetStreamState();
    return result;
}

}  // namespace fuzzpatch

inline int FuzzOnePatch(const uint8_t* data, size_t size) {
    using namespace fuzzpatch;
    if (size < 2) return 0;
    static const std::string path = "/dev/shm/setupkit-fuzz-patch-" + std::to_string(getpid());
    uint32_t baseSize = LoadU16(data);
    if (baseSize > size - 2) baseSize = (uint32_t)(size - 2);
    const uint8_t* base = data + 2;
    const uint8_t* patch = base + baseSize;
    size_t patchSize = size - 2 - baseSize;

    if (SectionsFit(patch, patchSize)) Apply(path, patch, patchSize, base, baseSize, nullptr);

    // Round trip through the encoder, plain or packed. The bzip2 packer takes
    // megabytes of tables per call, so only one input in eight uses it; one
    // in eight takes LZMA.
    builder::Bytes target(patch, patch + patchSize);
    uint8_t method = size % 8 == 0 ? 2 : size % 8 == 4 ? 3 : (uint8_t)(size % 2);
    builder::Bytes encoded =
        builder::EncodePatch(builder::Bytes(base, base + baseSize), target, method);
    builder::Bytes rebuilt;
    int result = Apply(path, encoded.data(), encoded.size(), base, baseSize, &rebuilt);
    if (result != 100 + kPatchOk || rebuilt != target) abort();
    unlink(path.c_str());
    return 0;
}
