#include "builder/records.h"

#include <bzlib.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#ifdef SETUPKIT_LZMA_ENCODER
#include <lzma.h>
#endif

#include "package/format.h"

namespace builder {

void PutU8(Bytes& out, uint8_t v) { out.push_back(v); }
void PutU16(Bytes& out, uint16_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
void PutBytes(Bytes& out, const void* data, size_t n) {
    const uint8_t* p = (const uint8_t*)data;
    out.insert(out.end(), p, p + n);
}
void PutBytes(Bytes& out, const Bytes& data) { out.insert(out.end(), data.begin(), data.end()); }
void PutCString(Bytes& out, const std::string& s) { PutBytes(out, s.c_str(), s.size() + 1); }
void SetU32(Bytes& out, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[offset + i] = (uint8_t)(v >> (8 * i));
}
void SetU16(Bytes& out, size_t offset, uint16_t v) {
    out[offset] = (uint8_t)v;
    out[offset + 1] = (uint8_t)(v >> 8);
}

// One piece of a zlib item packed in pieces: raw deflate data primed with
// the 32 KiB before it, ended on a byte boundary (an empty stored block)
// unless it is the last, which closes the stream.
static Bytes DeflatePiece(const Bytes& data, size_t from, size_t to, int level) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    size_t primed = from < kZlibWindow ? from : kZlibWindow;
    if (primed) deflateSetDictionary(&z, data.data() + from - primed, (uInt)primed);
    Bytes out(deflateBound(&z, (uLong)(to - from)) + 16);
    z.next_in = (Bytef*)data.data() + from;
    z.avail_in = (uInt)(to - from);
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    bool last = to == data.size();
    int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    bool ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return ok ? out : Bytes();
}

// A zlib stream. A large item is packed in pieces of kZlibPiece bytes, on
// up to `threads` threads, joined into one stream; the pieces do not depend
// on the number of threads, so neither do the bytes.
static Bytes DeflateZlib(const Bytes& data, int level, int threads) {
    if (data.size() <= kZlibPiece) {
        uLongf bound = compressBound((uLong)data.size());
        Bytes out(bound);
        if (compress2(out.data(), &bound, data.data(), (uLong)data.size(), level) != Z_OK) return {};
        out.resize(bound);
        return out;
    }
    size_t count = (data.size() + kZlibPiece - 1) / kZlibPiece;
    std::vector<Bytes> pieces(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;)
            pieces[i] = DeflatePiece(data, i * kZlibPiece, std::min(data.size(), (i + 1) * kZlibPiece), level);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads && (size_t)t < count; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    // The header (a window of 32 KiB, no dictionary, the level's hint and
    // the check bits), the pieces, and the Adler-32 of the whole data.
    int hint = (level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6;
    Bytes out = {0x78, (uint8_t)(hint + 31 - (0x7800 + hint) % 31)};
    for (const Bytes& p : pieces) {
        if (p.empty()) return {};
        PutBytes(out, p);
    }
    uLong adler = adler32(0L, Z_NULL, 0);
    for (size_t i = 0; i < count; ++i) {
        size_t from = i * kZlibPiece, n = std::min(data.size() - from, kZlibPiece);
        adler = adler32_combine(adler, adler32(1L, data.data() + from, (uInt)n), (z_off_t)n);
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(adler >> shift));
    return out;
}

static Bytes CompressBzip2(const Bytes& data) {
    unsigned int bound = (unsigned int)(data.size() + data.size() / 100 + 600);
    Bytes out(bound);
    int rc = BZ2_bzBuffToBuffCompress((char*)out.data(), &bound,
                                      (char*)(data.empty() ? (uint8_t*)"" : data.data()),
                                      (unsigned int)data.size(), 9, 0, 30);
    if (rc != BZ_OK) return {};
    out.resize(bound);
    return out;
}

#ifdef SETUPKIT_LZMA_ENCODER
// The strongest preset, with the dictionary no larger than the data needs
// (at least 4 KB): setup.exe allocates the whole dictionary for each item.
static Bytes CompressLzma(const Bytes& data) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 9)) return {};
    uint32_t dictionary = 4096;
    while (dictionary < data.size() && dictionary < kLzmaDictionaryMost) dictionary *= 2;
    if (dictionary < options.dict_size) options.dict_size = dictionary;
    // The legacy single-stream encoder writes the properties, a 64-bit size
    // that says "unknown", and data closed by the end mark; the item keeps
    // the properties and the data.
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&z, &options) != LZMA_OK) return {};
    Bytes out(data.size() + data.size() / 2 + 1024);
    z.next_in = data.data();
    z.avail_in = data.size();
    z.next_out = out.data();
    z.avail_out = out.size();
    lzma_ret rc = lzma_code(&z, LZMA_FINISH);
    size_t size = out.size() - z.avail_out;
    lzma_end(&z);
    const size_t header = kLzmaPropsSize + 8;
    if (rc != LZMA_STREAM_END || size < header) return {};
    out.resize(size);
    out.erase(out.begin() + kLzmaPropsSize, out.begin() + header);
    return out;
}
#else
static Bytes CompressLzma(const Bytes&) { return {}; }
#endif

Bytes PackItem(const Bytes& data, uint8_t method, int level, int threads) {
    Bytes out;
    out.push_back(method);
    Bytes stream = method == kMethodBzip2  ? CompressBzip2(data)
                   : method == kMethodLzma ? CompressLzma(data)
                                           : DeflateZlib(data, level, threads);
    PutBytes(out, stream);
    return out;
}

void AppendRawRecord(Bytes& out, uint16_t type, uint16_t flags, uint32_t size,
                     const Bytes& payload) {
    PutU16(out, type);
    PutU16(out, flags);
    PutU32(out, size);
    PutBytes(out, payload);
}

void AppendRecord(Bytes& out, uint16_t type, const Bytes& payload, uint8_t method) {
    if (method == 0) {
        AppendRawRecord(out, type, 0, (uint32_t)payload.size(), payload);
        return;
    }
    Bytes body;
    PutU32(body, (uint32_t)payload.size());
    PutBytes(body, PackItem(payload, method));
    AppendRawRecord(out, type, kRecordCompressed, (uint32_t)body.size(), body);
}

Bytes MakeTestStub(size_t size) {
    if (size < kSignatureMinOffset) size = kSignatureMinOffset;
    Bytes stub(size, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    return stub;
}

Bytes AssembleContainer(const Bytes& stub, const Bytes& records, const Bytes& dataArea) {
    Bytes out = stub;
    PutBytes(out, kSignature, sizeof kSignature);
    PutBytes(out, records);
    // The end record's size field is not read; writers set it to the data size.
    AppendRawRecord(out, kEndRecordType, 0, (uint32_t)dataArea.size(), {});
    PutU32(out, (uint32_t)dataArea.size());
    PutBytes(out, dataArea);
    return out;
}

bool WriteFileBytes(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

bool ReadFileBytes(const std::string& path, Bytes* data) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    data->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + n);
    fclose(f);
    return true;
}

}  // namespace builder
