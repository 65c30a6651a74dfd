// Reading and writing the resource section of a PE32 program.
//
// The program headers used here (all integers little-endian):
//   DOS header: "MZ" at 0, offset of the PE signature (u32) at 0x3C.
//   "PE\0\0", then the COFF header (20 bytes): machine u16 at +0 (0x14C,
//     i386), section count u16 at +2, optional header size u16 at +16.
//   Optional header (PE32, magic 0x10B at +0): size of initialized data u32
//     at +8, section alignment u32 at +32, file alignment u32 at +36, size of
//     image u32 at +56, size of headers u32 at +60, checksum u32 at +64,
//     directory count u32 at +92, directories (RVA u32, size u32) from +96:
//     2 resources, 4 certificates (a file offset), 5 base relocations.
//   Section table right after the optional header, 40 bytes a section: name
//     [8], virtual size u32 at +8, RVA u32 at +12, raw size u32 at +16, file
//     offset u32 at +20.
//
// The resource section: a tree of three levels of directories (type, name,
// language) whose leaves are data entries.
//   Directory (16 bytes + 8 per entry): characteristics u32, time u32,
//     version u16 u16, count of named entries u16 at +12, count of numbered
//     entries u16 at +14; then the entries, named ones first (sorted by
//     their string), numbered ones after (ascending).
//   Entry (8 bytes): u32 id: a number below 65536, or 0x80000000 | offset
//     of a string (u16 count of UTF-16 units, the units, no terminator);
//     u32 target: 0x80000000 | offset of the next level's directory, or, at
//     the language level, the offset of a data entry.
//   Data entry (16 bytes): RVA of the data u32, size u32, code page u32,
//     reserved u32.
// Offsets are from the start of the section; data is found by its RVA.
//
// What is written: every directory (root, then each type's, then each
// name's), the data entries, the strings, then each resource's data aligned
// to 8 bytes. The section keeps its RVA; what follows it (in a program from
// our build, only the relocations, which nothing addresses but their
// directory) moves to follow the new section.
#include "pe_resources.h"

#include <algorithm>
#include <set>

#include "common/bytes.h"

namespace mksetup {

using builder::Bytes;

namespace {

const uint32_t kHighBit = 0x80000000u;

struct Section {
    uint32_t headerAt = 0;
    uint32_t virtualSize = 0, rva = 0, rawSize = 0, rawAt = 0;
    uint32_t Extent() const { return virtualSize ? virtualSize : rawSize; }
};

struct PeLayout {
    uint32_t optionalAt = 0;
    uint32_t sectionAlign = 0, fileAlign = 0, headersSize = 0;
    uint32_t directories = 0;  // directories present (at most 16 are used)
    uint32_t tableEnd = 0;     // end of the section table
    std::vector<Section> sections;
    size_t resources = 0;  // index of the resource section
};

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

uint64_t AlignUp(uint64_t v, uint32_t to) { return (v + to - 1) / to * to; }

uint32_t DirectoryRva(const Bytes& image, const PeLayout& pe, uint32_t index) {
    return index < pe.directories ? LoadU32(&image[pe.optionalAt + 96 + index * 8]) : 0;
}

// Reads the headers and finds the resource section; false with *why set.
bool ReadLayout(const Bytes& image, PeLayout* pe, std::string* why) {
    auto fail = [&](const std::string& m) { return *why = m, false; };
    size_t size = image.size();
    if (size < 0x40 || image[0] != 'M' || image[1] != 'Z')
        return fail("not a Windows program (no MZ header)");
    uint64_t at = LoadU32(&image[0x3C]);
    if (at + 24 > size || memcmp(&image[at], "PE\0\0", 4) != 0)
        return fail("not a Windows program (no PE header)");
    if (LoadU16(&image[at + 4]) != 0x14C) return fail("not a 32-bit x86 program");
    uint32_t count = LoadU16(&image[at + 6]), optionalSize = LoadU16(&image[at + 20]);
    pe->optionalAt = (uint32_t)(at + 24);
    if (optionalSize < 96 || pe->optionalAt + (uint64_t)optionalSize > size ||
        LoadU16(&image[pe->optionalAt]) != 0x10B)
        return fail("not a PE32 program (optional header)");
    const uint8_t* opt = &image[pe->optionalAt];
    pe->sectionAlign = LoadU32(opt + 32);
    pe->fileAlign = LoadU32(opt + 36);
    pe->headersSize = LoadU32(opt + 60);
    if (!PowerOfTwo(pe->fileAlign) || pe->fileAlign < 16 || pe->fileAlign > 0x10000 ||
        !PowerOfTwo(pe->sectionAlign) || pe->sectionAlign < pe->fileAlign)
        return fail("the program's section or file alignment is not valid");
    pe->directories = std::min<uint32_t>(LoadU32(opt + 92), 16);
    if (96 + pe->directories * 8 > optionalSize)
        return fail("the program's data directories are cut short");
    uint64_t table = (uint64_t)pe->optionalAt + optionalSize;
    if (count == 0 || count > 96 || table + count * 40ull > size)
        return fail("the program's section table is not valid");
    pe->tableEnd = (uint32_t)(table + count * 40);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* s = &image[table + i * 40];
        Section sec;
        sec.headerAt = (uint32_t)(table + i * 40);
        sec.virtualSize = LoadU32(s + 8);
        sec.rva = LoadU32(s + 12);
        sec.rawSize = LoadU32(s + 16);
        sec.rawAt = LoadU32(s + 20);
        if (sec.rawSize && (uint64_t)sec.rawAt + sec.rawSize > size)
            return fail("section " + std::to_string(i + 1) + " runs past the end of the file");
        if (i && sec.rva <= pe->sections.back().rva)
            return fail("the program's sections are not in address order");
        pe->sections.push_back(sec);
    }
    uint32_t rva = DirectoryRva(image, *pe, 2);
    if (pe->directories < 3 || rva == 0) return fail("the program has no resource section");
    for (size_t i = 0; i < pe->sections.size(); ++i)
        if (pe->sections[i].rva == rva && pe->sections[i].rawSize) {
            pe->resources = i;
            return true;
        }
    return fail("the program's resource directory does not start a section");
}

// --- Reading the tree ---

struct TreeReader {
    const uint8_t* data;
    uint32_t size;  // bytes of the section in the file
    uint32_t rva;
    std::set<uint32_t> seen;  // directories and data entries already read
    uint64_t dataTotal = 0;
    std::vector<Resource>* out;
    std::string why;

    bool Fail(const std::string& m) { return why = "malformed resource section: " + m, false; }

    bool Id(uint32_t field, ResourceId* id) {
        if (!(field & kHighBit)) {
            if (field > 0xFFFF) return Fail("an entry's number is above 65535");
            *id = ResourceId::Number((uint16_t)field);
            return true;
        }
        uint32_t at = field & ~kHighBit;
        if (at > size || size - at < 2) return Fail("a name lies outside the section");
        uint32_t units = LoadU16(data + at);
        if ((size - at - 2) / 2 < units) return Fail("a name runs past the end of the section");
        id->isText = true;
        for (uint32_t k = 0; k < units; ++k)
            id->text.push_back((char16_t)LoadU16(data + at + 2 + 2 * k));
        return true;
    }

    bool Leaf(uint32_t at, const ResourceId& type, const ResourceId& name, const ResourceId& lang) {
        if (lang.isText) return Fail("a language is given by name");
        if (at > size || size - at < 16) return Fail("a data entry lies outside the section");
        if (!seen.insert(at).second) return Fail("a data entry is reached twice");
        uint32_t dataRva = LoadU32(data + at), length = LoadU32(data + at + 4);
        uint32_t offset = dataRva - rva;
        if (dataRva < rva || offset > size || size - offset < length)
            return Fail("a resource's data lies outside the section");
        // Data may not overlap: all of it fits in the section once.
        dataTotal += length;
        if (dataTotal > size) return Fail("the resources' data overlaps");
        Resource r;
        r.type = type;
        r.name = name;
        r.language = lang.number;
        r.codePage = LoadU32(data + at + 8);
        r.data.assign(data + offset, data + offset + length);
        out->push_back(std::move(r));
        return true;
    }

    // level 0: types, 1: names, 2: languages. The depth is fixed, and each
    // directory is read once, so a loop in the tree ends in an error.
    bool Directory(uint32_t at, int level, const ResourceId& type, const ResourceId& name) {
        if (at > size || size - at < 16) return Fail("a directory lies outside the section");
        if (!seen.insert(at).second) return Fail("a directory is reached twice");
        uint32_t count = (uint32_t)LoadU16(data + at + 12) + LoadU16(data + at + 14);
        if ((size - at - 16) / 8 < count)
            return Fail("a directory's entries run past the end of the section");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + at + 16 + i * 8;
            ResourceId id;
            if (!Id(LoadU32(e), &id)) return false;
            uint32_t target = LoadU32(e + 4);
            bool subdirectory = (target & kHighBit) != 0;
            if (level == 2) {
                if (subdirectory) return Fail("the tree is deeper than type, name and language");
                if (!Leaf(target, type, name, id)) return false;
            } else {
                if (!subdirectory)
                    return Fail("a type or name leads to data instead of a directory");
                if (!Directory(target & ~kHighBit, level + 1, level == 0 ? id : type, id))
                    return false;
            }
        }
        return true;
    }
};

// --- Writing the tree ---

struct NameNode {
    ResourceId id;
    std::vector<const Resource*> languages;
};
struct TypeNode {
    ResourceId id;
    std::vector<NameNode> names;
};

void PutId(Bytes& s, uint32_t entryAt, const ResourceId& id, Bytes& strings, uint32_t stringsAt) {
    if (!id.isText) {
        StoreU32(&s[entryAt], id.number);
        return;
    }
    StoreU32(&s[entryAt], kHighBit | (uint32_t)(stringsAt + strings.size()));
    builder::PutU16(strings, (uint16_t)id.text.size());
    for (char16_t c : id.text) builder::PutU16(strings, (uint16_t)c);
}

void PutDirectoryHeader(Bytes& s, uint32_t at, const std::vector<ResourceId>& ids) {
    uint16_t named = (uint16_t)std::count_if(ids.begin(), ids.end(),
                                             [](const ResourceId& i) { return i.isText; });
    StoreU16(&s[at + 12], named);
    StoreU16(&s[at + 14], (uint16_t)(ids.size() - named));
}

// The section bytes for resources at the section's rva; false on duplicates
// or sizes a section cannot hold.
bool BuildSection(const std::vector<Resource>& resources, uint32_t rva, Bytes* out,
                  std::string* why) {
    std::vector<const Resource*> sorted;
    for (const Resource& r : resources) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
        if (!(a->type == b->type)) return a->type < b->type;
        if (!(a->name == b->name)) return a->name < b->name;
        return a->language < b->language;
    });
    std::vector<TypeNode> types;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Resource* r = sorted[i];
        if (i && r->type == sorted[i - 1]->type && r->name == sorted[i - 1]->name &&
            r->language == sorted[i - 1]->language)
            return *why = "two resources of one type, name and language", false;
        if (r->type.text.size() > 0xFFFF || r->name.text.size() > 0xFFFF ||
            r->data.size() > 0x10000000)
            return *why = "a resource too large for a resource section", false;
        if (types.empty() || !(types.back().id == r->type)) types.push_back({r->type, {}});
        std::vector<NameNode>& names = types.back().names;
        if (names.empty() || !(names.back().id == r->name)) names.push_back({r->name, {}});
        names.back().languages.push_back(r);
    }

    // Offsets of every directory, the data entries and the strings.
    uint64_t end = 16 + 8 * (uint64_t)types.size();
    for (const TypeNode& t : types) end += 16 + 8 * (uint64_t)t.names.size();
    std::vector<uint32_t> typeDirs, nameDirs;
    uint32_t at = 16 + 8 * (uint32_t)types.size();
    for (const TypeNode& t : types) typeDirs.push_back(at), at += 16 + 8 * (uint32_t)t.names.size();
    for (const TypeNode& t : types)
        for (const NameNode& n : t.names)
            nameDirs.push_back(at), at += 16 + 8 * (uint32_t)n.languages.size();
    uint32_t entriesAt = at;
    uint32_t stringsAt = entriesAt + 16 * (uint32_t)sorted.size();
    Bytes s(stringsAt, 0), strings;

    std::vector<ResourceId> ids;
    for (const TypeNode& t : types) ids.push_back(t.id);
    PutDirectoryHeader(s, 0, ids);
    size_t nameIndex = 0, leafIndex = 0;
    std::vector<std::pair<uint32_t, const Resource*>> leaves;  // data entry offset, resource
    for (size_t ti = 0; ti < types.size(); ++ti) {
        const TypeNode& t = types[ti];
        PutId(s, 16 + 8 * (uint32_t)ti, t.id, strings, stringsAt);
        StoreU32(&s[16 + 8 * ti + 4], kHighBit | typeDirs[ti]);
        ids.clear();
        for (const NameNode& n : t.names) ids.push_back(n.id);
        PutDirectoryHeader(s, typeDirs[ti], ids);
        for (size_t ni = 0; ni < t.names.size(); ++ni, ++nameIndex) {
            const NameNode& n = t.names[ni];
            uint32_t entry = typeDirs[ti] + 16 + 8 * (uint32_t)ni, dir = nameDirs[nameIndex];
            PutId(s, entry, n.id, strings, stringsAt);
            StoreU32(&s[entry + 4], kHighBit | dir);
            StoreU16(&s[dir + 14], (uint16_t)n.languages.size());
            for (size_t li = 0; li < n.languages.size(); ++li, ++leafIndex) {
                uint32_t leaf = entriesAt + 16 * (uint32_t)leafIndex;
                StoreU32(&s[dir + 16 + 8 * li], n.languages[li]->language);
                StoreU32(&s[dir + 16 + 8 * li + 4], leaf);
                leaves.push_back({leaf, n.languages[li]});
            }
        }
    }
    s.insert(s.end(), strings.begin(), strings.end());
    for (const auto& leaf : leaves) {
        s.resize(AlignUp(s.size(), 8), 0);
        if (s.size() + leaf.second->data.size() > 0x40000000)
            return *why = "the resources are too large", false;
        StoreU32(&s[leaf.first], rva + (uint32_t)s.size());
        StoreU32(&s[leaf.first + 4], (uint32_t)leaf.second->data.size());
        StoreU32(&s[leaf.first + 8], leaf.second->codePage);
        s.insert(s.end(), leaf.second->data.begin(), leaf.second->data.end());
    }
    *out = std::move(s);
    return true;
}

}  // namespace

uint32_t PeChecksum(const Bytes& file, size_t checksumAt) {
    uint64_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2) {
        if (i == checksumAt || i == checksumAt + 2) continue;
        uint32_t word = file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint32_t)(sum + file.size());
}

bool ReadResources(const Bytes& image, std::vector<Resource>* out, std::string* why) {
    PeLayout pe;
    if (!ReadLayout(image, &pe, why)) return false;
    const Section& sec = pe.sections[pe.resources];
    TreeReader reader{&image[sec.rawAt], sec.rawSize, sec.rva, {}, 0, out, ""};
    out->clear();
    if (!reader.Directory(0, 0, ResourceId(), ResourceId())) {
        *why = reader.why;
        out->clear();
        return false;
    }
    return true;
}

bool WriteResources(Bytes* image, const std::vector<Resource>& resources, std::string* why) {
    const Bytes& in = *image;
    PeLayout pe;
    if (!ReadLayout(in, &pe, why)) return false;
    auto fail = [&](const std::string& m) { return *why = m, false; };
    const Section& rsrc = pe.sections[pe.resources];
    uint32_t relocRva = DirectoryRva(in, pe, 5);

    // What may move: only the relocations follow the resources, and no other
    // directory points at or behind them.
    if (rsrc.rawAt < pe.tableEnd)
        return fail("the resource section overlaps the program's headers");
    uint64_t imageEnd = pe.headersSize;
    for (size_t i = 0; i < pe.sections.size(); ++i) {
        const Section& s = pe.sections[i];
        if (s.rawSize) imageEnd = std::max<uint64_t>(imageEnd, (uint64_t)s.rawAt + s.rawSize);
        if (i < pe.resources && s.rawSize && (uint64_t)s.rawAt + s.rawSize > rsrc.rawAt)
            return fail("a section before the resource section lies behind it in the file");
        if (i > pe.resources &&
            (s.rva != relocRva || (s.rawSize && s.rawAt < rsrc.rawAt + (uint64_t)rsrc.rawSize)))
            return fail("section " + std::to_string(i + 1) +
                        " follows the resource section and is not the "
                        "relocations; it cannot be moved");
    }
    for (uint32_t d = 0; d < pe.directories; ++d)
        if (d != 2 && d != 4 && d != 5 && DirectoryRva(in, pe, d) >= rsrc.rva)
            return fail("data directory " + std::to_string(d) +
                        " points into the resource section or behind it");
    if (in.size() > imageEnd)
        return fail("the program carries " + std::to_string(in.size() - imageEnd) +
                    " bytes after its image (a signature or appended data); give it without them");

    Bytes section;
    if (!BuildSection(resources, rsrc.rva, &section, why)) return false;

    // The new file: everything before the resources, the new section, then
    // each following section at its new place.
    Bytes out(in.begin(), in.begin() + rsrc.rawAt);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(AlignUp(out.size(), pe.fileAlign), 0);
    uint32_t newRawSize = (uint32_t)(out.size() - rsrc.rawAt);
    StoreU32(&out[rsrc.headerAt + 8], (uint32_t)section.size());
    StoreU32(&out[rsrc.headerAt + 16], newRawSize);
    uint64_t nextRva = AlignUp((uint64_t)rsrc.rva + section.size(), pe.sectionAlign);
    uint64_t imageSize = nextRva;
    for (size_t i = pe.resources + 1; i < pe.sections.size(); ++i) {
        const Section& s = pe.sections[i];
        StoreU32(&out[s.headerAt + 12], (uint32_t)nextRva);
        StoreU32(&out[s.headerAt + 20], s.rawSize ? (uint32_t)out.size() : 0);
        if (s.rva == relocRva) StoreU32(&out[pe.optionalAt + 96 + 5 * 8], (uint32_t)nextRva);
        out.insert(out.end(), in.begin() + s.rawAt, in.begin() + s.rawAt + s.rawSize);
        out.resize(AlignUp(out.size(), pe.fileAlign), 0);
        nextRva = imageSize = AlignUp(nextRva + s.Extent(), pe.sectionAlign);
    }
    if (imageSize > 0x7FFFFFFF || out.size() > 0x7FFFFFFF)
        return fail("the rewritten program is too large");

    uint8_t* opt = &out[pe.optionalAt];
    StoreU32(opt + 8, LoadU32(opt + 8) + newRawSize - rsrc.rawSize);  // initialized data
    StoreU32(opt + 56, (uint32_t)imageSize);
    StoreU32(opt + 96 + 2 * 8 + 4, (uint32_t)section.size());
    StoreU32(opt + 64, PeChecksum(out, pe.optionalAt + 64));
    *image = std::move(out);
    return true;
}

}  // namespace mksetup
