// The data stream: reads the file data area in order across data volumes,
// positions itself at logical data offsets, prompts for missing disks in a
// temporary copy, and decodes packed items (method byte + zlib, bzip2 or
// LZMA stream) into a file or a memory block.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/file_io.h"
#include "common/text.h"

struct StreamState {
    FileHandle current = kNoFile;  // current volume handle; kNoFile when none
    int volumeIndex;           // 0 = package source file, k = volume k
    uint32_t bytesLeft;        // data bytes of the current volume not yet read
    uint32_t volumeSize;       // data size of the current volume
    uint32_t volumesPassed;    // sum of the data sizes of earlier volumes
    uint32_t dataOrigin;       // position in volume 0 just after the end record header
    char volumeName[kPathSize];
    int pumpCounter;           // messages are pumped every 4096 bytes read
    uint32_t diagnostic;       // last decoder failure status
    // The stream's own failure, for the caller to report: a run error code
    // (15: the user gave up waiting for a disk, 18: a volume is missing,
    // named by volumeName); 0 when none.
    int error;
};

extern StreamState gStream;

void ResetStreamState();

// The stream's own failures (StreamState::error), as run error codes.
const int kStreamDiskGivenUp = 15;
const int kStreamVolumeMissing = 18;

// Decoder results.
enum DecodeResult {
    kDecodeOk = 0,
    kDecodeDamaged = 1,
    kDecodeNoMemory = 2,
    kDecodeReadFailure = 3,
    kDecodeWriteFailure = 4,
    kDecodeTooLarge = 5,       // the item decodes to more than the caller's limit
};

// Decoder diagnostic bases (plus 0x100 for a decoding-step failure, low
// byte = the library's status, two's complement for negative codes).
const uint32_t kDiagZlibFile = 0x1000;
const uint32_t kDiagBzip2File = 0x2000;
const uint32_t kDiagZlibMemory = 0x3000;
const uint32_t kDiagBzip2Memory = 0x4000;
const uint32_t kDiagLzmaFile = 0x5000;
const uint32_t kDiagLzmaMemory = 0x6000;

const int kPumpInterval = 4096;

// Hands back the decoder table kept for the next item (end of the run).
void ReleaseDecoderMemory();

// Reads n bytes through *h; 0 on success, 1 on failure. When *h is the
// current volume handle the read crosses volumes and may replace *h; readers
// of the file data area pass &gStream.current, so that the handle they read
// through is always the one StreamSeek and OpenNextVolume moved.
int StreamRead(FileHandle* h, void* buffer, uint32_t n);
// Positions the stream at a logical data offset; 0, or 15 when the user gave
// up on a missing volume.
int StreamSeek(uint32_t offset);
// Opens the next data volume; returns its handle or kNoFile.
FileHandle OpenNextVolume();

// Rewrites the extension of name (capacity cap) to ".Dkk". A name without an
// extension after its last backslash gets the suffix appended. False when it
// does not fit.
bool SetVolumeExtension(char* name, uint32_t cap, int k);

// Decodes one packed item read through *in into out at its position.
// packedSize counts the method byte; 0 means "up to the input file's size".
// written starts at 0 and checksum at checksumSeed, then both accumulate: a
// caller that wrote other bytes before the item passes their checksum as the
// seed and gets the checksum of the whole file. An item that decodes to more
// than limit bytes stops once limit bytes are written, with kDecodeTooLarge.
int UnpackToFile(FileHandle out, FileHandle* in, uint32_t packedSize, uint32_t* written,
                 uint32_t* checksum, uint32_t checksumSeed = 0, uint32_t limit = 0xFFFFFFFFu);
// Decodes one packed item into dest, whose size is unpackedSize; the stream
// must produce exactly that many bytes. *written (when given) receives the
// bytes produced, also when the stream stops early.
int UnpackToMemory(uint8_t* dest, FileHandle* in, uint32_t unpackedSize, uint32_t packedSize,
                   uint32_t* written = nullptr);

// The package checksum (common/checksum.h) continued over n more bytes,
// eight bytes per step; the same value as ChecksumUpdate.
uint32_t ChecksumBlock(uint32_t c, const uint8_t* p, size_t n);
