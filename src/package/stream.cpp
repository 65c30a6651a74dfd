// The data stream over the file data area and its volumes, and the zlib and
// bzip2 decoders of packed items (LZMA items: lzma_item.cpp).
#include "package/stream.h"

#include <bzlib.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/format.h"
#include "common/memory.h"
#include "package/format.h"
#include "package/item_decoder.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

#ifdef BZ_NO_STDIO
// Without stdio the library reports internal errors through this hook; the
// decoder's own status codes already say everything the caller needs.
extern "C" void bz_internal_error(int) {}
#endif

StreamState gStream;

// A volume that opens but whose size cannot be read is tried this many times
// before it counts as missing: a disk that was just inserted may not be
// readable at once, but a truncated volume must not make the stream spin.
const int kVolumeSizeTries = 3;

void ResetStreamState() {
    // The current volume handle belongs to the install run, which closes it.
    gStream = StreamState();
}

// ---------------------------------------------------------------------------
// Reading across volumes

// Counts bytes read and lets the wizard dispatch its messages once every
// kPumpInterval bytes (and on the very first read, the counter starting at 0).
static void CountAndPump(uint32_t bytes) {
    int64_t left = (int64_t)gStream.pumpCounter - bytes;
    if (left <= 0) {
        gStream.pumpCounter = kPumpInterval;
        PumpWizardMessages();
    } else {
        gStream.pumpCounter = (int)left;
    }
}

int StreamRead(FileHandle* h, void* buffer, uint32_t n) {
    uint8_t* p = (uint8_t*)buffer;
    uint32_t total = 0;
    int failed = 0;
    if (*h == kNoFile || *h != gStream.current) {
        // A record being loaded or an external data file: a plain read.
        uint32_t got = 0;
        failed = !FileRead(*h, p, n, &got) || got != n;
        total = got;
    } else {
        while (n > 0) {
            uint32_t part = n <= gStream.bytesLeft ? n : gStream.bytesLeft;
            if (part) {
                uint32_t got = 0;
                bool ok = FileRead(*h, p, part, &got);
                total += got;
                gStream.bytesLeft -= got <= gStream.bytesLeft ? got : gStream.bytesLeft;
                if (!ok || got != part) {
                    failed = 1;
                    break;
                }
                p += part;
                n -= part;
            }
            if (n == 0) break;  // a read that ends exactly at a volume's end stays there
            *h = OpenNextVolume();
            if (*h == kNoFile) {
                failed = 1;
                break;
            }
        }
    }
    CountAndPump(total);
    return failed;
}

// Asks for disk number disk. Returns true when the user wants the volume
// tried again, false when they gave up.
static bool AskForDisk(int disk) {
    char text[1024];
    const char* prompt = LookupString(kInsertDiskPrompt);
    // The text comes from the package: the formatter takes only its own
    // small set of conversions and never reads an argument that is not there.
    FormatText1(text, sizeof text, prompt, NumberArg(disk));
    if (ShowMessage(text, kMbOkCancel | kMbIconInformation) == kIdOk) return true;
    return AskThenInform(kStopInstallQuestion.item, 0) == 0;
}

FileHandle OpenNextVolume() {
    FileClose(gStream.current);
    gStream.current = kNoFile;
    gStream.bytesLeft = 0;

    gStream.volumeIndex += 1;
    // A name that cannot be formed within the buffer is never found.
    bool named = SetVolumeExtension(gStream.volumeName, kPathSize, gStream.volumeIndex);
    uint64_t passed = (uint64_t)gStream.volumesPassed + gStream.volumeSize;
    gStream.volumesPassed = passed > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)passed;
    gStream.volumeSize = 0;

    int sizeTries = 0;
    for (;;) {
        FileHandle f = kNoFile;
        if (named) {
            // The lookup's answer is not needed: asking makes the system
            // reread the directory of a disk that was just changed.
            FileProbe(gStream.volumeName);
            f = FileOpenRead(gStream.volumeName);
        }
        if (f != kNoFile) {
            uint8_t size[4];
            uint32_t got = 0;
            if (FileRead(f, size, 4, &got) && got == 4) {
                gStream.volumeSize = LoadU32(size);
                gStream.bytesLeft = gStream.volumeSize;
                gStream.current = f;
                return f;
            }
            FileClose(f);
            if (++sizeTries < kVolumeSizeTries) continue;
        }
        sizeTries = 0;

        // Missing. Only a temporary copy (started from removable media) can
        // ask for the next disk; otherwise the volume should lie beside it.
        if (!gRun.deleteSelf) return kNoFile;
        if (AskForDisk(gStream.volumeIndex + 1)) continue;
        gStream.error = kStreamDiskGivenUp;
        if (gUi.abortInstall) gUi.abortInstall();
        gRun.aborted = true;
        return kNoFile;
    }
}

bool SetVolumeExtension(char* name, uint32_t cap, int k) {
    char suffix[16];
    FormatText1(suffix, sizeof suffix, kVolumeSuffixFormat, NumberArg(k));
    // The extension is the part from the last dot of the last path
    // component; '/' separates components as well as '\\'.
    const char* dot = FindExtension(name);
    size_t cut = dot ? (size_t)(dot - name) : strlen(name);
    size_t suffixLen = strlen(suffix);
    if (cap == 0 || cut + suffixLen >= cap) return false;
    memcpy(name + cut, suffix, suffixLen + 1);
    return true;
}

int StreamSeek(uint32_t offset) {
    // Volumes are opened forward until the one holding the offset.
    while ((uint64_t)offset >= (uint64_t)gStream.volumesPassed + gStream.volumeSize) {
        gStream.bytesLeft = 0;
        if (OpenNextVolume() != kNoFile) continue;
        if (gRun.deleteSelf) return kStreamDiskGivenUp;
        gStream.error = kStreamVolumeMissing;
        break;
    }
    if (gStream.current == kNoFile) {
        gStream.bytesLeft = 0;
        return 0;
    }
    if (offset < gStream.volumesPassed) {
        // Before the current volume: volumes are never reopened backwards,
        // so the data cannot be reached.
        gStream.error = kStreamVolumeMissing;
        return 0;
    }

    // Each volume's data follows its u32 size; volume 0's size sits at the
    // data origin.
    uint64_t target = (uint64_t)(offset - gStream.volumesPassed) + 4;
    if (gStream.volumeIndex == 0) target += gStream.dataOrigin;
    uint32_t here = FileTell(gStream.current);
    if (target > 0xFFFFFFFEu || here == 0xFFFFFFFFu ||
        !FileSeek(gStream.current, (uint32_t)target)) {
        gStream.bytesLeft = 0;
        return 0;
    }
    // Bytes left keeps pointing at the same volume end.
    int64_t left = (int64_t)gStream.bytesLeft + here - (int64_t)target;
    gStream.bytesLeft = left < 0 ? 0 : left > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)left;
    return 0;
}

// ---------------------------------------------------------------------------
// Checksum of written blocks

// 8*b1 + 4*b2 + 2*b3 + b4 for the four bytes at p: neighbours are paired
// into 16-bit lanes (2*b1 + b2 and 2*b3 + b4), then weighted 4 and 1. Only
// 32-bit arithmetic: the program runs on 32-bit processors, where 64-bit
// multiplications and shifts cost several instructions each.
static inline uint32_t FourStepSum(const uint8_t* p) {
    uint32_t w = LoadU32(p);
    uint32_t pairs = ((w & 0x00FF00FFu) << 1) + ((w >> 8) & 0x00FF00FFu);
    return ((pairs & 0xFFFFu) << 2) + (pairs >> 16);
}

// S = b1*128 + b2*64 + ... + b8 for the eight bytes at p.
static inline uint32_t EightStepSum(const uint8_t* p) {
    return (FourStepSum(p) << 4) + FourStepSum(p + 4);
}

uint32_t ChecksumBlock(uint32_t c, const uint8_t* p, size_t n) {
    // Eight steps at once. As long as no step's addition carries out of the
    // top bit, each step is a doubling modulo 2^32 - 1, so eight steps give
    // the state rotated by 8 plus S (EightStepSum), added with the
    // end-around carry. Within eight steps such a carry needs a state
    // holding a run of 15 set bits, which always covers one of its bytes, and
    // some nonzero byte to add: those blocks take the eight plain steps.
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t s = EightStepSum(p);
        if (((~c - 0x01010101u) & c & 0x80808080u) != 0 && s != 0) {
            c = ChecksumUpdate(c, p, 8);
        } else {
            uint32_t t = ((c << 8) | (c >> 24)) + s;
            c = t + (t < s);
        }
    }
    return ChecksumUpdate(c, p, n);
}

// ---------------------------------------------------------------------------
// Decoders

// The libraries take their memory through the program's allocation routine.
static voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    if (size && items > SIZE_MAX / size) return Z_NULL;
    return AllocRaw((size_t)items * size);
}
static void ZlibFree(voidpf, voidpf block) { FreeBlock(block); }

// The bzip2 decoder takes one large table per item (3.6 MB for the largest
// blocks), the LZMA decoder its dictionary. The last one is kept for the
// next item instead of being handed back to the system and asked for again
// for each of many small files.
const size_t kKeptTableMin = 256 * 1024;
static void* gKeptTable;      // a table no decoder uses, ready for the next
static size_t gKeptTableSize;
static void* gLiveTable;      // the table the running decoder uses
static size_t gLiveTableSize;

void ReleaseDecoderMemory() {
    FreeBlock(gKeptTable);
    gKeptTable = nullptr;
    gKeptTableSize = 0;
}

void* DecoderTableAlloc(size_t n) {
    if (n < kKeptTableMin) return AllocRaw(n);
    void* p = nullptr;
    if (gKeptTable && gKeptTableSize == n) {
        p = gKeptTable;
        gKeptTable = nullptr;
    } else {
        p = AllocRaw(n);
    }
    if (p && !gLiveTable) {
        gLiveTable = p;
        gLiveTableSize = n;
    }
    return p;
}

void DecoderTableFree(void* block) {
    if (block && block == gLiveTable) {
        gLiveTable = nullptr;
        if (!gKeptTable) {
            gKeptTable = block;
            gKeptTableSize = gLiveTableSize;
            return;
        }
    }
    FreeBlock(block);
}

static void* Bzip2Alloc(void*, int items, int size) {
    if (items < 0 || size < 0 || (size && (size_t)items > SIZE_MAX / (size_t)size)) return nullptr;
    return DecoderTableAlloc((size_t)items * (size_t)size);
}

static void Bzip2Free(void*, void* block) { DecoderTableFree(block); }

// The decoders take the stream in reads of up to kDecodeInputBuffer bytes and
// write files in pieces of up to kDecodeOutputBuffer bytes: each read and
// write is a call into the system, which costs more under a compatibility
// layer than the copying it saves. Every decoding call also ends by copying
// its output into the library's history window, so larger steps cost less
// per byte. A small item gets a smaller output buffer.
const uint32_t kDecodeInputBuffer = 64 * 1024;
const uint32_t kDecodeOutputBuffer = 256 * 1024;
const uint32_t kDecodeOutputMin = 32 * 1024;
// The bzip2 decoder walks a table of megabytes at random: a smaller output
// buffer stays in the processor's cache between decoding and writing.
const uint32_t kBzip2OutputBuffer = 64 * 1024;

int ReadInput(PackedInput* in, uint32_t* got) {
    *got = 0;
    uint32_t n = in->remaining < kDecodeInputBuffer ? in->remaining : kDecodeInputBuffer;
    if (n == 0) return kDecodeOk;
    if (StreamRead(in->handle, in->block, n)) return kDecodeReadFailure;
    in->remaining -= n;
    *got = n;
    return kDecodeOk;
}

uint8_t* OutputSpace(DecodedOutput* out, uint32_t* room) {
    if (out->file != kNoFile) {
        *room = out->capacity;
        return out->block;
    }
    *room = out->capacity - out->written;
    return out->block + out->written;
}

// Takes n decoded bytes from the output space: writes them for a file
// target in output blocks (with the checksum), counts them for a memory
// target. Returns 0, kDecodeWriteFailure, or kDecodeDamaged when the size no
// longer fits 32 bits (no item of the format is that large).
int Deliver(DecodedOutput* out, uint32_t n) {
    if (n == 0) return kDecodeOk;
    if (n > 0xFFFFFFFFu - out->written) return kDecodeDamaged;
    int result = kDecodeOk;
    if (out->file != kNoFile && n > out->limit - out->written) {
        n = out->limit - out->written;
        result = kDecodeTooLarge;
    }
    if (out->file != kNoFile) {
        uint32_t done = 0;
        bool ok = FileWrite(out->file, out->block, n, &done);
        if (!ok || done != n) return kDecodeWriteFailure;
        out->checksum = ChecksumBlock(out->checksum, out->block, n);
    }
    out->written += n;
    return result;
}

uint32_t Diagnostic(uint32_t base, bool decoding, int status) {
    return base | (decoding ? 0x100u : 0u) | (uint8_t)status;
}

// Inflates a zlib stream. Returns a decoder result; diagBase names the
// decoder in the diagnostic.
static int InflateItem(PackedInput* in, DecodedOutput* out, uint32_t diagBase) {
    z_stream z;
    memset(&z, 0, sizeof z);
    z.zalloc = ZlibAlloc;
    z.zfree = ZlibFree;
    // The packages' streams are plain zlib streams of the 1.1 series; only
    // the major digit of the version string is checked by the library.
    int status = inflateInit_(&z, "1.1.3", (int)sizeof(z_stream));
    if (status != Z_OK) {
        gStream.diagnostic = Diagnostic(diagBase, false, status);
        return status == Z_MEM_ERROR ? kDecodeNoMemory : kDecodeDamaged;
    }
    int result = kDecodeOk;
    for (;;) {
        if (z.avail_in == 0 && in->remaining > 0) {
            uint32_t got = 0;
            result = ReadInput(in, &got);
            if (result) break;
            z.next_in = in->block;
            z.avail_in = got;
        }
        // With all input given, the finish flag asks for the rest.
        bool finishing = z.avail_in == 0 && in->remaining == 0;
        uint32_t room = 0;
        z.next_out = OutputSpace(out, &room);
        z.avail_out = room;
        status = inflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
        uint32_t produced = room - z.avail_out;
        result = Deliver(out, produced);
        if (result) break;
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR with output produced only says that more output is to
        // come; without output nothing can move on (input ended early, or a
        // memory target is full).
        if (status == Z_OK || (status == Z_BUF_ERROR && produced > 0)) continue;
        gStream.diagnostic = Diagnostic(diagBase, true, status);
        result = status == Z_MEM_ERROR ? kDecodeNoMemory : kDecodeDamaged;
        break;
    }
    inflateEnd(&z);
    if (result == kDecodeOk) {
        if (out->file == kNoFile && out->written != out->capacity) {
            gStream.diagnostic = Diagnostic(diagBase, true, Z_DATA_ERROR);
            return kDecodeDamaged;
        }
        gStream.diagnostic = 0;
    }
    return result;
}

// Decompresses a bzip2 stream. Returns a decoder result.
static int Bunzip2Item(PackedInput* in, DecodedOutput* out, uint32_t diagBase) {
    bz_stream b;
    memset(&b, 0, sizeof b);
    b.bzalloc = Bzip2Alloc;
    b.bzfree = Bzip2Free;
    int status = BZ2_bzDecompressInit(&b, 0, 0);
    if (status != BZ_OK) {
        gStream.diagnostic = Diagnostic(diagBase, false, status);
        return status == BZ_MEM_ERROR ? kDecodeNoMemory : kDecodeDamaged;
    }
    int result = kDecodeOk;
    for (;;) {
        if (b.avail_in == 0 && in->remaining > 0) {
            uint32_t got = 0;
            result = ReadInput(in, &got);
            if (result) break;
            b.next_in = (char*)in->block;
            b.avail_in = got;
        }
        uint32_t room = 0;
        b.next_out = (char*)OutputSpace(out, &room);
        b.avail_out = room;
        unsigned inBefore = b.avail_in;
        status = BZ2_bzDecompress(&b);
        uint32_t produced = room - b.avail_out;
        result = Deliver(out, produced);
        if (result) break;
        if (status == BZ_STREAM_END) break;
        if (status != BZ_OK) {
            gStream.diagnostic = Diagnostic(diagBase, true, status);
            result = status == BZ_MEM_ERROR ? kDecodeNoMemory : kDecodeDamaged;
            break;
        }
        if (produced == 0 && b.avail_in == inBefore) {
            // No progress: the input ended before the end of the stream, or
            // a memory target is full before it.
            gStream.diagnostic =
                Diagnostic(diagBase, true, room == 0 ? BZ_OUTBUFF_FULL : BZ_UNEXPECTED_EOF);
            result = kDecodeDamaged;
            break;
        }
    }
    BZ2_bzDecompressEnd(&b);
    if (result == kDecodeOk && out->file == kNoFile && out->written != out->capacity) {
        gStream.diagnostic = Diagnostic(diagBase, true, BZ_DATA_ERROR);
        return kDecodeDamaged;
    }
    return result;
}

// Reads a packed item's method byte and decodes its stream into out.
static int UnpackItem(FileHandle* in, uint32_t packedSize, DecodedOutput* out,
                      uint32_t zlibDiag, uint32_t bzip2Diag, uint32_t lzmaDiag) {
    uint8_t method = 0;
    if (StreamRead(in, &method, 1)) return kDecodeDamaged;
    uint32_t length;
    if (packedSize != 0) {
        length = packedSize - 1;
    } else {
        // No size given: the item runs to the end of the input file.
        uint32_t size = FileSize(*in);
        uint32_t here = FileTell(*in);
        if (size == 0xFFFFFFFFu || here == 0xFFFFFFFFu) return kDecodeReadFailure;
        length = size > here ? size - here : 0;
    }
    if (length == 0) {
        // An empty item: an empty file, or a memory block of size 0.
        return out->file == kNoFile && out->capacity != 0 ? kDecodeDamaged : kDecodeOk;
    }
    if (method != kMethodZlib && method != kMethodBzip2 && method != kMethodLzma)
        return kDecodeDamaged;

    uint32_t inputSize = length < kDecodeInputBuffer ? length : kDecodeInputBuffer;
    PackedInput input = {in, (uint8_t*)AllocRaw(inputSize), length};
    bool ownsOutput = out->file != kNoFile;
    if (ownsOutput) {
        // Room for about eight times the packed size, within the bounds.
        uint64_t room = (uint64_t)length * 8;
        uint32_t most = method == kMethodBzip2 ? kBzip2OutputBuffer : kDecodeOutputBuffer;
        out->capacity = room < kDecodeOutputMin ? kDecodeOutputMin : room > most ? most : (uint32_t)room;
        out->block = (uint8_t*)AllocRaw(out->capacity);
    }
    int result = kDecodeNoMemory;
    if (input.block && out->block) {
        result = method == kMethodZlib    ? InflateItem(&input, out, zlibDiag)
                 : method == kMethodBzip2 ? Bunzip2Item(&input, out, bzip2Diag)
                                          : LzmaItem(&input, out, lzmaDiag);
    }
    FreeBlock(input.block);
    if (ownsOutput) FreeBlock(out->block);
    return result;
}

int UnpackToFile(FileHandle out, FileHandle* in, uint32_t packedSize, uint32_t* written,
                 uint32_t* checksum, uint32_t checksumSeed, uint32_t limit) {
    DecodedOutput target = {out, nullptr, kDecodeOutputBuffer, 0, checksumSeed, limit};
    if (written) *written = 0;
    if (checksum) *checksum = checksumSeed;
    int result = out == kNoFile ? kDecodeWriteFailure
                                : UnpackItem(in, packedSize, &target, kDiagZlibFile, kDiagBzip2File,
                                                         kDiagLzmaFile);
    if (written) *written = target.written;
    if (checksum) *checksum = target.checksum;
    return result;
}

int UnpackToMemory(uint8_t* dest, FileHandle* in, uint32_t unpackedSize, uint32_t packedSize,
                   uint32_t* written) {
    uint8_t none = 0;  // the libraries want an output pointer even for 0 bytes
    if (!dest) {
        if (unpackedSize) return kDecodeNoMemory;
        dest = &none;
    }
    DecodedOutput target = {kNoFile, dest, unpackedSize, 0, 0, unpackedSize};
    int result = UnpackItem(in, packedSize, &target, kDiagZlibMemory, kDiagBzip2Memory, kDiagLzmaMemory);
    if (written) *written = target.written;
    return result;
}
