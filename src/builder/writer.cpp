// The package writer: record encoders for the configuration, language and
// file list records, placement of the packed items in the data area, data
// volumes and external data files, and the final container.
#include "builder/writer.h"

#include <stdio.h>
#include <string.h>

#include "builder/patch_encoder.h"
#include "builder/solid_blocks.h"
#include "common/checksum.h"

namespace builder {

static const uint32_t kNone = 0;

// Appends s with its NUL to rec and returns its offset, or 0 when absent.
static uint32_t PutOptText(Bytes& rec, const OptText& s) {
    if (!s) return kNone;
    uint32_t offset = (uint32_t)rec.size();
    PutCString(rec, *s);
    return offset;
}

Bytes EncodeControlEntry(const ControlEntry& c) {
    Bytes out;
    PutU16(out, c.kind);
    PutU16(out, c.id);
    PutU32(out, c.style);
    PutU32(out, c.exStyle);
    PutU32(out, c.options);
    PutU32(out, (uint32_t)c.left);
    PutU32(out, (uint32_t)c.top);
    PutU32(out, (uint32_t)c.right);
    PutU32(out, (uint32_t)c.bottom);
    return out;
}

static void PutControlEntries(Bytes& out, const std::vector<ControlEntry>& entries) {
    for (const ControlEntry& c : entries) PutBytes(out, EncodeControlEntry(c));
}

// Page layout: the 56-byte header, then the body entries, then the header
// entries. An empty list is stored with offset 0.
//   0x00 flags, 0x04 body colour, 0x08 body text, 0x0C field colour,
//   0x10 side width, 0x14 side colour, 0x18 side picture, 0x1C header height,
//   0x20 header colour, 0x24 header text, 0x28 header picture,
//   0x2C u16 body count, 0x2E u16 header count, 0x30 body offset, 0x34 header offset
Bytes EncodePageLayout(const PageLayout& l) {
    Bytes out;
    PutU32(out, l.flags);
    PutU32(out, l.bodyColor);
    PutU32(out, l.bodyTextColor);
    PutU32(out, l.fieldColor);
    PutU32(out, (uint32_t)l.sideWidth);
    PutU32(out, l.sideColor);
    PutU32(out, l.sidePicture);
    PutU32(out, (uint32_t)l.headerHeight);
    PutU32(out, l.headerColor);
    PutU32(out, l.headerTextColor);
    PutU32(out, l.headerPicture);
    PutU16(out, (uint16_t)l.body.size());
    PutU16(out, (uint16_t)l.header.size());
    uint32_t bodyOffset = l.body.empty() ? kNone : layout::kHeaderSize;
    uint32_t headOffset = l.header.empty()
        ? kNone
        : layout::kHeaderSize + (uint32_t)l.body.size() * layout::kControlEntrySize;
    PutU32(out, bodyOffset);
    PutU32(out, headOffset);
    PutControlEntries(out, l.body);
    PutControlEntries(out, l.header);
    return out;
}

// Configuration record: the fixed part (format.h, namespace config), then
// the button bar entries, the three strings and the page layouts, in that
// order. Reserved bytes and layout slot 13 stay 0.
Bytes EncodeConfigRecord(const ConfigSpec& c) {
    Bytes rec(config::kFixedSize, 0);
    SetU32(rec, config::kFlags, c.flags);
    SetU32(rec, config::kColor1, c.color1);
    SetU32(rec, config::kColor2, c.color2);
    SetU32(rec, config::kPageWidth, (uint32_t)c.pageWidth);
    SetU32(rec, config::kPageHeight, (uint32_t)c.pageHeight);
    SetU32(rec, config::kFlags2, c.flags2);
    memcpy(&rec[config::kFont], c.font.data(), config::kFontSize);
    SetU32(rec, config::kBarColor, c.barColor);
    SetU32(rec, config::kBarHeight, (uint32_t)c.barHeight);
    SetU32(rec, config::kBarEntryCount, (uint32_t)c.barControls.size());
    if (!c.barControls.empty()) {
        SetU32(rec, config::kBarEntries, (uint32_t)rec.size());
        PutControlEntries(rec, c.barControls);
    }
    SetU32(rec, config::kCondRoot, c.condRoot);
    SetU32(rec, config::kCondSubkey, PutOptText(rec, c.condSubkey));
    SetU32(rec, config::kRequiredFile, PutOptText(rec, c.requiredFile));
    SetU32(rec, config::kDownloadBase, PutOptText(rec, c.downloadBase));
    for (int page = 0; page < kPageCount - 1; ++page) {
        if (!c.layouts[page]) continue;
        SetU32(rec, config::kLayoutTable + 4 * page, (uint32_t)rec.size());
        PutBytes(rec, EncodePageLayout(*c.layouts[page]));
    }
    return rec;
}

// Language record: the fixed part (format.h, namespace lang), then the
// eight strings in field order and the string groups 0..12. A string group
// is a u16 count followed by that many NUL-terminated strings.
Bytes EncodeLanguageRecord(const LanguageSpec& l) {
    Bytes rec(lang::kFixedSize, 0);
    SetU16(rec, lang::kFlags, l.flags);
    SetU32(rec, lang::kPageOptions, l.pageOptions);
    SetU32(rec, lang::kFolderRoot, l.folderRoot);
    SetU32(rec, lang::kDisplayName, PutOptText(rec, l.displayName));
    SetU32(rec, lang::kLanguageName, PutOptText(rec, l.languageName));
    SetU32(rec, lang::kDefaultFolder, PutOptText(rec, l.defaultFolder));
    SetU32(rec, lang::kFolderSubkey, PutOptText(rec, l.folderSubkey));
    SetU32(rec, lang::kFolderValue, PutOptText(rec, l.folderValue));
    SetU32(rec, lang::kFolderIniFile, PutOptText(rec, l.folderIniFile));
    SetU32(rec, lang::kFolderIniSection, PutOptText(rec, l.folderIniSection));
    SetU32(rec, lang::kFolderIniKey, PutOptText(rec, l.folderIniKey));
    // Pages, the 0xFF end mark, and 0 in the unused bytes. The loader puts
    // the closing page where the end mark was.
    size_t i = 0;
    for (; i < l.pages.size() && i < lang::kPageSequenceSize; ++i)
        rec[lang::kPageSequence + i] = l.pages[i];
    if (i < lang::kPageSequenceSize) rec[lang::kPageSequence + i] = 0xFF;
    for (int g = 0; g < kStringGroupCount; ++g) {
        if (!l.groups[g]) continue;
        SetU32(rec, lang::kStringGroups + 4 * g, (uint32_t)rec.size());
        PutU16(rec, (uint16_t)l.groups[g]->size());
        for (const std::string& s : *l.groups[g]) PutCString(rec, s);
    }
    return rec;
}

// Picture list: u32 count, count u32 offsets from the record start, then
// the DIBs back to back.
Bytes EncodePictureList(const std::vector<Bytes>& dibs) {
    Bytes rec;
    PutU32(rec, (uint32_t)dibs.size());
    uint32_t offset = 4 + 4 * (uint32_t)dibs.size();
    for (const Bytes& d : dibs) {
        PutU32(rec, offset);
        offset += (uint32_t)d.size();
    }
    for (const Bytes& d : dibs) PutBytes(rec, d);
    return rec;
}

// Screen size list: u32 count, then count pairs (i32 width, i32 height).
Bytes EncodeScreenSizeList(const std::vector<BackgroundSpec>& backgrounds) {
    Bytes rec;
    PutU32(rec, (uint32_t)backgrounds.size());
    for (const BackgroundSpec& b : backgrounds) {
        PutU32(rec, (uint32_t)b.width);
        PutU32(rec, (uint32_t)b.height);
    }
    return rec;
}

bool EntryHasNoData(uint32_t flags) {
    return (flags & (entry::kFolderEntry | entry::kFromSetupFolder | entry::kStaysBesideSetup)) != 0;
}

// File entry: the 46 fixed bytes (format.h, namespace entry), the version
// block when flag 0x2 or 0x4 is set, the time block when flag 0x8 is set,
// then all ten strings, each with its NUL (an empty one is the NUL alone), so
// that a reader that counts terminators finds every string in its place.
Bytes EncodeFileEntry(const FileSpec& f, const WrittenEntry& placed) {
    Bytes e;
    PutU32(e, 0);  // size, set at the end
    PutU16(e, (uint16_t)(f.state | (f.patchBase ? entry::kStatePatch : 0)));
    PutU16(e, f.iconIndex);
    PutU32(e, f.flags);
    PutU32(e, f.flags2);
    PutU32(e, f.destType);
    PutU32(e, placed.checksum);
    PutU32(e, placed.size);
    PutU32(e, placed.dataOffset);
    PutU32(e, placed.packedSize);
    PutU32(e, 0);  // run-time reference
    PutU32(e, f.baseIndex);
    PutU16(e, f.baseSlot);
    if (f.flags & (entry::kCheckVersion | entry::kCheckLanguage)) {
        PutU32(e, f.version.versionMS);
        PutU32(e, f.version.versionLS);
        PutU32(e, f.version.unread1);
        PutU32(e, f.version.unread2);
        PutU32(e, f.version.languageId);
    }
    if (f.flags & entry::kSetTimes) {
        for (uint64_t t : {f.times.creation, f.times.lastAccess, f.times.lastWrite}) {
            PutU32(e, (uint32_t)t);
            PutU32(e, (uint32_t)(t >> 32));
        }
    }
    const std::string* strings[entry::kStringCount] = {
        &f.name,        &f.startMenuFolders, &f.startMenuName, &f.startMenuArgs,
        &f.startMenuIcon, &f.desktopName,    &f.desktopArgs,   &f.desktopIcon,
        &f.actionArgs,  &f.customFolder};
    for (const std::string* s : strings) PutCString(e, *s);
    SetU32(e, entry::kSize, (uint32_t)e.size());
    return e;
}

std::string ReplaceExtension(const std::string& path, const std::string& suffix) {
    size_t slash = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + suffix;
    return path + suffix;
}

static std::string VolumeSuffix(int k) {
    char buf[16];
    snprintf(buf, sizeof buf, kVolumeSuffixFormat, k);
    return buf;
}

static std::string ExternalName(uint32_t offset) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s%d.bin", "", (int)(int32_t)offset);
    return buf;
}

// --- Checks of the description ---

static bool ValidText(const std::string& s) { return s.find('\0') == std::string::npos; }
static bool ValidText(const OptText& s) { return !s || ValidText(*s); }

static int Fail(WriteResult* r, int code, const std::string& why) {
    r->message = why;
    return code;
}

static bool ValidLayout(const PageLayout& l) {
    return l.body.size() <= 0xFFFF && l.header.size() <= 0xFFFF;
}

static bool ValidPacking(uint8_t m) { return m == 0 || m == kMethodZlib || m == kMethodBzip2; }

static int CheckSpec(const PackageSpec& desc, WriteResult* r) {
    const ConfigSpec& c = desc.config;
    if (!ValidText(c.condSubkey) || !ValidText(c.requiredFile) || !ValidText(c.downloadBase))
        return Fail(r, kWriteBadSpec, "configuration string holds a NUL");
    for (const auto& l : c.layouts)
        if (l && !ValidLayout(*l))
            return Fail(r, kWriteBadSpec, "too many control entries");
    if (!ValidText(desc.title)) return Fail(r, kWriteBadSpec, "title holds a NUL");
    const GlobalPacking& gp = desc.packing;
    for (uint8_t m : {gp.config, gp.pictures, gp.title, gp.titleStyle, gp.screenSizes,
                      gp.backgrounds, gp.uninstaller})
        if (!ValidPacking(m)) return Fail(r, kWriteBadSpec, "unknown record packing");
    if (desc.languages.empty() || desc.languages.size() > (size_t)kMaxLanguages)
        return Fail(r, kWriteBadSpec, "a package holds 1 to 16 languages");
    for (const LanguageSpec& l : desc.languages) {
        if (l.pages.size() > lang::kPageSequenceSize - 1)
            return Fail(r, kWriteBadSpec, "page sequence longer than 14");
        for (uint8_t p : l.pages)
            if (p >= kPageCount) return Fail(r, kWriteBadSpec, "bad page number");
        for (const OptText* s : {&l.displayName, &l.languageName, &l.defaultFolder,
                                 &l.folderSubkey, &l.folderValue, &l.folderIniFile,
                                 &l.folderIniSection, &l.folderIniKey})
            if (!ValidText(*s))
                return Fail(r, kWriteBadSpec, "language string holds a NUL");
        for (const auto& g : l.groups) {
            if (!g) continue;
            if (g->size() > 0xFFFF)
                return Fail(r, kWriteBadSpec, "string group too large");
            for (const std::string& s : *g)
                if (!ValidText(s))
                    return Fail(r, kWriteBadSpec, "group string holds a NUL");
        }
        if (l.ini.size() > 0xFFFF || l.registry.size() > 0xFFFF || l.textEdits.size() > 0xFFFF)
            return Fail(r, kWriteBadSpec, "entry list too large");
        for (const IniEntry& e : l.ini)
            for (const std::string* s : {&e.file, &e.section, &e.key, &e.value})
                if (!ValidText(*s)) return Fail(r, kWriteBadSpec, "INI entry holds a NUL");
        for (const RegistryEntry& e : l.registry)
            for (const std::string* s : {&e.key, &e.valueName, &e.data})
                if (!ValidText(*s)) return Fail(r, kWriteBadSpec, "registry entry holds a NUL");
        for (const TextEditEntry& e : l.textEdits)
            if (!ValidText(e.file) || !ValidText(e.text))
                return Fail(r, kWriteBadSpec, "text edit holds a NUL");
        const LanguagePacking& p = l.packing;
        for (uint8_t m : {p.language, p.fileList, p.ini, p.registry, p.textEdits,
                          p.uninstallerBlock})
            if (!ValidPacking(m))
                return Fail(r, kWriteBadSpec, "unknown record packing");
        for (const FileSpec& f : l.files) {
            for (const std::string* s :
                 {&f.name, &f.startMenuFolders, &f.startMenuName, &f.startMenuArgs,
                  &f.startMenuIcon, &f.desktopName, &f.desktopArgs, &f.desktopIcon,
                  &f.actionArgs, &f.customFolder})
                if (!ValidText(*s))
                    return Fail(r, kWriteBadSpec, "entry string holds a NUL: " + f.name);
            bool plainPatch = f.patchBase && f.method == 0;
            if (!f.packed && !plainPatch && f.method != kMethodZlib && f.method != kMethodBzip2 &&
                f.method != kMethodLzma)
                return Fail(r, kWriteBadSpec, "unknown packing method: " + f.name);
        }
        std::string solid = CheckSolidBlocks(l);
        if (!solid.empty()) return Fail(r, kWriteBadSpec, solid);
    }
    return kWriteOk;
}

// The stub must leave the signature where the reader looks for it, and must
// not hold the signature itself (the first match wins).
static int CheckStub(const Bytes& stub, WriteResult* r) {
    if (stub.size() < kSignatureMinOffset)
        return Fail(r, kWriteBadStub, "stub smaller than 1020 bytes");
    if (stub.size() + sizeof kSignature > kSignatureWindowEnd)
        return Fail(r, kWriteBadStub, "stub too large for the signature window");
    Bytes probe(stub.begin() + kSignatureMinOffset, stub.end());
    PutBytes(probe, kSignature, sizeof kSignature);
    for (size_t i = 0; i + sizeof kSignature < probe.size(); ++i)
        if (memcmp(&probe[i], kSignature, sizeof kSignature) == 0)
            return Fail(r, kWriteBadStub, "stub holds the package signature");
    return kWriteOk;
}

// --- Placement of the packed items ---

struct PendingExternal {
    size_t language, index;
    Bytes packed;
};

// Packs every entry's data, appends the items to the data area and the
// external list, and computes each entry's placement.
static int PlaceData(const PackageSpec& desc, WriteResult* r) {
    std::vector<PendingExternal> externals;
    r->entries.assign(desc.languages.size(), {});
    r->solidRecords.assign(desc.languages.size(), {});
    for (size_t li = 0; li < desc.languages.size(); ++li) {
        const LanguageSpec& l = desc.languages[li];
        r->entries[li].resize(l.files.size());
        std::vector<PlacedBlock> placed;
        size_t blockEnd = 0;  // entries before it are placed with their block
        for (size_t fi = 0; fi < l.files.size(); ++fi) {
            const FileSpec& f = l.files[fi];
            WrittenEntry& w = r->entries[li][fi];
            if (placed.size() < l.solidBlocks.size() && l.solidBlocks[placed.size()].first == fi) {
                const SolidBlockSpec& b = l.solidBlocks[placed.size()];
                Bytes packed = PackSolidBlock(l, b);
                if (packed.size() <= 1) return Fail(r, kWritePackFailed, "cannot pack a solid block");
                if (r->dataArea.size() + packed.size() > 0xFFFFFFFFu)
                    return Fail(r, kWriteBadSpec, "data area larger than 4 GiB");
                PlacedBlock p{(uint32_t)r->dataArea.size(), (uint32_t)packed.size(), 0};
                for (size_t i = b.first; i < b.first + b.count; ++i) {
                    const Bytes& c = l.files[i].contents;
                    WrittenEntry& m = r->entries[li][i];
                    m.size = l.files[i].sizeOverride ? *l.files[i].sizeOverride : (uint32_t)c.size();
                    m.checksum = l.files[i].checksumOverride ? *l.files[i].checksumOverride
                                                             : ChecksumUpdate(0, c.data(), c.size());
                    m.dataOffset = p.dataOffset;
                    m.packedSize = p.packedSize;
                    p.decodedSize += (uint32_t)c.size();
                }
                PutBytes(r->dataArea, packed);
                placed.push_back(p);
                blockEnd = b.first + b.count;
            }
            if (fi < blockEnd) continue;
            // The uninstaller entry installs the uninstaller program followed
            // by its own data: its figures are those of that whole file.
            const Bytes* program =
                (f.state & entry::kStateUninstaller) ? &desc.uninstaller : nullptr;
            uint64_t size = f.contents.size();
            uint32_t sum = 0;
            if (program && !program->empty()) {
                size += program->size();
                sum = ChecksumUpdate(sum, program->data(), program->size());
            }
            sum = ChecksumUpdate(sum, f.contents.data(), f.contents.size());
            if (program && program->empty()) size = sum = 0;  // nothing is written
            if (size > 0xFFFFFFFFu) return Fail(r, kWriteBadSpec, "file larger than 4 GiB: " + f.name);
            w.size = f.sizeOverride ? *f.sizeOverride : (uint32_t)size;
            w.checksum = f.checksumOverride ? *f.checksumOverride : sum;
            w.dataOffset = (uint32_t)r->dataArea.size();
            if (!f.packed && EntryHasNoData(f.flags)) continue;
            Bytes packed;
            if (f.packed) {
                packed = *f.packed;
            } else if (f.patchBase) {
                packed = EncodePatch(*f.patchBase, f.contents, f.method);
            } else {
                packed = PackItem(f.contents, f.method);
                if (packed.size() <= 1)
                    return Fail(r, kWritePackFailed, "cannot pack " + f.name);
            }
            w.packedSize = (uint32_t)packed.size();
            if (r->dataArea.size() + packed.size() > 0xFFFFFFFFu)
                return Fail(r, kWriteBadSpec, "data area larger than 4 GiB");
            if (f.flags & entry::kExternalData) {
                externals.push_back({li, fi, std::move(packed)});
            } else {
                PutBytes(r->dataArea, packed);
            }
        }
        if (!placed.empty()) r->solidRecords[li] = EncodeSolidRecord(l, placed);
    }
    // External items are numbered after the end of the data area so that
    // their file names never collide.
    uint64_t next = r->dataArea.size();
    for (PendingExternal& x : externals) {
        if (next > 0x7FFFFFFF)
            return Fail(r, kWriteBadSpec, "external data offsets overflow");
        WrittenEntry& w = r->entries[x.language][x.index];
        w.dataOffset = (uint32_t)next;
        next += x.packed.size();
        r->externals.push_back({ExternalName(w.dataOffset), std::move(x.packed)});
    }
    return kWriteOk;
}

// Splits the data area: volume 0 keeps the first part in the setup file;
// volume k >= 1 is u32 size + data. Returns volume 0's data.
static Bytes SplitVolumes(const Bytes& data, uint32_t maxSize, std::vector<NamedBytes>* volumes) {
    if (maxSize == 0 || data.size() <= maxSize) return data;
    Bytes first(data.begin(), data.begin() + maxSize);
    int k = 1;
    for (size_t pos = maxSize; pos < data.size(); pos += maxSize, ++k) {
        size_t n = data.size() - pos < maxSize ? data.size() - pos : maxSize;
        NamedBytes v{VolumeSuffix(k), {}};
        PutU32(v.bytes, (uint32_t)n);
        PutBytes(v.bytes, data.data() + pos, n);
        volumes->push_back(std::move(v));
    }
    return first;
}

static void AppendScrambled(Bytes& out, uint16_t type, Bytes list, uint8_t key, uint8_t method) {
    Scramble(list, key);
    AppendRecord(out, type, list, method);
}

int WritePackage(const PackageSpec& desc, const Bytes& stub, WriteResult* result) {
    *result = WriteResult();
    int rc = CheckSpec(desc, result);
    if (rc == kWriteOk) rc = CheckStub(stub, result);
    if (rc == kWriteOk) rc = PlaceData(desc, result);
    if (rc != kWriteOk) return rc;

    // Global records, in the order the loader expects.
    const GlobalPacking& gp = desc.packing;
    Bytes records;
    AppendRecord(records, kConfigRecord, EncodeConfigRecord(desc.config), gp.config);
    if (desc.privileges || desc.scopeFlags) {
        // Before the languages: their default folders may name #Programs#.
        Bytes scopeRecord;
        PutU32(scopeRecord, desc.privileges);
        PutU32(scopeRecord, desc.scopeFlags);
        AppendRecord(records, kScopeRecord, scopeRecord);
    }
    if (!desc.pictures.empty())
        AppendRecord(records, kPictureListRecord, EncodePictureList(desc.pictures), gp.pictures);
    if (desc.title) {
        Bytes title;
        PutCString(title, *desc.title);
        AppendRecord(records, kTitleRecord, title, gp.title);
    }
    if (!desc.titleStyle.empty())
        AppendRecord(records, kTitleStyleRecord, desc.titleStyle, gp.titleStyle);
    if (!desc.backgrounds.empty()) {
        AppendRecord(records, kScreenSizeListRecord, EncodeScreenSizeList(desc.backgrounds),
                     gp.screenSizes);
        for (const BackgroundSpec& b : desc.backgrounds)
            AppendRecord(records, kBackgroundRecord, b.bitmap, gp.backgrounds);
    }
    if (!desc.uninstaller.empty())
        AppendRecord(records, kUninstallerRecord, desc.uninstaller, gp.uninstaller);

    // Per language: its record, then the records that belong to it.
    for (size_t li = 0; li < desc.languages.size(); ++li) {
        const LanguageSpec& l = desc.languages[li];
        const LanguagePacking& p = l.packing;
        AppendRecord(records, kLanguageRecord, EncodeLanguageRecord(l), p.language);
        Bytes list;
        PutU32(list, (uint32_t)l.files.size());
        for (size_t fi = 0; fi < l.files.size(); ++fi)
            PutBytes(list, EncodeFileEntry(l.files[fi], result->entries[li][fi]));
        AppendRecord(records, kFileListRecord, list, p.fileList);
        const Bytes& solid = l.solidRecord ? *l.solidRecord : result->solidRecords[li];
        if (!solid.empty()) AppendRecord(records, kSolidBlockRecord, solid);
        if (!l.ini.empty())
            AppendScrambled(records, kIniListRecord, EncodeIniList(l.ini), kIniListKey, p.ini);
        if (!l.registry.empty())
            AppendScrambled(records, kRegistryListRecord, EncodeRegistryList(l.registry),
                            kRegistryListKey, p.registry);
        if (!l.textEdits.empty())
            AppendScrambled(records, kTextEditListRecord, EncodeTextEditList(l.textEdits),
                            kTextEditListKey, p.textEdits);
        if (!l.uninstallerBlock.empty())
            AppendRecord(records, kUninstallerBlockRecord, l.uninstallerBlock,
                         p.uninstallerBlock);
    }
    if (desc.fixedPage) {
        Bytes fixed;
        PutU16(fixed, desc.fixedPage->page);
        PutU16(fixed, desc.fixedPage->language);
        AppendRecord(records, kFixedPageRecord, fixed);
    }
    if (desc.target) {
        Bytes target;
        PutU32(target, desc.target->flags);
        PutU16(target, (uint16_t)desc.languages.size());
        for (size_t i = 0; i < desc.languages.size(); ++i)
            PutU16(target, i < desc.target->languageIds.size() ? desc.target->languageIds[i] : 0);
        AppendRecord(records, kTargetRecord, target);
    }

    Bytes volume0 = SplitVolumes(result->dataArea, desc.maxVolumeSize, &result->volumes);
    result->setup = AssembleContainer(stub, records, volume0);
    return kWriteOk;
}

int WritePackageFiles(const WriteResult& result, const std::string& outputPath) {
    if (!WriteFileBytes(outputPath, result.setup)) return kWriteFileFailed;
    for (const NamedBytes& v : result.volumes)
        if (!WriteFileBytes(ReplaceExtension(outputPath, v.name), v.bytes)) return kWriteFileFailed;
    size_t slash = outputPath.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? "" : outputPath.substr(0, slash + 1);
    for (const NamedBytes& x : result.externals)
        if (!WriteFileBytes(folder + x.name, x.bytes)) return kWriteFileFailed;
    return kWriteOk;
}

}  // namespace builder
