#include "reader.h"

#include <errno.h>
#include <fcntl.h>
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
#include "package/stream.h"
#include "run/run_control.h"

namespace mksetup {

using builder::Bytes;

bool EntryView::hasData() const {
    return packedSize > 0 && !builder::EntryHasNoData(flags);
}

namespace {

std::string Str(const char* s) { return s ? s : ""; }

// The string list of a system-entry list record, unscrambled: u16 count
// then entries. Reads stop at the first entry that leaves the record.
struct ListCursor {
    Bytes data;
    size_t pos = 0;
    bool ok = true;
    uint8_t U8() {
        if (pos + 1 > data.size()) { ok = false; return 0; }
        return data[pos++];
    }
    uint32_t U32() {
        if (pos + 4 > data.size()) { ok = false; return 0; }
        uint32_t v = LoadU32(&data[pos]);
        pos += 4;
        return v;
    }
    uint16_t U16() {
        if (pos + 2 > data.size()) { ok = false; return 0; }
        uint16_t v = LoadU16(&data[pos]);
        pos += 2;
        return v;
    }
    std::string CStr() {
        size_t end = pos;
        while (end < data.size() && data[end]) ++end;
        if (end >= data.size()) { ok = false; return ""; }
        std::string s((const char*)&data[pos], end - pos);
        pos = end + 1;
        return s;
    }
};

ListCursor OpenList(const RecordBlock& block, uint8_t key) {
    ListCursor c;
    if (!block.data) return c;
    c.data.assign(block.data, block.data + block.size);
    builder::Unscramble(c.data, key);
    return c;
}

EntryView ReadEntry(int slot, uint32_t index, const uint8_t* e, uint32_t size) {
    EntryView v;
    v.slot = slot;
    v.index = index;
    v.state = LoadU16(e + entry::kState);
    v.iconIndex = LoadU16(e + entry::kIconIndex);
    v.flags = LoadU32(e + entry::kFlags);
    v.flags2 = LoadU32(e + entry::kFlags2);
    v.destType = LoadU32(e + entry::kDestType);
    v.checksum = LoadU32(e + entry::kChecksum);
    v.size = LoadU32(e + entry::kFileSize);
    v.dataOffset = LoadU32(e + entry::kDataOffset);
    v.packedSize = LoadU32(e + entry::kPackedSize);
    v.baseIndex = LoadU32(e + entry::kBaseIndex);
    v.baseSlot = LoadU16(e + entry::kBaseSlot);
    if (v.flags & (entry::kCheckVersion | entry::kCheckLanguage)) {
        const uint8_t* b = e + entry::kFixedSize;
        v.hasVersion = true;
        v.version = {LoadU32(b), LoadU32(b + 4), LoadU32(b + 8), LoadU32(b + 12), LoadU32(b + 16)};
    }
    for (int k = 0; k < 10; ++k) v.strings[k] = FileEntryString(e, size, k);
    return v;
}

// Walks the record headers before the loader does and adds up what the
// compressed ones declare unpacked, so that a few packed bytes claiming
// megabytes each cannot make the loader take gigabytes. A zlib stream
// cannot grow more than 1032-fold, so a record claiming more than that of
// its packed bytes is damaged and refused as well. False with *error set.
bool CheckRecordSizes(const std::string& path, std::string* error) {
    FileHandle f = FileOpenRead(path.c_str());
    if (f == kNoFile) return true;   // the loader reports it
    bool found = FindPackageStart(f) != 0;
    uint32_t pos = gPackage.packageStart, fileSize = FileSize(f);
    ResetPackageState();
    uint64_t total = 0;
    bool ok = true;
    while (found && fileSize != 0xFFFFFFFFu && fileSize >= kRecordHeaderSize &&
           pos <= fileSize - kRecordHeaderSize) {
        uint8_t h[kRecordHeaderSize + kCompressedPayloadHeader];
        uint32_t got = 0;
        if (!FileSeek(f, pos) || !FileRead(f, h, sizeof h, &got) || got < kRecordHeaderSize) break;
        uint16_t type = LoadU16(h), flags = LoadU16(h + 2);
        uint32_t size = LoadU32(h + 4);
        if (type == kEndRecordType || size > fileSize - pos - kRecordHeaderSize) break;
        if ((flags & kRecordCompressed) && size >= kCompressedPayloadHeader &&
            got == sizeof h) {
            uint32_t unpacked = LoadU32(h + kRecordHeaderSize);
            uint8_t method = h[kRecordHeaderSize + 4];
            total += unpacked;
            char where[96];
            snprintf(where, sizeof where, "the record of type %04X at offset %u", type, pos);
            if (method == kMethodZlib && unpacked > (uint64_t)(size - 5) * 1032 + 64) {
                *error = std::string(where) + " declares " + std::to_string(unpacked) +
                         " unpacked bytes, more than its " + std::to_string(size) +
                         " packed bytes can hold";
                ok = false;
                break;
            }
            if (total > kMaxRecordBytes) {
                *error = std::string(where) + " brings the records' declared unpacked size to " +
                         std::to_string(total) + " bytes, more than the " +
                         std::to_string(kMaxRecordBytes) + " allowed";
                ok = false;
                break;
            }
        }
        pos += kRecordHeaderSize + size;
    }
    FileClose(f);
    return ok;
}

}  // namespace

bool OpenPackage(const std::string& path, PackageView* view, std::string* error) {
    ResetPackageState();
    ResetRunControl();
    ResetStreamState();
    gRun.screenWidth = 1024;
    gRun.screenHeight = 768;
    gRun.stageNumber = 0;
    gRun.launchOption = true;
    if (!CopyBounded(gRun.setupPath, kPathSize, path.c_str())) {
        *error = "the path is too long";
        return false;
    }
    if (!CheckRecordSizes(path, error)) return false;
    if (!LoadPackage()) {
        switch (gPackage.loadError) {
        case kLoadNotFound: *error = "no setup package found in this file"; break;
        case kLoadIncomplete: *error = "the package is incomplete (the file was cut short)"; break;
        case kLoadDecodeFailure: *error = "a package record cannot be decompressed"; break;
        case kLoadInvalidData: *error = "the package breaks a rule of the format"; break;
        default: *error = "the file cannot be read (error " + std::to_string(gPackage.loadError) + ")";
        }
        ResetPackageState();
        return false;
    }
    *view = PackageView();
    view->path = path;
    view->configFlags = ConfigU32(config::kFlags);
    view->configFlags2 = ConfigU32(config::kFlags2);
    view->pageWidth = (int32_t)ConfigU32(config::kPageWidth);
    view->pageHeight = (int32_t)ConfigU32(config::kPageHeight);
    view->title = gPackage.title.data ? Str((const char*)gPackage.title.data) : "";
    view->requiredFile = Str(ConfigString(config::kRequiredFile));
    view->downloadBase = Str(ConfigString(config::kDownloadBase));
    view->uninstallerSize = gPackage.uninstaller.data ? gPackage.uninstaller.size : 0;
    view->dataSize = gPackage.dataSize;
    if (gPackage.fixedPageRun && gPackage.fixedPage != 0xFFFF) {
        view->previewPage = gPackage.fixedPage;
        view->previewLanguage = gPackage.fixedLanguage;
    }
    for (int slot = 0; slot < gPackage.languageCount; ++slot) {
        SelectLanguage(slot);
        LanguageView l;
        l.slot = slot;
        const uint8_t* rec = gPackage.currentLanguage;
        l.flags = LoadU16(rec + lang::kFlags);
        l.pageOptions = LoadU32(rec + lang::kPageOptions);
        l.displayName = Str(LanguageString(lang::kDisplayName));
        l.languageName = Str(LanguageString(lang::kLanguageName));
        l.defaultFolder = gPackage.slots[slot].folder ? gPackage.slots[slot].folder : "";
        for (uint32_t i = 0; i < lang::kPageSequenceSize; ++i) {
            uint8_t p = rec[lang::kPageSequence + i];
            if (p == 0xFF || p == kClosingPage) break;
            l.pages.push_back(p);
        }
        for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
            uint32_t size = 0;
            const uint8_t* e = FileEntryAt(i, &size);
            if (e) l.files.push_back(ReadEntry(slot, i, e, size));
        }
        const LanguageSlot& s = gPackage.slots[slot];
        ListCursor c = OpenList(s.iniList, kIniListKey);
        for (uint16_t n = c.data.empty() ? 0 : c.U16(); n && c.ok; --n) {
            builder::IniEntry e;
            e.flags = c.U8();
            e.file = c.CStr();
            e.section = c.CStr();
            e.key = c.CStr();
            e.value = c.CStr();
            if (c.ok) l.ini.push_back(e);
        }
        c = OpenList(s.registryList, kRegistryListKey);
        for (uint16_t n = c.data.empty() ? 0 : c.U16(); n && c.ok; --n) {
            builder::RegistryEntry e;
            e.root = c.U32();
            e.flags = c.U8();
            e.key = c.CStr();
            e.valueName = c.CStr();
            e.data = c.CStr();
            if (c.ok) l.registry.push_back(e);
        }
        c = OpenList(s.textEditList, kTextEditListKey);
        for (uint16_t n = c.data.empty() ? 0 : c.U16(); n && c.ok; --n) {
            builder::TextEditEntry e;
            e.offset = c.U32();
            uint32_t patternLength = c.U32();
            e.reserved = c.U32();
            e.flags = c.U8();
            e.file = c.CStr();
            e.text = c.CStr();
            if (c.ok && patternLength <= c.data.size() - c.pos) {
                e.pattern.assign(c.data.begin() + c.pos, c.data.begin() + c.pos + patternLength);
                c.pos += patternLength;
                l.textEdits.push_back(e);
            } else {
                c.ok = false;
            }
        }
        if (s.uninstallerBlock.data)
            l.uninstall.damaged =
                !ReadUninstallerBlock(s.uninstallerBlock.data, s.uninstallerBlock.size, &l.uninstall);
        view->languages.push_back(std::move(l));
    }
    SelectLanguage(0);
    return true;
}

void ClosePackage() {
    if (gStream.current != kNoFile) FileClose(gStream.current);
    ResetStreamState();
    ResetPackageState();
}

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

// Looks at the patch section header at logical offset at without loading
// the section: *next receives the offset after the section. Leaves the
// stream at at. False with *problem set when the section is too large or
// runs past end (the end of the entry's packed data).
bool CheckPatchSection(uint32_t at, uint64_t end, uint32_t* next, std::string* problem) {
    uint8_t flags = 0, b[4] = {0, 0, 0, 0};
    if (StreamSeek(at) != 0 || gRun.runError || StreamRead(&gStream.current, &flags, 1)) {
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
    gRun.runError = 0;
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
    if (StreamSeek(at) != 0 || gRun.runError) {
        gRun.runError = 0;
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

}  // namespace

std::vector<ItemCheck> DecodeItems(const PackageView& view, const OutputFor& outputFor) {
    std::vector<ItemCheck> results;
    std::vector<const EntryView*> plain, patches;
    std::map<std::pair<int, uint32_t>, std::string> bases;   // (slot, index) -> decoded file
    ScratchFolder scratch;
    for (const LanguageView& l : view.languages)
        for (const EntryView& e : l.files) {
            if (!e.hasData()) continue;
            (e.isPatch() ? patches : plain).push_back(&e);
            if (e.isPatch()) bases[{e.baseSlot, e.baseIndex}];
        }
    auto byOffset = [](const EntryView* a, const EntryView* b) {
        bool ax = a->flags & entry::kExternalData, bx = b->flags & entry::kExternalData;
        return ax != bx ? bx : a->dataOffset < b->dataOffset;
    };
    std::stable_sort(plain.begin(), plain.end(), byOffset);
    std::stable_sort(patches.begin(), patches.end(), byOffset);
    std::string scratchItem = scratch.File("item.tmp");
    auto check = [](ItemCheck* r, const EntryView& e, uint32_t size, uint32_t sum) {
        r->size = size;
        r->checksum = sum;
        // The uninstaller entry of some packages carries no size or checksum.
        bool unchecked = e.isUninstaller() && e.size == 0 && e.checksum == 0;
        if (!unchecked && size != e.size)
            r->problem = "size " + std::to_string(size) + ", expected " + std::to_string(e.size);
        else if (!unchecked && sum != e.checksum) {
            char buf[64];
            snprintf(buf, sizeof buf, "checksum %08X, expected %08X", sum, e.checksum);
            r->problem = buf;
        }
        r->ok = r->problem.empty();
    };
    // Each output is a file the caller opened (closed here), or nothing.
    auto finish = [](ItemTarget* t) {
        if (t->file != kNoFile) FileClose(t->file);
        t->file = kNoFile;
    };

    // Plain items, in data order through the stream; external ones from
    // their files. Each is decoded to a scratch file, or straight to its
    // output; a patch base is kept in a scratch file for the patches.
    bool streamOpen = OpenStream(view.path);
    for (const EntryView* e : plain) {
        ItemCheck r;
        r.entry = e;
        auto base = bases.find({e->slot, e->index});
        bool isBase = base != bases.end();
        ItemTarget t = outputFor(*e);
        if (!t.refusal.empty()) {
            r.problem = t.refusal;
            r.refused = true;
            results.push_back(r);
            if (!isBase) continue;
        }
        FileHandle in = kNoFile;
        FileHandle* source = &gStream.current;
        if (e->flags & entry::kExternalData) {
            std::string ext = FolderOf(view.path) + "/" + std::to_string((int32_t)e->dataOffset) + ".bin";
            in = FileOpenRead(ext.c_str());
            if (in == kNoFile) {
                finish(&t);
                if (r.refused) continue;
                r.skipped = true;
                r.problem = "external data file " + ext + " is not present";
                results.push_back(r);
                continue;
            }
            source = &in;
        } else if (!streamOpen || StreamSeek(e->dataOffset) != 0 || gRun.runError) {
            gRun.runError = 0;
            finish(&t);
            if (r.refused) continue;
            r.problem = "its data cannot be reached (missing data volume?)";
            results.push_back(r);
            continue;
        }
        std::string target = isBase ? scratch.File("base-" + std::to_string(e->slot) + "-" +
                                                   std::to_string(e->index))
                                    : scratchItem;
        bool direct = !isBase && t.file != kNoFile;
        FileHandle o = direct ? t.file : FileCreate(target.c_str());
        if (o == kNoFile) {
            finish(&t);
            if (in != kNoFile) FileClose(in);
            if (r.refused) continue;
            r.problem = "cannot create a scratch file in " + scratch.path;
            results.push_back(r);
            continue;
        }
        // The uninstaller entry's file begins with the uninstaller program.
        uint64_t programSize = 0;
        uint32_t seed = 0;
        const RecordBlock& program = gPackage.uninstaller;
        bool failed = false;
        if (e->isUninstaller() && program.data) {
            uint32_t put = 0;
            if (!FileWrite(o, program.data, program.size, &put) || put != program.size) {
                r.problem = "cannot write the decoded file";
                failed = true;
            }
            programSize = program.size;
            seed = ChecksumUpdate(0, program.data, program.size);
        }
        // Decoding stops at the declared size; an uninstaller entry that
        // declares none is held to a generous bound.
        bool unchecked = e->isUninstaller() && e->size == 0 && e->checksum == 0;
        uint32_t limit = unchecked ? kUncheckedItemLimit
                         : e->size >= programSize ? (uint32_t)(e->size - programSize) : 0;
        uint32_t written = 0, sum = 0;
        int d = failed ? kDecodeWriteFailure
                       : UnpackToFile(o, source, e->packedSize, &written, &sum, seed, limit);
        if (!direct) FileClose(o);
        if (in != kNoFile) FileClose(in);
        gRun.runError = 0;
        if (d == kDecodeOk && programSize + written > 0xFFFFFFFFu) d = kDecodeTooLarge;
        if (d == kDecodeOk && isBase && t.file != kNoFile && !CopyInto(target, t.file))
            d = kDecodeWriteFailure;
        finish(&t);
        if (r.refused) {
            if (d == kDecodeOk) base->second = target;
            continue;
        }
        if (d != kDecodeOk) {
            r.problem = DecodeProblem(d, limit);
        } else {
            check(&r, *e, (uint32_t)(programSize + written), sum);
            if (isBase) base->second = target;
        }
        if (!direct && !isBase) unlink(scratchItem.c_str());
        results.push_back(r);
    }

    // Patch entries, from the start of the stream again.
    if (!patches.empty()) streamOpen = OpenStream(view.path);
    std::vector<uint8_t> copyBuffer(kPatchLongestCopy);
    for (const EntryView* e : patches) {
        ItemCheck r;
        r.entry = e;
        ItemTarget t = outputFor(*e);
        if (!t.refusal.empty()) {
            r.problem = t.refusal;
            r.refused = true;
            results.push_back(r);
            continue;
        }
        const std::string& basePath = bases[{e->baseSlot, e->baseIndex}];
        int baseFd = basePath.empty() ? -1 : open(basePath.c_str(), O_RDONLY);
        struct stat st;
        if (baseFd < 0 || fstat(baseFd, &st) != 0 || st.st_size > 0xFFFFFFFFll) {
            if (baseFd >= 0) close(baseFd);
            finish(&t);
            r.problem = "its base entry (language " + std::to_string(e->baseSlot) + " entry " +
                        std::to_string(e->baseIndex) + ") was not decoded";
            results.push_back(r);
            continue;
        }
        PatchSection commands{}, literals{};
        uint64_t end = (uint64_t)e->dataOffset + e->packedSize;
        uint32_t next = 0;
        std::string problem;
        int err = 0;
        if (!streamOpen) problem = "its patch data cannot be read";
        else if (CheckPatchSection(e->dataOffset, end, &next, &problem)) err = LoadSection(&commands);
        if (problem.empty() && !err && CheckPatchSection(next, end, &next, &problem))
            err = LoadSection(&literals);
        gRun.runError = 0;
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
                                         literals.size, copyBuffer.data(), &pio);
            if (io.tooLarge)
                r.problem = "the patch makes more than the " + std::to_string(e->size) +
                            " bytes the entry declares; stopped there";
            else if (io.writeFailed)
                r.problem = "cannot write the decoded file";
            else if (fault != kPatchOk)
                r.problem = "the patch does not apply to its base (fault " + std::to_string(fault) + ")";
            else
                check(&r, *e, io.written, io.checksum);
        }
        close(baseFd);
        finish(&t);
        FreeBlock(commands.block);
        FreeBlock(literals.block);
        results.push_back(r);
    }
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    return results;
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
    bool unchecked = e.size == 0 && e.checksum == 0;
    uint32_t limit = unchecked ? kMaxUninstallerData : e.size >= program ? e.size - program : 0;
    if (limit > kMaxUninstallerData) limit = kMaxUninstallerData;
    bool ok = false;
    if (!OpenStream(view.path) || StreamSeek(e.dataOffset) != 0 || gRun.runError) {
        *problem = "its data cannot be reached (missing data volume?)";
        gRun.runError = 0;
    } else {
        FileHandle o = FileCreate(path.c_str());
        int d = o == kNoFile ? kDecodeWriteFailure
                             : UnpackToFile(o, &gStream.current, e.packedSize, nullptr, nullptr, 0,
                                            limit);
        if (o != kNoFile) FileClose(o);
        gRun.runError = 0;
        if (d != kDecodeOk) *problem = DecodeProblem(d, limit);
        else ok = builder::ReadFileBytes(path, stream);
    }
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    return ok;
}

std::vector<std::string> EntryFlagNames(const EntryView& e) {
    static const std::pair<uint32_t, const char*> flags[] = {
        {entry::kMustNotBeInUse, "must-not-be-in-use"}, {entry::kCheckVersion, "version-check"},
        {entry::kCheckLanguage, "language-check"},     {entry::kSetTimes, "keep-times"},
        {entry::kNoCancelAfter, "no-cancel-after"},    {entry::kFromSetupFolder, "from-setup-folder"},
        {entry::kOnlyIfMissing, "only-if-missing"},    {entry::kKeepAtUninstall, "keep-at-uninstall"},
        {entry::kStaysBesideSetup, "beside-setup"},    {entry::kFolderEntry, "folder"},
        {entry::kShared, "shared"},                    {entry::kScreenSaver, "screen-saver"},
        {entry::kRegister, "register"},                {entry::kExternalData, "external"},
    };
    std::vector<std::string> out;
    if (e.isPatch()) out.push_back("patch");
    if (e.isUninstaller()) out.push_back("uninstaller");
    for (auto& f : flags)
        if (e.flags & f.first) out.push_back(f.second);
    if (e.flags2 & entry::kRegisterRegFile) out.push_back("reg-file");
    if (e.flags2 & entry::kRegisterTypeLibrary) out.push_back("type-library");
    if (e.flags2 & 0x1000) out.push_back("read-only");
    if (e.flags2 & 0x800) out.push_back("hidden");
    if ((e.flags & entry::kSystemMaskBits) != entry::kSystemMaskBits) {
        static const char* const systems[] = {"95", "98", "me", "nt4", "2000", "xp", "vista"};
        std::string s = "systems:";
        for (int i = 0; i < 7; ++i)
            if (e.flags & (0x2000u << i)) s += std::string(s.back() == ':' ? "" : ",") + systems[i];
        out.push_back(s);
    }
    return out;
}

std::string DestinationName(const EntryView& e) {
    if (e.flags & entry::kStaysBesideSetup) return "beside-setup";
    static const char* const names[] = {"install-folder", "windows", "system-shared", "fonts",
                                        "install-folder", "desktop", "common-desktop", "temp",
                                        "custom", "documents", "app-data"};
    return e.destType < 11 ? names[e.destType] : "install-folder";
}

std::string PageName(int page) {
    static const char* const names[] = {"welcome", "information", "licence", "folder",
                                        "ready", "progress", "finish"};
    if (page >= 0 && page < 7) return names[page];
    if (page == 10) return "language";
    return std::to_string(page);
}

std::string RootName(uint32_t index) {
    static const char* const roots[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM-or-HKCU"};
    return index < 5 ? roots[index] : "HKCU";
}

}  // namespace mksetup
