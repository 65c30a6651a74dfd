// Decoding speed of the product's file decoder against a plain decode loop.
//
// Generates mixed data (text-like, random, zero runs), packs it as a zlib and
// a bzip2 item, writes each item to a temporary file and then decodes it,
// alternating, (a) with UnpackToFile into an output file and (b) with a plain
// loop. Both read the item in 64 KiB pieces and write the output in pieces
// of the same size: 256 KiB for zlib and 64 KiB for bzip2 (the decoder's
// output buffer for an item of this size). What differs: (a) reads through
// the stream layer (volume bookkeeping, the wizard's message pump) and keeps
// the running checksum of the output; (b) calls read, the library and write
// directly, with no checksum. Prints the best time of each and the ratio
// (a)/(b).
//
//   bench_decode [--size MB] [--bzip2-size MB] [--runs N] [--dir PATH]
//
// bzip2 compresses slowly, so its data is smaller by default (64 MB, the
// first part of the same data).
#include <bzlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/checksum.h"
#include "package/format.h"
#include "package/stream.h"
#include "run/run_control.h"

// The decoder asks for the disk prompt only when a volume is missing; the
// bench has a single file.
const char* LookupString(int, int) { return ""; }

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Processor time of this process (user and system): less disturbed than the
// wall clock when other work shares the machine.
double CpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

uint64_t gRandom = 0x9E3779B97F4A7C15ull;
uint64_t Next() {
    gRandom ^= gRandom << 13;
    gRandom ^= gRandom >> 7;
    gRandom ^= gRandom << 17;
    return gRandom;
}

// Segments of text-like words, random bytes and zeros, about a third each.
std::vector<uint8_t> MixedData(size_t size) {
    static const char* const kWords[] = {"install ", "the ", "setup ", "program ", "file ",
                                         "folder ", "of ", "and ", "data\r\n", "window ",
                                         "registry ", "value ", "0x1435 ", "version "};
    std::vector<uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        size_t segment = 4096 + Next() % 65536;
        switch (Next() % 3) {
        case 0:
            for (size_t n = 0; n < segment;) {
                const char* w = kWords[Next() % 14];
                size_t len = strlen(w);
                out.insert(out.end(), w, w + len);
                n += len;
            }
            break;
        case 1:
            for (size_t n = 0; n < segment; n += 8) {
                uint64_t r = Next();
                out.insert(out.end(), (uint8_t*)&r, (uint8_t*)&r + 8);
            }
            break;
        default:
            out.insert(out.end(), segment, 0);
        }
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> PackZlib(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> item(size + 1);
    item[0] = kMethodZlib;
    if (compress2(item.data() + 1, &size, data.data(), data.size(), 9) != Z_OK) exit(2);
    item.resize(size + 1);
    return item;
}

std::vector<uint8_t> PackBzip2(const std::vector<uint8_t>& data) {
    unsigned size = (unsigned)(data.size() + data.size() / 100 + 600);
    std::vector<uint8_t> item(size + 1);
    item[0] = kMethodBzip2;
    if (BZ2_bzBuffToBuffCompress((char*)item.data() + 1, &size, (char*)data.data(),
                                 (unsigned)data.size(), 9, 0, 0) != BZ_OK)
        exit(2);
    item.resize(size + 1);
    return item;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// The read and write sizes of UnpackToFile for a large item.
const size_t kReadPiece = 64 * 1024;
const size_t kZlibWritePiece = 256 * 1024;
const size_t kBzip2WritePiece = 64 * 1024;

// (b): a plain decode loop, as a program without the installer's
// constraints would write it, reading and writing in the decoder's sizes.
bool PlainInflate(int in, int out) {
    std::vector<uint8_t> src(kReadPiece), dst(kZlibWritePiece);
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return false;
    uint8_t method;
    if (read(in, &method, 1) != 1) return false;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0) {
            ssize_t got = read(in, src.data(), src.size());
            if (got <= 0) break;
            z.next_in = src.data();
            z.avail_in = (uInt)got;
        }
        z.next_out = dst.data();
        z.avail_out = (uInt)dst.size();
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        if (!WriteAll(out, dst.data(), dst.size() - z.avail_out)) break;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

bool PlainBunzip2(int in, int out) {
    std::vector<uint8_t> src(kReadPiece), dst(kBzip2WritePiece);
    bz_stream b = {};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return false;
    uint8_t method;
    if (read(in, &method, 1) != 1) return false;
    int status = BZ_OK;
    while (status != BZ_STREAM_END) {
        if (b.avail_in == 0) {
            ssize_t got = read(in, src.data(), src.size());
            if (got <= 0) break;
            b.next_in = (char*)src.data();
            b.avail_in = (unsigned)got;
        }
        b.next_out = (char*)dst.data();
        b.avail_out = (unsigned)dst.size();
        status = BZ2_bzDecompress(&b);
        if (status != BZ_OK && status != BZ_STREAM_END) break;
        if (!WriteAll(out, dst.data(), dst.size() - b.avail_out)) break;
    }
    BZ2_bzDecompressEnd(&b);
    return status == BZ_STREAM_END;
}

struct Case {
    const char* name;
    std::vector<uint8_t> item;
    size_t size;
    uint32_t checksum;
    bool (*plain)(int, int);
};

void Measure(const Case& c, const std::string& dir, int runs) {
    std::string inPath = dir + "/bench_item.bin";
    std::string outPath = dir + "/bench_out.bin";
    FILE* f = fopen(inPath.c_str(), "wb");
    if (!f || fwrite(c.item.data(), 1, c.item.size(), f) != c.item.size() || fclose(f)) exit(3);

    // Alternate which one goes first, so that neither always meets the page
    // cache in the state the other left it.
    double best[2] = {1e9, 1e9}, bestCpu[2] = {1e9, 1e9};
    for (int run = 0; run < 2 * runs; ++run) {
        bool product = (run % 2) == (run / 2 % 2);
        double t, cpu;
        bool ok;
        if (product) {
            ResetStreamState();
            FileHandle in = FileOpenRead(inPath.c_str());
            FileHandle out = FileCreate(outPath.c_str());
            uint32_t written = 0, checksum = 0;
            double t0 = Now(), c0 = CpuNow();
            int r = UnpackToFile(out, &in, (uint32_t)c.item.size(), &written, &checksum);
            t = Now() - t0;
            cpu = CpuNow() - c0;
            FileClose(out);
            FileClose(in);
            ok = r == kDecodeOk && written == c.size && checksum == c.checksum;
            if (!ok)
                fprintf(stderr, "%s: decoder result %d, %u bytes, checksum %08X\n", c.name, r,
                        written, checksum);
        } else {
            int in = open(inPath.c_str(), O_RDONLY);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            double t0 = Now(), c0 = CpuNow();
            ok = c.plain(in, out);
            t = Now() - t0;
            cpu = CpuNow() - c0;
            close(in);
            close(out);
            if (!ok) fprintf(stderr, "%s: plain loop failed\n", c.name);
        }
        unlink(outPath.c_str());
        if (!ok) exit(4);
        double& b = best[product ? 0 : 1];
        if (t < b) b = t;
        double& bc = bestCpu[product ? 0 : 1];
        if (cpu < bc) bc = cpu;
    }
    unlink(inPath.c_str());
    double mb = c.size / 1048576.0;
    printf("%-6s %6.1f MB (%5.1f MB packed)  UnpackToFile %6.3f s %6.1f MB/s  plain %6.3f s "
           "%6.1f MB/s  ratio %.3f  (processor time: %.3f s / %.3f s, ratio %.3f)\n",
           c.name, mb, c.item.size() / 1048576.0, best[0], mb / best[0], best[1], mb / best[1],
           best[0] / best[1], bestCpu[0], bestCpu[1], bestCpu[0] / bestCpu[1]);
}

}  // namespace

int main(int argc, char** argv) {
    size_t zlibMb = 256, bzip2Mb = 64;
    int runs = 3;
    std::string dir = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--size") zlibMb = strtoul(argv[i + 1], nullptr, 10);
        else if (a == "--bzip2-size") bzip2Mb = strtoul(argv[i + 1], nullptr, 10);
        else if (a == "--runs") runs = atoi(argv[i + 1]);
        else if (a == "--dir") dir = argv[i + 1];
        else {
            fprintf(stderr, "usage: bench_decode [--size MB] [--bzip2-size MB] [--runs N] "
                            "[--dir PATH]\n");
            return 1;
        }
    }
    if (runs < 1) runs = 1;
    ResetRunControl();

    size_t size = (zlibMb > bzip2Mb ? zlibMb : bzip2Mb) << 20;
    printf("generating %zu MB of mixed data...\n", size >> 20);
    std::vector<uint8_t> data = MixedData(size);

    // The checksum alone, bytewise and eight bytes per step.
    double t0 = Now();
    uint32_t bytewise = ChecksumUpdate(0, data.data(), zlibMb << 20);
    double tBytewise = Now() - t0;
    t0 = Now();
    uint32_t blockwise = ChecksumBlock(0, data.data(), zlibMb << 20);
    double tBlock = Now() - t0;
    printf("checksum of %zu MB: bytewise %.3f s, eight bytes per step %.3f s%s\n", zlibMb,
           tBytewise, tBlock, bytewise == blockwise ? "" : "  MISMATCH");

    std::vector<Case> cases;
    if (zlibMb) {
        printf("packing zlib...\n");
        std::vector<uint8_t> part(data.begin(), data.begin() + (zlibMb << 20));
        cases.push_back({"zlib", PackZlib(part), part.size(), bytewise, PlainInflate});
    }
    if (bzip2Mb) {
        printf("packing bzip2...\n");
        std::vector<uint8_t> part(data.begin(), data.begin() + (bzip2Mb << 20));
        cases.push_back({"bzip2", PackBzip2(part), part.size(),
                         ChecksumUpdate(0, part.data(), part.size()), PlainBunzip2});
    }
    data.clear();
    data.shrink_to_fit();
    for (const Case& c : cases) Measure(c, dir, runs);
    return 0;
}
