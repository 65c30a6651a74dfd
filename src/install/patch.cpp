// Patch entries: decoding of the command and distance forms, the command
// loop, and ApplyPatch, which builds the new file from the rebuilt base file
// in the temporary file and the patch sections read from the data stream.
#include "install/patch.h"

#include <string.h>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"

// ---------------------------------------------------------------------------
// Commands and distances

bool DecodePatchCommand(const uint8_t* data, size_t size, PatchCommand* out) {
    if (size < 1) return false;
    uint8_t c = data[0];
    if (c & 0x80) {
        if ((c & 0x60) == 0) {
            *out = PatchCommand{(uint32_t)(c & 0x1F) + 1, 0, 1};
        } else {
            *out = PatchCommand{(uint32_t)(c >> 5) & 3, (uint32_t)(c & 0x1F) + 2, 1};
        }
        return true;
    }
    if (c != 0) {
        *out = PatchCommand{0, (uint32_t)c + 1, 1};
        return true;
    }
    if (size < 3) return false;
    *out = PatchCommand{0, (uint32_t)LoadU16(data + 1) + 129, 3};
    return true;
}

// The two's-complement value of the low `bits` bits of x.
static int64_t SignedField(uint32_t x, int bits) {
    uint32_t sign = 1u << (bits - 1);
    return (x & sign) ? (int64_t)x - ((int64_t)1 << bits) : (int64_t)x;
}

static int64_t Biased(int64_t x, int32_t bias) { return x >= 0 ? x + bias : x - bias; }

bool DecodePatchDistance(const uint8_t* data, size_t size, int64_t* v, uint32_t* used) {
    if (size < 1) return false;
    uint8_t d = data[0];
    if (d < 0x80) {
        if (size < 2) return false;
        *v = Biased(SignedField(((uint32_t)(d & 0x7F) << 8) | data[1], 15), kPatchNearBias);
        *used = 2;
        return true;
    }
    if (d < 0xC0) {
        *v = SignedField(d & 0x3F, 6);
        *used = 1;
        return true;
    }
    if (size < 3) return false;
    if (d == 0xD0 && data[1] == 0 && data[2] == 0) {
        // Escape: a full 32-bit distance follows, most significant byte first.
        if (size < 7) return false;
        uint32_t x = ((uint32_t)data[3] << 24) | ((uint32_t)data[4] << 16) |
                     ((uint32_t)data[5] << 8) | data[6];
        *v = Biased(SignedField(x, 32), kPatchFarBias);
        *used = 7;
        return true;
    }
    uint32_t x = ((uint32_t)(d & 0x3F) << 16) | ((uint32_t)data[1] << 8) | data[2];
    *v = Biased(SignedField(x, 22), kPatchFarBias);
    *used = 3;
    return true;
}

int RunPatchCommands(const uint8_t* commands, uint32_t commandSize, const uint8_t* literals,
                     uint32_t literalSize, uint8_t* copyBuffer, const PatchIo* io) {
    uint32_t at = 0;        // next command byte
    uint32_t literal = 0;   // next literal byte
    int64_t base = 0;       // P: the position just after the previous copy
    while (at < commandSize) {
        PatchCommand c;
        if (!DecodePatchCommand(commands + at, commandSize - at, &c)) return kPatchTruncated;
        at += c.used;
        if (c.literals) {
            if (c.literals > literalSize - literal) return kPatchNoLiterals;
            if (!io->append(io->context, literals + literal, c.literals)) return kPatchWriteFailed;
            literal += c.literals;
        }
        if (c.copy) {
            int64_t v = 0;
            uint32_t used = 0;
            if (!DecodePatchDistance(commands + at, commandSize - at, &v, &used))
                return kPatchTruncated;
            at += used;
            // The base file is addressed with 32-bit positions; a copy that
            // leaves them cannot be in the base.
            int64_t from = base + v;
            if (from < 0 || from + c.copy > (int64_t)0xFFFFFFFF) return kPatchOutsideBase;
            if (!io->readBase(io->context, (uint32_t)from, copyBuffer, c.copy))
                return kPatchOutsideBase;
            if (!io->append(io->context, copyBuffer, c.copy)) return kPatchWriteFailed;
            base = from + c.copy;
        }
        if (io->afterCommand) io->afterCommand(io->context);
    }
    return kPatchOk;
}

// ---------------------------------------------------------------------------
// Sections

// Reads a u16 or (wide) u32 length from the data stream.
static bool ReadLength(bool wide, uint32_t* value) {
    uint8_t b[4] = {0, 0, 0, 0};
    if (StreamRead(&gStream.current, b, wide ? 4 : 2)) return false;
    *value = wide ? LoadU32(b) : LoadU16(b);
    return true;
}

int LoadSection(PatchSection* out) {
    out->block = nullptr;
    out->size = 0;
    uint8_t flags = 0;
    uint32_t length = 0;
    if (StreamRead(&gStream.current, &flags, 1) || !ReadLength((flags & 0x2) != 0, &length))
        return kErrCannotRead;
    if (length == 0) return 0;

    uint8_t* block = (uint8_t*)AllocBlock(length);
    if (!block) return kErrNoMemory;
    int error = 0;
    if (flags & 0x1) {
        uint32_t packed = 0;
        if (!ReadLength((flags & 0x4) != 0, &packed)) {
            error = kErrCannotRead;
        } else if (packed == 0) {
            error = kErrInvalidData;  // not even a method byte
        } else {
            int d = UnpackToMemory(block, &gStream.current, length, packed);
            error = d == kDecodeOk ? 0
                    : d == kDecodeNoMemory ? kErrNoMemory
                    : d == kDecodeDamaged ? kErrInvalidData
                    : kErrCannotRead;
        }
    } else if (StreamRead(&gStream.current, block, length)) {
        error = kErrCannotRead;
    }
    if (error) {
        FreeBlock(block);
        return error;
    }
    out->block = block;
    out->size = length;
    return 0;
}

// ---------------------------------------------------------------------------
// Names and progress

bool PatchOutputName(char* out, size_t cap, const char* tempPath) {
    // The extension starts at the last dot of the last path component.
    const char* dot = FindExtension(tempPath);
    size_t cut = dot ? (size_t)(dot - tempPath) : strlen(tempPath);
    static const char kSuffix[] = ".$AA";
    if (cut + sizeof kSuffix > cap) return false;
    memcpy(out, tempPath, cut);
    memcpy(out + cut, kSuffix, sizeof kSuffix);
    return true;
}

int PatchProgress(uint64_t written, uint32_t size, int from, int to) {
    uint64_t divisor = ((uint64_t)size + 10000) / 10000;
    uint64_t steps = (written + 10000) / 10000;
    if (steps > divisor) steps = divisor;  // more output than announced
    return from + (int)((int64_t)steps * (to - from) / (int64_t)divisor);
}

// ---------------------------------------------------------------------------
// ApplyPatch

const uint32_t kPatchOutputBlock = 32768;

// Everything ApplyPatch holds; Release gives it all back.
struct PatchRun {
    FileHandle base;        // T, the rebuilt base file
    FileHandle output;      // N
    char outputName[kPathSize];
    uint8_t* block;         // output block
    uint32_t fill;          // bytes waiting in the block
    uint64_t written;       // bytes written to N
    uint32_t checksum;      // over the written bytes
    int writeError;         // run error of a failed write
    PatchSection commands, literals;
    uint8_t* copyBuffer;
    uint32_t entrySize;     // the entry's file size, for progress
    int from, to, shown;
};

static void Release(PatchRun* r) {
    if (r->base != kNoFile) FileClose(r->base);
    if (r->output != kNoFile) FileClose(r->output);
    r->base = r->output = kNoFile;
    FreeBlock(r->block);
    FreeBlock(r->commands.block);
    FreeBlock(r->literals.block);
    FreeBlock(r->copyBuffer);
    r->block = r->commands.block = r->literals.block = r->copyBuffer = nullptr;
}

// Writes the filled part of the output block to N and adds it to the checksum.
static bool FlushBlock(PatchRun* r) {
    if (r->fill == 0) return true;
    uint32_t done = 0;
    bool ok = FileWrite(r->output, r->block, r->fill, &done);
    if (!ok || done != r->fill) {
        // A write that stores less than asked means the disk is full.
        r->writeError = ok ? kErrDiskFull : kErrCannotWrite;
        return false;
    }
    r->checksum = ChecksumBlock(r->checksum, r->block, r->fill);
    r->written += r->fill;
    r->fill = 0;
    return true;
}

static bool AppendOutput(void* context, const uint8_t* data, uint32_t n) {
    PatchRun* r = (PatchRun*)context;
    while (n > 0) {
        uint32_t part = kPatchOutputBlock - r->fill;
        if (part > n) part = n;
        memcpy(r->block + r->fill, data, part);
        r->fill += part;
        data += part;
        n -= part;
        if (r->fill == kPatchOutputBlock && !FlushBlock(r)) return false;
    }
    return true;
}

static bool ReadBaseFile(void* context, uint32_t pos, uint8_t* buffer, uint32_t n) {
    PatchRun* r = (PatchRun*)context;
    uint32_t got = 0;
    return FileSeek(r->base, pos) && FileRead(r->base, buffer, n, &got) && got == n;
}

static void ShowPatchProgress(void* context) {
    PatchRun* r = (PatchRun*)context;
    if (r->from == r->to) return;
    int p = PatchProgress(r->written, r->entrySize, r->from, r->to);
    if (p == r->shown) return;
    r->shown = p;
    ReportProgress(p);
}

// Sets the file times from the entry's time block (flag 0x8), which follows
// the version block when the entry has one.
static void SetTimesFromEntry(FileHandle f, const uint8_t* e, uint32_t size) {
    uint32_t flags = FieldU32(e, size, entry::kFlags);
    if (!(flags & entry::kSetTimes)) return;
    uint32_t at = entry::kFixedSize;
    if (flags & (entry::kCheckVersion | entry::kCheckLanguage)) at += entry::kVersionBlockSize;
    if (size < entry::kTimeBlockSize || at > size - entry::kTimeBlockSize) return;
    uint64_t t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = (uint64_t)LoadU32(e + at + 8 * i) | ((uint64_t)LoadU32(e + at + 8 * i + 4) << 32);
    FileSetTimes(f, t[0], t[1], t[2]);
}

// The package source file: the volume being read, or the setup path.
static const char* SourcePath() {
    return gStream.volumeName[0] ? gStream.volumeName : gRun.setupPath;
}

// Closes and deletes N, releases everything; returns 0 for ApplyPatch.
static int Fail(PatchRun* r, int code, const char* argument) {
    if (code) SetRunError(code, argument);
    bool created = r->output != kNoFile;
    Release(r);
    if (created) FileDelete(r->outputName);
    return 0;
}

int ApplyPatch(const uint8_t* e, uint32_t size, const char* tempPath, int progressFrom,
               int progressTo) {
    PatchRun r;
    memset(&r, 0, sizeof r);
    r.base = r.output = kNoFile;
    r.entrySize = FieldU32(e, size, entry::kFileSize);
    r.from = progressFrom;
    r.to = progressTo;
    r.shown = -1;
    const char* name = FileEntryString(e, size, 0);

    // 1-3: the data, the base file and the output file beside it.
    int seek = StreamSeek(FieldU32(e, size, entry::kDataOffset));
    TakeStreamError();
    if (seek) return 0;  // the user gave up on a disk: run error 15
    r.base = FileOpenRead(tempPath);
    if (r.base == kNoFile) return Fail(&r, kErrCannotOpen, tempPath);
    if (!PatchOutputName(r.outputName, sizeof r.outputName, tempPath))
        return Fail(&r, kErrCannotCreate, tempPath);
    r.output = FileCreateFirstFree(r.outputName, (char)0xFF);
    if (r.output == kNoFile) return Fail(&r, kErrCannotCreate, r.outputName);

    // 4-6: buffers and both sections.
    r.block = (uint8_t*)AllocBlock(kPatchOutputBlock);
    if (!r.block) return Fail(&r, kErrNoMemory, name);
    int error = LoadSection(&r.commands);
    if (!error) error = LoadSection(&r.literals);
    if (error) {
        TakeStreamError();
        // A cancel during the read is not an error of its own.
        return Fail(&r, CancelRequested() ? 0 : error, SourcePath());
    }
    r.copyBuffer = (uint8_t*)AllocBlock(kPatchLongestCopy);
    if (!r.copyBuffer) return Fail(&r, kErrNoMemory, name);

    // 7-9: the commands, then the last, partly filled block.
    PatchIo io = {&r, ReadBaseFile, AppendOutput, ShowPatchProgress};
    int fault = RunPatchCommands(r.commands.block, r.commands.size, r.literals.block,
                                 r.literals.size, r.copyBuffer, &io);
    if (fault == kPatchOk && !FlushBlock(&r)) fault = kPatchWriteFailed;
    switch (fault) {
    case kPatchOk:
        break;
    case kPatchNoLiterals:
        return Fail(&r, kErrCannotWrite, r.outputName);
    case kPatchWriteFailed:
        return Fail(&r, r.writeError, r.writeError == kErrDiskFull ? nullptr : r.outputName);
    default:  // damaged commands or a copy outside the base file
        return Fail(&r, kErrCannotRead, gDestination);
    }

    // 10: close both files, with the entry's times on N.
    FileClose(r.base);
    r.base = kNoFile;
    SetTimesFromEntry(r.output, e, size);
    FileClose(r.output);
    r.output = kNoFile;

    // 11: N takes T's place when it checks out or the user accepts it.
    bool matches = r.written == r.entrySize && r.checksum == FieldU32(e, size, entry::kChecksum);
    if (!matches && !AcceptMismatch()) {
        Release(&r);
        FileDelete(r.outputName);
        return 0;  // AcceptMismatch set run error 21
    }
    Release(&r);
    FileDelete(tempPath);
    if (!FileRename(r.outputName, tempPath)) {
        SetRunError(kErrCannotWrite, r.outputName);
        FileDelete(r.outputName);
        return 0;
    }
    return 1;
}
