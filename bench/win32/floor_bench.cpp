// The floor of an install: the least work that puts a package's files on the
// disk. Reads an archive of packed items (bench/compare_payloads.py writes
// it), unpacks each item with zlib or libbz2 and writes it with a bare
// CreateFile/WriteFile/CloseHandle loop, making folders as needed. Nothing
// else: no log, no registry, no checks beyond the sizes. bench/compare times
// the whole process next to the installers.
//   floor_bench.exe ARCHIVE DEST_FOLDER
//
// Archive: "FLOORARC", u32 method (1 zlib, 2 bzip2), u32 count; per item u16
// name length, the name ('\' separated, relative), u32 size, u32 packed size;
// then the packed items in the same order. Little-endian.
#include <windows.h>

#include <bzlib.h>
#include <zlib.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// libbz2 built without stdio reports its own faults here.
extern "C" void bz_internal_error(int code) {
    fprintf(stderr, "libbz2 internal error %d\n", code);
    ExitProcess(3);
}

namespace {

const DWORD kInSize = 256 * 1024;
const DWORD kOutSize = 256 * 1024;

// Sequential reads of the archive through one buffer.
class Reader {
public:
    explicit Reader(HANDLE h) : h_(h), buf_(kInSize) {}

    // Up to want bytes at the reading position, at least one unless the file
    // ends; they stay valid until the next call.
    const char* Peek(size_t want, size_t* got) {
        if (pos_ == end_) {
            DWORD n = 0;
            if (!ReadFile(h_, buf_.data(), kInSize, &n, nullptr)) n = 0;
            pos_ = 0;
            end_ = n;
        }
        *got = end_ - pos_ < want ? end_ - pos_ : want;
        return buf_.data() + pos_;
    }
    void Skip(size_t n) { pos_ += n; }

    bool Read(void* out, size_t n) {
        char* o = (char*)out;
        while (n) {
            size_t got = 0;
            const char* p = Peek(n, &got);
            if (!got) return false;
            memcpy(o, p, got);
            o += got;
            n -= got;
            Skip(got);
        }
        return true;
    }

private:
    HANDLE h_;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
};

struct Item {
    std::string name;
    DWORD size = 0, packed = 0;
};

bool WriteAll(HANDLE h, const char* p, DWORD n) {
    DWORD written = 0;
    return WriteFile(h, p, n, &written, nullptr) && written == n;
}

// Unpacks `packed` bytes of the archive into out; false on a damaged item,
// a write failure or a size other than the index says.
bool Inflate(Reader* r, DWORD packed, DWORD size, HANDLE out, char* obuf) {
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return false;
    DWORD total = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        size_t got = 0;
        const char* in = r->Peek(packed, &got);
        z.next_in = (Bytef*)in;
        z.avail_in = (uInt)got;
        z.next_out = (Bytef*)obuf;
        z.avail_out = kOutSize;
        status = inflate(&z, Z_NO_FLUSH);
        size_t used = got - z.avail_in;
        r->Skip(used);
        packed -= (DWORD)used;
        DWORD made = kOutSize - z.avail_out;
        if ((status != Z_OK && status != Z_STREAM_END) || (made == 0 && used == 0) ||
            (made && !WriteAll(out, obuf, made))) {
            inflateEnd(&z);
            return false;
        }
        total += made;
    }
    inflateEnd(&z);
    return packed == 0 && total == size;
}

bool Bunzip2(Reader* r, DWORD packed, DWORD size, HANDLE out, char* obuf) {
    bz_stream b = {};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return false;
    DWORD total = 0;
    int status = BZ_OK;
    while (status != BZ_STREAM_END) {
        size_t got = 0;
        const char* in = r->Peek(packed, &got);
        b.next_in = (char*)in;
        b.avail_in = (unsigned)got;
        b.next_out = obuf;
        b.avail_out = kOutSize;
        status = BZ2_bzDecompress(&b);
        size_t used = got - b.avail_in;
        r->Skip(used);
        packed -= (DWORD)used;
        DWORD made = kOutSize - b.avail_out;
        if ((status != BZ_OK && status != BZ_STREAM_END) || (made == 0 && used == 0) ||
            (made && !WriteAll(out, obuf, made))) {
            BZ2_bzDecompressEnd(&b);
            return false;
        }
        total += made;
    }
    BZ2_bzDecompressEnd(&b);
    return packed == 0 && total == size;
}

// Creates every folder of path below dest that the last call did not.
void MakeFolders(const std::string& dest, const std::string& name, std::string* made) {
    size_t cut = name.rfind('\\');
    std::string folder = cut == std::string::npos ? "" : name.substr(0, cut);
    if (folder == *made) return;
    for (size_t i = 0; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '\\')
            CreateDirectoryA((dest + "\\" + folder.substr(0, i)).c_str(), nullptr);
    *made = folder;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_bench ARCHIVE DEST_FOLDER\n");
        return 2;
    }
    HANDLE h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    Reader r(h);
    char magic[8];
    DWORD method = 0, count = 0;
    if (!r.Read(magic, 8) || memcmp(magic, "FLOORARC", 8) != 0 || !r.Read(&method, 4) ||
        !r.Read(&count, 4) || (method != 1 && method != 2)) {
        fprintf(stderr, "%s is not a floor archive\n", argv[1]);
        return 1;
    }
    std::vector<Item> items(count);
    for (Item& it : items) {
        unsigned short n = 0;
        if (!r.Read(&n, 2)) return 1;
        it.name.resize(n);
        if (!r.Read(&it.name[0], n) || !r.Read(&it.size, 4) || !r.Read(&it.packed, 4)) {
            fprintf(stderr, "damaged index\n");
            return 1;
        }
    }
    std::string dest = argv[2];
    for (size_t i = 3; i <= dest.size(); ++i)  // C:\a\b: C:\a, then C:\a\b
        if (i == dest.size() || dest[i] == '\\') CreateDirectoryA(dest.substr(0, i).c_str(), nullptr);
    std::vector<char> obuf(kOutSize);
    std::string made = "\x01";  // no folder made yet
    for (const Item& it : items) {
        MakeFolders(dest, it.name, &made);
        std::string path = dest + "\\" + it.name;
        HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "cannot create %s\n", path.c_str());
            return 1;
        }
        bool ok = method == 1 ? Inflate(&r, it.packed, it.size, out, obuf.data())
                              : Bunzip2(&r, it.packed, it.size, out, obuf.data());
        CloseHandle(out);
        if (!ok) {
            fprintf(stderr, "cannot unpack %s\n", it.name.c_str());
            return 1;
        }
    }
    CloseHandle(h);
    return 0;
}
