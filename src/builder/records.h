// Low-level pieces of the package writer: packed items, record headers and
// the container (stub image, signature, records, end record, data area).
// Used by the high-level writer (writer.h), by mksetup and by tests that
// need hand-made or deliberately broken packages.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace builder {

using Bytes = std::vector<uint8_t>;

void PutU8(Bytes& out, uint8_t v);
void PutU16(Bytes& out, uint16_t v);
void PutU32(Bytes& out, uint32_t v);
void PutBytes(Bytes& out, const void* data, size_t n);
void PutBytes(Bytes& out, const Bytes& data);
void PutCString(Bytes& out, const std::string& s);  // with its NUL
void SetU32(Bytes& out, size_t offset, uint32_t v);
void SetU16(Bytes& out, size_t offset, uint16_t v);

// A packed item: method byte (1 zlib, 2 bzip2, 3 LZMA) followed by the
// stream. LZMA items are made only where liblzma is (not in the Windows
// test build): there the item is the method byte alone. A zlib item larger
// than kZlibPiece is packed in pieces (on up to `threads` threads) joined
// into one stream: the same bytes for any number of threads.
const size_t kZlibPiece = 1u << 20;
const size_t kZlibWindow = 32u << 10;
Bytes PackItem(const Bytes& data, uint8_t method, int level = 9, int threads = 1);

// Appends a record header and payload. method 0 stores the payload plainly;
// 1 or 2 stores it compressed (u32 unpacked size, method byte, stream) with
// the compressed flag set.
void AppendRecord(Bytes& out, uint16_t type, const Bytes& payload, uint8_t method = 0);
// Appends a record with exactly the given header fields and raw payload
// (for broken packages in tests).
void AppendRawRecord(Bytes& out, uint16_t type, uint16_t flags, uint32_t size,
                     const Bytes& payload);

// A stand-in executable image of the given size (>= 1020) for tests that do
// not run the result; real builds use setup.exe.
Bytes MakeTestStub(size_t size = 1024);

// stub + signature + records + end record {0x7F7F, 0, data size} + u32 data size +
// data area.
Bytes AssembleContainer(const Bytes& stub, const Bytes& records, const Bytes& dataArea);

// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::string& path, const Bytes& data);
bool ReadFileBytes(const std::string& path, Bytes* data);

}  // namespace builder
