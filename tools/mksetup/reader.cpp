#include "reader.h"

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

const char* DecodeProblem(int result) {
    switch (result) {
    case kDecodeDamaged: return "damaged packed data";
    case kDecodeNoMemory: return "out of memory while decoding";
    case kDecodeReadFailure: return "the data cannot be read (missing or short data volume?)";
    case kDecodeWriteFailure: return "cannot write the decoded file";
    default: return "decoding failed";
    }
}

bool ReadWhole(const std::string& path, Bytes* out) { return builder::ReadFileBytes(path, out); }

struct MemoryPatchIo {
    const Bytes* base;
    Bytes out;
};
bool ReadBase(void* context, uint32_t pos, uint8_t* buffer, uint32_t n) {
    const Bytes& b = *((MemoryPatchIo*)context)->base;
    if (pos > b.size() || n > b.size() - pos) return false;
    memcpy(buffer, b.data() + pos, n);
    return true;
}
bool Append(void* context, const uint8_t* data, uint32_t n) {
    Bytes& out = ((MemoryPatchIo*)context)->out;
    out.insert(out.end(), data, data + n);
    return true;
}

}  // namespace

std::vector<ItemCheck> DecodeItems(const PackageView& view,
                                   const std::function<std::string(const EntryView&)>& outputFor,
                                   const std::string& scratchFolder) {
    std::vector<ItemCheck> results;
    std::vector<const EntryView*> plain, patches;
    std::map<std::pair<int, uint32_t>, Bytes> bases;   // (slot, index) -> contents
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
    std::string scratch = scratchFolder + "/.mksetup-item.tmp";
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

    // Plain items, in data order through the stream; external ones from
    // their files.
    bool streamOpen = OpenStream(view.path);
    for (const EntryView* e : plain) {
        ItemCheck r;
        r.entry = e;
        std::string out = outputFor(*e);
        std::string target = out.empty() ? scratch : out;
        FileHandle in = kNoFile;
        FileHandle* source = &gStream.current;
        if (e->flags & entry::kExternalData) {
            std::string ext = FolderOf(view.path) + "/" + std::to_string((int32_t)e->dataOffset) + ".bin";
            in = FileOpenRead(ext.c_str());
            if (in == kNoFile) {
                r.skipped = true;
                r.problem = "external data file " + ext + " is not present";
                results.push_back(r);
                continue;
            }
            source = &in;
        } else if (!streamOpen || StreamSeek(e->dataOffset) != 0 || gRun.runError) {
            r.problem = "its data cannot be reached (missing data volume?)";
            gRun.runError = 0;
            results.push_back(r);
            continue;
        }
        FileHandle o = FileCreate(target.c_str());
        if (o == kNoFile) {
            r.problem = "cannot create " + target;
            if (in != kNoFile) FileClose(in);
            results.push_back(r);
            continue;
        }
        // The uninstaller entry's file begins with the uninstaller program.
        uint64_t programSize = 0;
        uint32_t seed = 0;
        const RecordBlock& program = gPackage.uninstaller;
        if (e->isUninstaller() && program.data) {
            uint32_t put = 0;
            if (!FileWrite(o, program.data, program.size, &put) || put != program.size) {
                r.problem = "cannot write " + target;
                FileClose(o);
                if (in != kNoFile) FileClose(in);
                if (out.empty()) unlink(scratch.c_str());
                results.push_back(r);
                continue;
            }
            programSize = program.size;
            seed = ChecksumUpdate(0, program.data, program.size);
        }
        uint32_t written = 0, sum = 0;
        int d = UnpackToFile(o, source, e->packedSize, &written, &sum, seed);
        FileClose(o);
        if (in != kNoFile) FileClose(in);
        if (d != kDecodeOk) {
            r.problem = DecodeProblem(d);
        } else if (programSize + written > 0xFFFFFFFFu) {
            r.problem = "the uninstaller file is larger than 4 GiB";
        } else {
            check(&r, *e, (uint32_t)(programSize + written), sum);
            auto base = bases.find({e->slot, e->index});
            if (base != bases.end()) ReadWhole(target, &base->second);
        }
        if (out.empty()) unlink(scratch.c_str());
        results.push_back(r);
    }

    // Patch entries, from the start of the stream again.
    if (!patches.empty()) streamOpen = OpenStream(view.path);
    std::vector<uint8_t> copyBuffer(kPatchLongestCopy);
    for (const EntryView* e : patches) {
        ItemCheck r;
        r.entry = e;
        const Bytes& base = bases[{e->baseSlot, e->baseIndex}];
        PatchSection commands{}, literals{};
        int err = (!streamOpen || StreamSeek(e->dataOffset) != 0 || gRun.runError) ? 18 : 0;
        gRun.runError = 0;
        if (!err) err = LoadSection(&commands);
        if (!err) err = LoadSection(&literals);
        if (err) {
            r.problem = err == 18 ? "its patch data cannot be read" : "damaged patch data";
        } else {
            MemoryPatchIo io{&base, {}};
            PatchIo pio = {&io, ReadBase, Append, nullptr};
            int fault = RunPatchCommands(commands.block, commands.size, literals.block,
                                         literals.size, copyBuffer.data(), &pio);
            if (fault != kPatchOk) {
                r.problem = "the patch does not apply to its base (fault " + std::to_string(fault) + ")";
            } else {
                check(&r, *e, (uint32_t)io.out.size(), ChecksumUpdate(0, io.out.data(), io.out.size()));
                std::string out = outputFor(*e);
                if (!out.empty() && !builder::WriteFileBytes(out, io.out)) {
                    r.ok = false;
                    r.problem = "cannot write " + out;
                }
            }
        }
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
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/mksetup-uninstaller-XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd < 0) {
        *problem = "no scratch file for decoding";
        return false;
    }
    close(fd);
    bool ok = false;
    if (!OpenStream(view.path) || StreamSeek(e.dataOffset) != 0 || gRun.runError) {
        *problem = "its data cannot be reached (missing data volume?)";
        gRun.runError = 0;
    } else {
        FileHandle o = FileCreate(path.c_str());
        int d = o == kNoFile ? kDecodeWriteFailure
                             : UnpackToFile(o, &gStream.current, e.packedSize, nullptr, nullptr);
        if (o != kNoFile) FileClose(o);
        if (d != kDecodeOk) *problem = DecodeProblem(d);
        else ok = ReadWhole(path, stream);
    }
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    unlink(path.c_str());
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
