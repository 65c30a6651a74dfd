// Decoding the packed items of an open package: plain items in data order
// through the data stream (external ones from their files), then patch
// entries rebuilt from their decoded bases, each checked against the size
// and checksum its entry declares.
#include "decode.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "common/bytes.h"
#include "common/checksum.h"
#include "common/memory.h"
#include "install/patch.h"
#include "package/package.h"
#include "package/solid_blocks.h"
#include "package/stream.h"
#include "package/uninstaller_entry.h"
#include "run/run_control.h"

namespace mksetup {

using builder::Bytes;

namespace {

std::string FolderOf(const std::string& p) {
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// Opens the data stream at the start of the data area, as the install run
// does.
bool OpenStream(const std::string& setupPath) {
    if (gStream.current != kNoFile) FileClose(gStream.current);
    ResetStreamState();
    CopyBounded(gStream.volumeName, kPathSize, setupPath.c_str());
    gStream.bytesLeft = gPackage.dataSize;
    gStream.volumeSize = gPackage.dataSize;
    gStream.volumesPassed = 0;
    gStream.dataOrigin = gPackage.dataOrigin;
    gStream.volumeIndex = 0;
    gStream.current = FileOpenRead(setupPath.c_str());
    return gStream.current != kNoFile && FileSeek(gStream.current, gPackage.dataStart);
}

std::string DecodeProblem(int result, uint32_t limit) {
    switch (result) {
    case kDecodeDamaged: return "damaged packed data";
    case kDecodeNoMemory: return "out of memory while decoding";
    case kDecodeReadFailure: return "the data cannot be read (missing or short data volume?)";
    case kDecodeWriteFailure: return "cannot write the decoded file";
    case kDecodeTooLarge:
        return "the packed data decodes to more than the " + std::to_string(limit) +
               " bytes the entry declares; decoding stopped there";
    default: return "decoding failed";
    }
}

// A private folder for scratch files, removed with what it holds.
struct ScratchFolder {
    std::string path;
    std::vector<std::string> files;
    ScratchFolder() {
        const char* tmp = getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/mksetup-XXXXXX";
        if (mkdtemp(&p[0])) path = p;
    }
    ~ScratchFolder() {
        if (path.empty()) return;
        for (const std::string& f : files) unlink(f.c_str());
        rmdir(path.c_str());
    }
    std::string File(const std::string& name) {
        files.push_back(path + "/" + name);
        return files.back();
    }
};

// Patch output goes to a file (or nowhere) as it is made, never into
// memory, and stops at the entry's declared size; the base is read from
// its decoded file.
struct FilePatchIo {
    int base = -1;
    uint32_t baseSize = 0;
    FileHandle out = kNoFile;
    uint32_t limit = 0, written = 0, checksum = 0;
    bool tooLarge = false, writeFailed = false;
};
bool ReadBase(void* context, uint32_t pos, uint8_t* buffer, uint32_t n) {
    FilePatchIo& io = *(FilePatchIo*)context;
    if (pos > io.baseSize || n > io.baseSize - pos) return false;
    for (uint32_t got = 0; got < n;) {
        ssize_t r = pread(io.base, buffer + got, n - got, (off_t)pos + got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += (uint32_t)r;
    }
    return true;
}
bool Append(void* context, const uint8_t* data, uint32_t n) {
    FilePatchIo& io = *(FilePatchIo*)context;
    if (n > io.limit - io.written) {
        io.tooLarge = true;
        return false;
    }
    uint32_t put = 0;
    if (io.out != kNoFile && (!FileWrite(io.out, data, n, &put) || put != n)) {
        io.writeFailed = true;
        return false;
    }
    io.checksum = ChecksumUpdate(io.checksum, data, n);
    io.written += n;
    return true;
}

// Patch sections are held in memory while the patch runs; none may be
// larger than this, and a section stored plainly must lie within the
// entry's packed data.
const uint32_t kMaxPatchSection = 64u * 1024 * 1024;

// Moves the stream to logical offset at. False when the data cannot be
// reached (a missing volume); the stream's error is cleared for the next
// item either way.
static bool StreamAt(uint32_t at) {
    bool reached = StreamSeek(at) == 0 && gStream.error == 0;
    gStream.error = 0;
    return reached;
}

// Looks at the patch section header at logical offset at without loading
// the section: *next receives the offset after the section. Leaves the
// stream at at. False with *problem set when the section is too large or
// runs past end (the end of the entry's packed data).
bool CheckPatchSection(uint32_t at, uint64_t end, uint32_t* next, std::string* problem) {
    uint8_t flags = 0, b[4] = {0, 0, 0, 0};
    if (!StreamAt(at) || StreamRead(&gStream.current, &flags, 1)) {
        *problem = "its patch data cannot be read";
        return false;
    }
    uint32_t header = 1, length = 0, packed = 0;
    int n = flags & 0x2 ? 4 : 2;
    if (StreamRead(&gStream.current, b, n)) {
        *problem = "its patch data cannot be read";
        return false;
    }
    length = n == 4 ? LoadU32(b) : LoadU16(b);
    header += n;
    uint32_t body = 0;
    if (length && (flags & 0x1)) {
        n = flags & 0x4 ? 4 : 2;
        memset(b, 0, sizeof b);
        if (StreamRead(&gStream.current, b, n)) {
            *problem = "its patch data cannot be read";
            return false;
        }
        packed = n == 4 ? LoadU32(b) : LoadU16(b);
        header += n;
        body = packed;
    } else {
        body = length;
    }
    if (length > kMaxPatchSection) {
        *problem = "a patch section declares " + std::to_string(length) +
                   " bytes, more than the " + std::to_string(kMaxPatchSection) + " allowed";
        return false;
    }
    if ((uint64_t)at + header + body > end) {
        *problem = "a patch section runs past the entry's packed data";
        return false;
    }
    *next = at + header + body;
    if (!StreamAt(at)) {
        *problem = "its patch data cannot be read";
        return false;
    }
    return true;
}

// Copies the file at from to the open file to; false on failure.
bool CopyInto(const std::string& from, FileHandle to) {
    FileHandle in = FileOpenRead(from.c_str());
    if (in == kNoFile) return false;
    std::vector<uint8_t> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        uint32_t got = 0, put = 0;
        if (!FileRead(in, buffer.data(), (uint32_t)buffer.size(), &got)) { ok = false; break; }
        if (got == 0) break;
        if (!FileWrite(to, buffer.data(), got, &put) || put != got) { ok = false; break; }
    }
    FileClose(in);
    return ok;
}

// Sets r's size, checksum and verdict from what decoding e gave.
void CheckItem(ItemCheck* r, const EntryView& e, uint32_t size, uint32_t sum) {
    r->size = size;
    r->checksum = sum;
    // The uninstaller entry of some packages carries no size or checksum.
    bool unchecked = e.isUninstaller() && !UninstallerEntryChecked(e.size, e.checksum);
    if (!unchecked && size != e.size)
        r->problem = "size " + std::to_string(size) + ", expected " + std::to_string(e.size);
    else if (!unchecked && sum != e.checksum) {
        char buf[64];
        snprintf(buf, sizeof buf, "checksum %08X, expected %08X", sum, e.checksum);
        r->problem = buf;
    }
    r->ok = r->problem.empty();
}

// Each output is a file the caller opened (closed here), or nothing.
void CloseTarget(ItemTarget* t) {
    if (t->file != kNoFile) FileClose(t->file);
    t->file = kNoFile;
}

// Writes entry e's file to o: for the uninstaller entry the program first,
// then the item decoded from source. *limit receives what the item may
// decode to. Returns a kDecode... result.
int UnpackEntry(const EntryView& e, FileHandle o, FileHandle* source, uint64_t* programSize,
                uint32_t* written, uint32_t* sum, uint32_t* limit) {
    const RecordBlock& program = gPackage.uninstaller;
    uint32_t programBytes = e.isUninstaller() && program.data ? program.size : 0;
    // Decoding stops at the declared size; an uninstaller entry that
    // declares none is held to a generous bound.
    bool unchecked = e.isUninstaller() && !UninstallerEntryChecked(e.size, e.checksum);
    *limit = unchecked ? kUncheckedItemLimit : e.size >= programBytes ? (uint32_t)(e.size - programBytes) : 0;
    if (!e.isUninstaller()) return UnpackToFile(o, source, e.packedSize, written, sum, 0, *limit);
    // The uninstaller entry's file begins with the uninstaller program.
    UninstallerFile file;
    int d = UnpackUninstallerFile(o, source, program.data, programBytes, e.packedSize, *limit, &file);
    *programSize = file.programSize;
    if (written) *written = file.dataSize;
    if (sum) *sum = file.checksum;
    return d;
}

// One DecodeItems run: its scratch folder, the decoded patch bases and the
// results so far.
class ItemDecoder {
  public:
    ItemDecoder(const PackageView& view, const OutputFor& outputFor)
        : view_(view), outputFor_(outputFor) {}
    std::vector<ItemCheck> Run();

  private:
    void DecodePlain(const EntryView* e);
    void DecodeMember(const EntryView* e, ItemCheck r, ItemTarget t, const uint8_t* bytes, int d,
                      std::string* basePath);
    void DecodePatch(const EntryView* e);

    const PackageView& view_;
    const OutputFor& outputFor_;
    std::vector<ItemCheck> results_;
    std::map<std::pair<int, uint32_t>, std::string> bases_;   // (slot, index) -> decoded file
    ScratchFolder scratch_;
    std::string scratchItem_;
    bool streamOpen_ = false;
    std::vector<uint8_t> copyBuffer_;
};

std::vector<ItemCheck> ItemDecoder::Run() {
    std::vector<const EntryView*> plain, patches;
    for (const LanguageView& l : view_.languages)
        for (const EntryView& e : l.files) {
            if (!e.hasData()) continue;
            (e.isPatch() ? patches : plain).push_back(&e);
            if (e.isPatch()) bases_[{e.baseSlot, e.baseIndex}];
        }
    auto byOffset = [](const EntryView* a, const EntryView* b) {
        bool ax = a->flags & entry::kExternalData, bx = b->flags & entry::kExternalData;
        return ax != bx ? bx : a->dataOffset < b->dataOffset;
    };
    std::stable_sort(plain.begin(), plain.end(), byOffset);
    std::stable_sort(patches.begin(), patches.end(), byOffset);
    scratchItem_ = scratch_.File("item.tmp");
    ReleaseSolidBlock();

    // Plain items, in data order through the stream; external ones from
    // their files.
    streamOpen_ = OpenStream(view_.path);
    for (const EntryView* e : plain) DecodePlain(e);

    // Patch entries, from the start of the stream again.
    if (!patches.empty()) streamOpen_ = OpenStream(view_.path);
    copyBuffer_.resize(kPatchLongestCopy);
    for (const EntryView* e : patches) DecodePatch(e);
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    ReleaseSolidBlock();
    return std::move(results_);
}

// A plain item is decoded to a scratch file, or straight to its output; a
// patch base is kept in a scratch file for the patches (and copied to its
// output).
void ItemDecoder::DecodePlain(const EntryView* e) {
    ItemCheck r;
    r.entry = e;
    auto base = bases_.find({e->slot, e->index});
    bool isBase = base != bases_.end();
    ItemTarget t = outputFor_(*e);
    if (!t.refusal.empty()) {
        r.problem = t.refusal;
        r.refused = true;
        results_.push_back(r);
        if (!isBase) return;
    }
    if (!(e->flags & entry::kExternalData) && streamOpen_ && !e->isUninstaller()) {
        // An entry of a solid block: its block is decoded once, for the first.
        const uint8_t* bytes = nullptr;
        int d = SolidEntryBytes(e->slot, e->index, &bytes);
        if (d != kNotInBlock) {
            DecodeMember(e, r, t, bytes, d, isBase ? &base->second : nullptr);
            return;
        }
    }
    FileHandle in = kNoFile;
    FileHandle* source = &gStream.current;
    if (e->flags & entry::kExternalData) {
        std::string ext = FolderOf(view_.path) + "/" + std::to_string((int32_t)e->dataOffset) + ".bin";
        in = FileOpenRead(ext.c_str());
        if (in == kNoFile) {
            CloseTarget(&t);
            if (r.refused) return;
            r.skipped = true;
            r.problem = "external data file " + ext + " is not present";
            results_.push_back(r);
            return;
        }
        source = &in;
    } else if (!streamOpen_ || !StreamAt(e->dataOffset)) {
        CloseTarget(&t);
        if (r.refused) return;
        r.problem = "its data cannot be reached (missing data volume?)";
        results_.push_back(r);
        return;
    }
    std::string target = isBase ? scratch_.File("base-" + std::to_string(e->slot) + "-" +
                                                 std::to_string(e->index))
                                : scratchItem_;
    bool direct = !isBase && t.file != kNoFile;
    FileHandle o = direct ? t.file : FileCreate(target.c_str());
    if (o == kNoFile) {
        CloseTarget(&t);
        if (in != kNoFile) FileClose(in);
        if (r.refused) return;
        r.problem = "cannot create a scratch file in " + scratch_.path;
        results_.push_back(r);
        return;
    }
    uint64_t programSize = 0;
    uint32_t written = 0, sum = 0, limit = 0;
    int d = UnpackEntry(*e, o, source, &programSize, &written, &sum, &limit);
    if (!direct) FileClose(o);
    if (in != kNoFile) FileClose(in);
    if (d == kDecodeOk && programSize + written > 0xFFFFFFFFu) d = kDecodeTooLarge;
    if (d == kDecodeOk && isBase && t.file != kNoFile && !CopyInto(target, t.file))
        d = kDecodeWriteFailure;
    CloseTarget(&t);
    if (r.refused) {
        if (d == kDecodeOk) base->second = target;
        return;
    }
    if (d != kDecodeOk) {
        r.problem = DecodeProblem(d, limit);
    } else {
        CheckItem(&r, *e, (uint32_t)(programSize + written), sum);
        if (isBase) base->second = target;
    }
    if (!direct && !isBase) unlink(scratchItem_.c_str());
    results_.push_back(r);
}

// An entry of a solid block: its bytes (when d is kDecodeOk) written to its
// output, and to a scratch file when it is a patch base.
void ItemDecoder::DecodeMember(const EntryView* e, ItemCheck r, ItemTarget t, const uint8_t* bytes, int d,
                               std::string* basePath) {
    std::string target;
    if (d == kDecodeOk) {
        uint32_t put = 0;
        if (t.file != kNoFile && (!FileWrite(t.file, bytes, e->size, &put) || put != e->size))
            d = kDecodeWriteFailure;
        target = basePath ? scratch_.File("base-" + std::to_string(e->slot) + "-" + std::to_string(e->index)) : "";
        if (d == kDecodeOk && basePath && !builder::WriteFileBytes(target, Bytes(bytes, bytes + e->size)))
            d = kDecodeWriteFailure;
    }
    CloseTarget(&t);
    if (d == kDecodeOk && basePath) *basePath = target;
    if (r.refused) return;
    if (d != kDecodeOk) r.problem = DecodeProblem(d, e->size);
    else CheckItem(&r, *e, e->size, ChecksumBlock(0, bytes, e->size));
    results_.push_back(r);
}

// A patch entry: its two sections checked and loaded from the stream, then
// run over its decoded base into its output.
void ItemDecoder::DecodePatch(const EntryView* e) {
    ItemCheck r;
    r.entry = e;
    ItemTarget t = outputFor_(*e);
    if (!t.refusal.empty()) {
        r.problem = t.refusal;
        r.refused = true;
        results_.push_back(r);
        return;
    }
    const std::string& basePath = bases_[{e->baseSlot, e->baseIndex}];
    int baseFd = basePath.empty() ? -1 : open(basePath.c_str(), O_RDONLY);
    struct stat st;
    if (baseFd < 0 || fstat(baseFd, &st) != 0 || st.st_size > 0xFFFFFFFFll) {
        if (baseFd >= 0) close(baseFd);
        CloseTarget(&t);
        r.problem = "its base entry (language " + std::to_string(e->baseSlot) + " entry " +
                    std::to_string(e->baseIndex) + ") was not decoded";
        results_.push_back(r);
        return;
    }
    PatchSection commands{}, literals{};
    uint64_t end = (uint64_t)e->dataOffset + e->packedSize;
    uint32_t next = 0;
    std::string problem;
    int err = 0;
    if (!streamOpen_) problem = "its patch data cannot be read";
    else if (CheckPatchSection(e->dataOffset, end, &next, &problem)) err = LoadSection(&commands);
    if (problem.empty() && !err && CheckPatchSection(next, end, &next, &problem))
        err = LoadSection(&literals);
    if (!problem.empty()) {
        r.problem = problem;
    } else if (err) {
        r.problem = "damaged patch data";
    } else {
        FilePatchIo io;
        io.base = baseFd;
        io.baseSize = (uint32_t)st.st_size;
        io.out = t.file;
        io.limit = e->size;
        PatchIo pio = {&io, ReadBase, Append, nullptr};
        int fault = RunPatchCommands(commands.block, commands.size, literals.block,
                                     literals.size, copyBuffer_.data(), &pio);
        if (io.tooLarge)
            r.problem = "the patch makes more than the " + std::to_string(e->size) +
                        " bytes the entry declares; stopped there";
        else if (io.writeFailed)
            r.problem = "cannot write the decoded file";
        else if (fault != kPatchOk)
            r.problem = "the patch does not apply to its base (fault " + std::to_string(fault) + ")";
        else
            CheckItem(&r, *e, io.written, io.checksum);
    }
    close(baseFd);
    CloseTarget(&t);
    FreeBlock(commands.block);
    FreeBlock(literals.block);
    results_.push_back(r);
}

}  // namespace

std::vector<ItemCheck> DecodeItems(const PackageView& view, const OutputFor& outputFor) {
    ItemDecoder decoder(view, outputFor);
    return decoder.Run();
}

bool DecodeUninstallerData(const PackageView& view, const EntryView& e, Bytes* stream,
                           std::string* problem) {
    stream->clear();
    if (!e.hasData()) return true;
    ScratchFolder scratch;
    if (scratch.path.empty()) {
        *problem = "no scratch file for decoding";
        return false;
    }
    std::string path = scratch.File("uninstaller.tmp");
    // The entry's size counts the uninstaller program before the data; the
    // data is read into memory, so it is held to kMaxUninstallerData too.
    uint32_t program = gPackage.uninstaller.data ? gPackage.uninstaller.size : 0;
    bool unchecked = !UninstallerEntryChecked(e.size, e.checksum);
    uint32_t limit = unchecked ? kMaxUninstallerData : e.size >= program ? e.size - program : 0;
    if (limit > kMaxUninstallerData) limit = kMaxUninstallerData;
    bool ok = false;
    if (!OpenStream(view.path) || !StreamAt(e.dataOffset)) {
        *problem = "its data cannot be reached (missing data volume?)";
    } else {
        FileHandle o = FileCreate(path.c_str());
        int d = o == kNoFile ? kDecodeWriteFailure
                             : UnpackToFile(o, &gStream.current, e.packedSize, nullptr, nullptr, 0,
                                            limit);
        if (o != kNoFile) FileClose(o);
        if (d != kDecodeOk) *problem = DecodeProblem(d, limit);
        else ok = builder::ReadFileBytes(path, stream);
    }
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    return ok;
}

}  // namespace mksetup
