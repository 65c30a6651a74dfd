// Patch entries: a file rebuilt from a base file and a list of commands.
//
// Patch data is two sections read from the data stream, the command section
// and then the literal section. Each section:
//   u8          flags: 0x1 bytes compressed, 0x2 length is u32 (else u16),
//               0x4 packed length is u32 (else u16)
//   u16/u32     length once unpacked; 0 = empty section, nothing follows
//   u16/u32     packed length (compressed sections only)
//   bytes       plain: length bytes; compressed: a packed item (method
//               byte + stream) of packed length bytes
//
// Each command appends L bytes from the literal section, then copies C bytes
// of the base file from position P + v, where P is the end of the previous
// copy (0 at the start) and v a signed distance that follows the command
// when C is not 0. The decoders below are pure functions over byte spans so
// that every form can be tested without files.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Command byte c (then further bytes):
//   0x80..0xFF, bits 6-5 clear   L = (c & 0x1F) + 1       C = 0
//   0x80..0xFF, otherwise        L = (c >> 5) & 3         C = (c & 0x1F) + 2
//   0x01..0x7F                   L = 0                    C = c + 1
//   0x00, u16 n (little-endian)  L = 0                    C = n + 129
struct PatchCommand {
    uint32_t literals;   // L
    uint32_t copy;       // C, 0..65,664
    uint32_t used;       // command bytes consumed (distance not included)
};

// Distance byte d (then further bytes), two's-complement fields:
//   0x00..0x7F, e          15 bits (d & 0x7F, e); >= 0: +32, < 0: -32
//   0x80..0xBF             6 bits (d & 0x3F)
//   0xC0..0xFF, e, f       22 bits (d & 0x3F, e, f); >= 0: +16,416, < 0: -16,416
//   0xD0 0x00 0x00, 4 bytes  i32, most significant byte first; adjusted as 22 bits
const uint32_t kPatchLongestCopy = 65664;
const int32_t kPatchNearBias = 32;
const int32_t kPatchFarBias = 16416;

// Decodes the command at data[0..size). False when the span ends inside it.
bool DecodePatchCommand(const uint8_t* data, size_t size, PatchCommand* out);
// Decodes the distance at data[0..size) into *v and the bytes it took into
// *used. False when the span ends inside it.
bool DecodePatchDistance(const uint8_t* data, size_t size, int64_t* v, uint32_t* used);

// What RunPatchCommands reads from and writes to: the base file and the
// output, in memory for tests or as files for ApplyPatch.
struct PatchIo {
    void* context;
    // Reads exactly n bytes of the base at pos into buffer; false when the
    // base cannot give all of them.
    bool (*readBase)(void* context, uint32_t pos, uint8_t* buffer, uint32_t n);
    // Appends n output bytes; false when they cannot be written (the
    // context keeps why).
    bool (*append)(void* context, const uint8_t* data, uint32_t n);
    // Called after each command (progress); may be null.
    void (*afterCommand)(void* context);
};

enum PatchFault {
    kPatchOk = 0,
    kPatchTruncated = 1,      // the command section ends inside a command or distance
    kPatchOutsideBase = 2,    // a copy starts before the base or runs past its end
    kPatchNoLiterals = 3,     // a command wants more literal bytes than are left
    kPatchWriteFailed = 4,    // io->append refused
};

// Runs every command of the command section. copyBuffer holds at least
// kPatchLongestCopy bytes. Returns kPatchOk or the first fault.
int RunPatchCommands(const uint8_t* commands, uint32_t commandSize, const uint8_t* literals,
                     uint32_t literalSize, uint8_t* copyBuffer, const PatchIo* io);

// One section read from the data stream. block is a heap block owned by the
// caller (FreeBlock), null for an empty section.
struct PatchSection {
    uint8_t* block;
    uint32_t size;
};

// Reads one section from the data stream (gStream.current) into a new heap
// block. Returns 0, or the run error code (12 memory, 31 invalid compressed
// data, 18 read failure); the caller sets it with the package source path.
// On failure no block is kept.
int LoadSection(PatchSection* out);

// Name of the output file beside tempPath: its extension replaced by ".$AA"
// (appended when the last path component has no dot). False when it does
// not fit into cap bytes.
bool PatchOutputName(char* out, size_t cap, const char* tempPath);

// Progress after w bytes written of a patch whose entry has size bytes,
// between from and to: from + ((w + 10,000) / 10,000) * (to - from) /
// ((size + 10,000) / 10,000), never beyond to.
int PatchProgress(uint64_t written, uint32_t size, int from, int to);

// ApplyPatch (install.h) reads from the data stream and writes beside
// tempPath. Damaged command data (a command or distance cut off by the end of
// the command section, a copy outside the base file) is run error 18 with the
// destination path, like a failed read of the base file.
