// The view of a package: OpenPackage loads it with the installer's own
// loader (after checking what its records declare) and reads back the
// configuration, every language's record, entries and system-entry lists,
// and the uninstaller block; names for what the listing shows.
#include "reader.h"

#include <stdio.h>

#include "common/bytes.h"
#include "common/file_io.h"
#include "common/memory.h"
#include "package/dib.h"
#include "package/entry_lists.h"
#include "package/package.h"
#include "package/record_walk.h"
#include "package/stream.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "startup/background.h"

namespace mksetup {

using builder::Bytes;

// An entry carries a packed item only when its packed size is above zero and its flags do not mark
// it as having no data, so a packedSize of 0 alone answers false.
bool EntryView::hasData() const {
    return packedSize > 0 && !builder::EntryHasNoData(flags);
}

namespace {

// Turns a null result of the core's string lookups into an empty string, because building a
// std::string from a null pointer is undefined.
std::string Str(const char* s) { return s ? s : ""; }

// Fills an EntryView from the raw entry record e of size bytes, reading each fixed field at its
// entry:: offset; slot and index are only recorded, not used for reading.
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
    // The version block follows the fixed part only when the entry asks for a version or language
    // check: five u32 values at kFixedSize + 0, 4, 8, 12 and 16. Otherwise hasVersion stays false
    // and version keeps its default.
    if (v.flags & (entry::kCheckVersion | entry::kCheckLanguage)) {
        const uint8_t* b = e + entry::kFixedSize;
        v.hasVersion = true;
        v.version = {LoadU32(b), LoadU32(b + 4), LoadU32(b + 8), LoadU32(b + 12), LoadU32(b + 16)};
    }
    // The ten strings are fetched by number from the whole record, bounded by size; strings[0] is
    // what name() returns.
    for (int k = 0; k < 10; ++k) v.strings[k] = FileEntryString(e, size, k);
    return v;
}

// Walks the record headers before the loader does and adds up what the
// compressed ones declare unpacked, so that a few packed bytes claiming
// megabytes each cannot make the loader take gigabytes. A zlib stream
// cannot grow more than 1032-fold, so a record claiming more than that of
// its packed bytes is damaged and refused as well. False with *error set.
bool CheckRecordSizes(const std::string& path, std::string* error) {
    // A file that cannot be opened passes this check, and LoadPackage then reports the failure
    // with its own error code.
    FileHandle f = FileOpenRead(path.c_str());
    if (f == kNoFile) return true;   // the loader reports it
    // When no package start is found, the loop below never runs and the check passes, leaving the
    // loader to report the missing package.
    bool found = FindPackageStart(f) != 0;
    RecordWalk walk = StartRecordWalk(f, gPackage.packageStart);
    // Clears the package state before LoadPackage runs, so the loader starts from reset state
    // after this walk.
    ResetPackageState();
    uint64_t total = 0;
    bool ok = true;
    RecordHeader r;
    // Only records the walk returns as kRecordNext are examined; any other result ends the loop
    // with ok unchanged.
    while (found && NextRecord(&walk, &r) == kRecordNext) {
        uint8_t h[kCompressedPayloadHeader];
        uint32_t got = 0;
        // A record counts only if it is compressed, holds at least the payload header, and that
        // header is read whole; any other record adds nothing to total.
        if ((r.flags & kRecordCompressed) && r.size >= kCompressedPayloadHeader &&
            FileRead(f, h, sizeof h, &got) && got == sizeof h) {
            // pos is the offset of the record itself, its payload position minus the header size,
            // and is used only in the message.
            uint32_t type = r.type, size = r.size, pos = r.payload - kRecordHeaderSize;
            // The payload header starts with the declared unpacked size as a u32, and the byte at
            // offset 4 gives the method.
            uint32_t unpacked = LoadU32(h);
            uint8_t method = h[4];
            // total is 64-bit, so many records each declaring nearly 4 GiB cannot wrap the sum
            // back under kMaxRecordBytes.
            total += unpacked;
            char where[96];
            snprintf(where, sizeof where, "the record of type %04X at offset %u", type, pos);
            // Allows 1032 times the packed bytes after the 5-byte header, plus 64. A zlib record
            // of 105 bytes may declare at most 100 * 1032 + 64 = 103264. The cast to 64 bits keeps
            // the product from overflowing, and size - 5 cannot wrap because size is at least the
            // header size read above.
            if (method == kMethodZlib && unpacked > (uint64_t)(size - 5) * 1032 + 64) {
                *error = std::string(where) + " declares " + std::to_string(unpacked) +
                         " unpacked bytes, more than its " + std::to_string(size) +
                         " packed bytes can hold";
                ok = false;
                break;
            }
            // The total is tested after each record is added, so the message names the record that
            // first pushes the sum past the 128 MiB limit.
            if (total > kMaxRecordBytes) {
                *error = std::string(where) + " brings the records' declared unpacked size to " +
                         std::to_string(total) + " bytes, more than the " +
                         std::to_string(kMaxRecordBytes) + " allowed";
                ok = false;
                break;
            }
        }
    }
    // Each break leaves the loop to here, so the file is closed on every path after it was opened.
    FileClose(f);
    return ok;
}

// The solid block record (its counts agree with its size, checked at load):
// each member's block and start, for entries and blocks that exist.
void ReadSolidBlocks(const LanguageSlot& s, LanguageView* l) {
    // A slot without a solid block record keeps solidBlocks at 0, and each of its entries keeps
    // solidBlock at -1.
    if (!s.solidBlocks.data) return;
    const uint8_t* r = s.solidBlocks.data;
    // The block count is at offset 0 and the blocks of kBlockSize start at offset 8. The member
    // count is the u32 just before the first member, which is why count is read at m - 4.
    uint32_t blocks = LoadU32(r);
    l->solidBlocks = blocks;
    const uint8_t* m = r + 8 + blocks * solid::kBlockSize;
    for (uint32_t k = 0, count = LoadU32(m - 4); k < count; ++k, m += solid::kMemberSize) {
        uint32_t index = LoadU32(m), block = LoadU32(m + 4);
        // Members naming an index outside l->files or a block past the count are skipped. This
        // indexes l->files, so it runs only after ReadLanguage has pushed the entries.
        if (index >= l->files.size() || block >= blocks) continue;
        l->files[index].solidBlock = (int64_t)block;
        l->files[index].solidStart = LoadU32(m + 8);
    }
}

// The three system-entry lists of a language slot, read as setup.exe reads
// them. Each reading stops at the first entry that leaves its record.
void ReadIniList(const LanguageSlot& s, LanguageView* l) {
    EntryList list;
    // A list that is absent or cannot be opened leaves l->ini empty. FreeEntryList is reached only
    // after a successful open.
    if (!OpenEntryList(s.iniList, kIniListKey, &list)) return;
    for (IniItem i; NextIniItem(&list, &i);)
        l->ini.push_back(builder::IniEntry{i.flags, i.file, i.section, i.key, i.value});
    FreeEntryList(&list);
}

void ReadRegistryList(const LanguageSlot& s, LanguageView* l) {
    EntryList list;
    if (!OpenEntryList(s.registryList, kRegistryListKey, &list)) return;
    for (RegistryItem r; NextRegistryItem(&list, &r);) {
        builder::RegistryEntry e;
        e.root = r.root;
        e.flags = r.flags;
        e.key = r.key;
        e.valueName = r.valueName;
        e.data = r.data;
        l->registry.push_back(e);
    }
    FreeEntryList(&list);
}

void ReadTextEditList(const LanguageSlot& s, LanguageView* l) {
    EntryList list;
    if (!OpenEntryList(s.textEditList, kTextEditListKey, &list)) return;
    for (TextEditItem t; NextTextEditItem(&list, &t);) {
        builder::TextEditEntry e;
        e.offset = t.offset;
        e.reserved = t.reserved;
        e.flags = t.flags;
        e.file = t.file;
        e.text = t.text;
        // pattern is a byte run of patternLength, not a terminated string, so it is copied by
        // range and may hold zero bytes.
        e.pattern.assign(t.pattern, t.pattern + t.patternLength);
        l->textEdits.push_back(e);
    }
    FreeEntryList(&list);
}

// The language in slot, which this selects: its record's fields, page
// sequence, entries, system-entry lists and uninstaller block.
LanguageView ReadLanguage(int slot) {
    // Makes slot the core's current language. The gPackage.currentLanguage read below and the
    // string lookups follow that choice, which is why OpenPackage selects slot 0 again at the end.
    SelectLanguage(slot);
    LanguageView l;
    l.slot = slot;
    const uint8_t* rec = gPackage.currentLanguage;
    l.flags = LoadU16(rec + lang::kFlags);
    l.pageOptions = LoadU32(rec + lang::kPageOptions);
    l.displayName = Str(LanguageString(lang::kDisplayName));
    l.languageName = Str(LanguageString(lang::kLanguageName));
    l.defaultFolder = gPackage.slots[slot].folder ? gPackage.slots[slot].folder : "";
    l.licence = Str(LookupString(PageText(kLicenceStrings, 1)));
    // Scans at most kPageSequenceSize bytes and stops at the first 0xFF or closing page. For
    // example, bytes 0, 2, 3, kClosingPage give pages {0, 2, 3}.
    for (uint32_t i = 0; i < lang::kPageSequenceSize; ++i) {
        uint8_t p = rec[lang::kPageSequence + i];
        if (p == 0xFF || p == kClosingPage) break;
        l.pages.push_back(p);
    }
    // Every index below gPackage.fileCount is tried. An index for which FileEntryAt returns null
    // is left out, and each EntryView keeps its original index.
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (e) l.files.push_back(ReadEntry(slot, i, e, size));
    }
    const LanguageSlot& s = gPackage.slots[slot];
    ReadSolidBlocks(s, &l);
    ReadIniList(s, &l);
    ReadRegistryList(s, &l);
    ReadTextEditList(s, &l);
    // Without an uninstaller block, uninstall keeps its defaults, with damaged false.
    if (s.uninstallerBlock.data)
        l.uninstall.damaged =
            !ReadUninstallerBlock(s.uninstallerBlock.data, s.uninstallerBlock.size, &l.uninstall);
    return l;
}

// The header of a DIB the loader has validated.
PictureView DibPicture(const uint8_t* dib) {
    PictureView p;
    // DIB header fields: width at 4, height at 8, bits per pixel at 14. A negative height marks a
    // top-down bitmap and is stored as its absolute value, so -600 becomes 600.
    p.width = (int32_t)LoadU32(dib + 4);
    p.height = (int32_t)LoadU32(dib + 8);
    if (p.height < 0) p.height = -p.height;
    p.bits = LoadU16(dib + 14);
    p.colours = DibColorCount(dib);
    return p;
}

// The wizard's pictures: the picture list the loader validated.
void ReadPictures(PackageView* v) {
    // The list is a u32 count followed by that many u32 offsets from the start of the data. An
    // offset of 0 becomes a 0 x 0 PictureView, so position i still holds picture i + 1.
    const uint8_t* data = gPackage.pictures.data;
    if (!data) return;
    uint32_t count = LoadU32(data);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = LoadU32(data + 4 + 4 * i);
        v->pictures.push_back(offset ? DibPicture(data + offset) : PictureView());
    }
}

// Every background picture with the screen size it is for. The loader keeps
// only the one it chose, so the records are read again: the screen-size
// list, then the pictures in its order. A picture that cannot be read or is
// not a valid bitmap file is left out.
void ReadBackgrounds(PackageView* v) {
    // Opens the setup file again from gRun.setupPath, filled by OpenPackage, and walks the records
    // from the package start the loader found.
    FileHandle f = FileOpenRead(gRun.setupPath);
    if (f == kNoFile) return;
    RecordWalk walk = StartRecordWalk(f, gPackage.packageStart);
    RecordHeader r;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    // next counts the background records in file order, and the k-th one takes the k-th screen
    // size. Backgrounds with no size at that position keep a screen size of 0 x 0.
    size_t next = 0;
    while (NextRecord(&walk, &r) == kRecordNext) {
        if (r.type != kScreenSizeListRecord && r.type != kBackgroundRecord) continue;
        RecordBlock b = {nullptr, 0};
        // A payload that fails to load is skipped before next is advanced, so it takes no screen
        // size.
        if (LoadRecordPayload(f, r.flags, r.size, &b) != 0) continue;
        if (r.type == kScreenSizeListRecord) {
            ByteCursor c = MakeCursor(b.data, b.size);
            uint32_t count = ReadU32(&c);
            // Reading stops once the cursor runs out, so only pairs read whole are kept. A count
            // larger than the payload gives just the pairs present.
            for (uint32_t i = 0; c.ok && i < count; ++i) {
                int32_t w = (int32_t)ReadU32(&c), h = (int32_t)ReadU32(&c);
                if (c.ok) sizes.push_back({w, h});
            }
        } else {
            // The index is taken before the bitmap test, so an invalid bitmap still uses up its
            // screen size.
            size_t index = next++;
            if (IsValidBitmapFile(b.data, b.size)) {
                PictureView p = DibPicture(b.data + kBitmapFileHeaderSize);
                if (index < sizes.size()) {
                    p.screenWidth = sizes[index].first;
                    p.screenHeight = sizes[index].second;
                }
                v->backgrounds.push_back(p);
            }
        }
        // Each payload that loaded is freed, whether it was a size list, a valid picture or an
        // invalid one.
        FreeBlock(b.data);
    }
    FileClose(f);
}

}  // namespace

bool OpenPackage(const std::string& path, PackageView* view, std::string* error) {
    // The core keeps the package in global state, so all three parts are reset before loading,
    // clearing whatever a previous open left.
    ResetPackageState();
    ResetRunControl();
    ResetStreamState();
    // Fixed run settings are set before the loader runs, the same on every open: a 1024 x 768
    // screen, stage 0 and the launch option on.
    gRun.screenWidth = 1024;
    gRun.screenHeight = 768;
    gRun.stageNumber = 0;
    gRun.launchOption = true;
    // The path must fit in gRun.setupPath, because ReadBackgrounds reopens the file from that
    // copy.
    if (!CopyBounded(gRun.setupPath, kPathSize, path.c_str())) {
        *error = "the path is too long";
        return false;
    }
    // Declared sizes are checked before LoadPackage, so an oversized package is refused before any
    // record is unpacked.
    if (!CheckRecordSizes(path, error)) return false;
    // Each known loader error maps to a message, and any other code is shown by its number.
    if (!LoadPackage()) {
        switch (gPackage.loadError) {
        case kLoadNotFound: *error = "no setup package found in this file"; break;
        case kLoadIncomplete: *error = "the package is incomplete (the file was cut short)"; break;
        case kLoadDecodeFailure: *error = "a package record cannot be decompressed"; break;
        case kLoadInvalidData: *error = "the package breaks a rule of the format"; break;
        default: *error = "the file cannot be read (error " + std::to_string(gPackage.loadError) + ")";
        }
        // Clears the partly loaded state, so a failed open leaves no package behind.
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
    view->privileges = gPackage.privileges;
    view->associations = gPackage.associations;
    view->color1 = ConfigU32(config::kColor1);
    view->color2 = ConfigU32(config::kColor2);
    ReadPictures(view);
    ReadBackgrounds(view);
    view->dataSize = gPackage.dataSize;
    // A preview page is shown only for a fixed-page run whose page is not 0xFFFF; otherwise
    // previewPage stays -1.
    if (gPackage.fixedPageRun && gPackage.fixedPage != 0xFFFF) {
        view->previewPage = gPackage.fixedPage;
        view->previewLanguage = gPackage.fixedLanguage;
    }
    // A negative targetCount means there is no target record. With a count of 3, ids 0 to 2 are
    // copied.
    view->hasTarget = gPackage.targetCount >= 0;
    view->targetFlags = gPackage.targetFlags;
    if (view->hasTarget)
        view->languageIds.assign(gPackage.languageIds, gPackage.languageIds + gPackage.targetCount);
    for (int slot = 0; slot < gPackage.languageCount; ++slot)
        view->languages.push_back(ReadLanguage(slot));
    // Each ReadLanguage call selected its own slot, so slot 0 is selected again before returning.
    SelectLanguage(0);
    return true;
}

void ClosePackage() {
    // Closes the stream's open file, if any, before resetting the stream and package state.
    if (gStream.current != kNoFile) FileClose(gStream.current);
    ResetStreamState();
    ResetPackageState();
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
    // Names come in a fixed order: the two state bits, then the flags table, then the flags2 bits,
    // then the systems.
    if (e.isPatch()) out.push_back("patch");
    if (e.isUninstaller()) out.push_back("uninstaller");
    for (auto& f : flags)
        if (e.flags & f.first) out.push_back(f.second);
    if (e.flags2 & entry::kRegisterRegFile) out.push_back("reg-file");
    if (e.flags2 & entry::kRegisterTypeLibrary) out.push_back("type-library");
    if (e.flags2 & 0x1000) out.push_back("read-only");
    if (e.flags2 & 0x800) out.push_back("hidden");
    // Systems are listed only when not every system bit is set. Bit i counts from 0x2000. With
    // only 0x2000 and 0x8000 of the mask set, the result is "systems:95,me", and a comma is added
    // only after the first name.
    if ((e.flags & entry::kSystemMaskBits) != entry::kSystemMaskBits) {
        static const char* const systems[] = {"95", "98", "me", "nt4", "2000", "xp", "vista"};
        std::string s = "systems:";
        for (int i = 0; i < 7; ++i)
            if (e.flags & (0x2000u << i)) s += std::string(s.back() == ':' ? "" : ",") + systems[i];
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> LanguageFlagNames(uint16_t flags) {
    static const std::pair<uint16_t, const char*> names[] = {
        {lang::kDiskSpaceFlag, "disk-space"},
        {lang::kFolderChangeable, "folder-changeable"},
        {lang::kWriteFolderRegistry, "folder-to-registry"},
        {lang::kWriteFolderIni, "folder-to-ini"},
        {lang::kAppendMode, "append-to-uninstaller"},
        {lang::kUninstallRegistration, "uninstall-registration"},
        {lang::kFinishView, "finish-view"},
        {lang::kFinishLaunch, "finish-launch"},
        {lang::kAllUsersRegistration, "all-users-registration"},
        {lang::kAppendDisplayName, "append-name-after-browse"},
    };
    std::vector<std::string> out;
    // known gathers every named bit, and any other set bit is given by its number. An unnamed bit
    // 15 gives "bit-15".
    uint16_t known = 0;
    for (const auto& n : names) {
        known |= n.first;
        if (flags & n.first) out.push_back(n.second);
    }
    for (int bit = 0; bit < 16; ++bit)
        if (flags & ~known & (1u << bit)) out.push_back("bit-" + std::to_string(bit));
    return out;
}

std::vector<std::string> BackgroundFlagNames(uint32_t f) {
    std::vector<std::string> out;
    if (f & config::kBackgroundMaximised) out.push_back("maximised");
    if (f & config::kBackgroundFramed) out.push_back("framed");
    if (f & kBackgroundGradient) out.push_back("gradient");
    // How the picture is drawn, in the order the painting decides it.
    if (f & kBitmapTile) {
        out.push_back("tile");
    } else if (f & kBitmapStretch) {
        out.push_back("stretch");
    } else {
        // Vertical placement comes first and horizontal second, each preferring the edge over the
        // centre. kBitmapRight with kBitmapCentreY gives "center-y" and "right"; no bits at all
        // give "top" and "left".
        out.push_back(f & kBitmapBottom ? "bottom" : f & kBitmapCentreY ? "center-y" : "top");
        out.push_back(f & kBitmapRight ? "right" : f & kBitmapCentreX ? "center-x" : "left");
    }
    return out;
}

std::string DestinationName(const EntryView& e) {
    // The beside-setup flag wins over destType.
    if (e.flags & entry::kStaysBesideSetup) return "beside-setup";
    static const char* const names[] = {"install-folder", "windows", "system-shared", "fonts",
                                        "install-folder", "desktop", "common-desktop", "temp",
                                        "custom", "documents", "app-data"};
    // destType 0 and 4 both name the install folder, and so does any value of 11 or more.
    return e.destType < 11 ? names[e.destType] : "install-folder";
}

std::string PageName(int page) {
    static const char* const names[] = {"welcome", "information", "licence", "folder",
                                        "ready", "progress", "finish"};
    // Pages 0 to 6 have names and page 10 is the language page. Any other page is shown as its
    // number, so 8 gives "8".
    if (page >= 0 && page < 7) return names[page];
    if (page == 10) return "language";
    return std::to_string(page);
}

std::string RootName(uint32_t index) {
    static const char* const roots[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM-or-HKCU"};
    // Indexes 0 to 4 have names, and any index of 5 or more is shown as "HKCU".
    return index < 5 ? roots[index] : "HKCU";
}

}  // namespace mksetup
