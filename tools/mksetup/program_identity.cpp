// The identity resources of setup.exe and the uninstaller: the icon group
// and its images from the product's .ico, the version resource and the
// manifest, put into the program's resource section.
#include "program_identity.h"

#include <algorithm>
#include <set>

#include "common/bytes.h"
#include "pe_resources.h"

namespace mksetup {

using builder::Bytes;

namespace {

const uint16_t kEnglishUs = 0x409;
const uint16_t kUnicodeCodePage = 1200;  // 0x04B0: the string table's code page

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    const unsigned char* s = (const unsigned char*)utf8.data();
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i];
        int len = cp < 0x80             ? 1
                  : (cp & 0xE0) == 0xC0 ? 2
                  : (cp & 0xF0) == 0xE0 ? 3
                  : (cp & 0xF8) == 0xF0 ? 4
                                        : 0;
        if (len == 0 || i + len > n) {  // the project loader gives valid UTF-8; keep going anyway
            out.push_back(u'?');
            ++i;
            continue;
        }
        if (len > 1) cp &= 0x3F >> (len - 1);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
    }
    return out;
}

void PutText(Bytes& b, const std::u16string& s) {
    for (char16_t c : s) builder::PutU16(b, (uint16_t)c);
    builder::PutU16(b, 0);
}

void PadTo4(Bytes& b) { b.resize((b.size() + 3) & ~(size_t)3, 0); }

// One node of a version resource (each starts on a 4-byte boundary):
//   u16 length of the node with its children, u16 length of the value (in
//   UTF-16 units for text, in bytes for binary), u16 type (1 text, 0
//   binary), the key (UTF-16, NUL-terminated), padding to 4, the value,
//   padding to 4, the children.
Bytes VersionNode(const std::string& key, bool text, const Bytes& value, uint16_t valueLength,
                  const std::vector<Bytes>& children = {}) {
    Bytes b(6, 0);
    PutText(b, Utf16(key));
    PadTo4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& c : children) {
        PadTo4(b);
        b.insert(b.end(), c.begin(), c.end());
    }
    StoreU16(&b[0], (uint16_t)b.size());
    StoreU16(&b[2], valueLength);
    StoreU16(&b[4], text ? 1 : 0);
    return b;
}

Bytes StringNode(const std::string& key, const std::string& value) {
    Bytes v;
    std::u16string u = Utf16(value);
    PutText(v, u);
    return VersionNode(key, true, v, (uint16_t)(u.size() + 1));
}

std::string FourPartVersion(const Identity& id) {
    return std::to_string(id.versionParts[0]) + "." + std::to_string(id.versionParts[1]) + "." +
           std::to_string(id.versionParts[2]) + "." + std::to_string(id.versionParts[3]);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void RemoveResources(std::vector<Resource>* list, uint16_t type, const ResourceId* name = nullptr) {
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const Resource& r) {
                                   return r.type == ResourceId::Number(type) &&
                                          (!name || r.name == *name);
                               }),
                list->end());
}

// The icon ids a group resource names: 6-byte header (reserved, type,
// count), then 14 bytes an image with the id (u16) at +12.
std::set<uint16_t> GroupIconIds(const Bytes& group) {
    std::set<uint16_t> ids;
    size_t count = group.size() >= 6 ? LoadU16(&group[4]) : 0;
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i)
        ids.insert(LoadU16(&group[6 + 14 * i + 12]));
    return ids;
}

// Replaces the program's icon group kProgramIconGroup (and the images only
// it used) with the images of the .ico.
void PutIcon(std::vector<Resource>* list, const std::vector<IconImage>& images) {
    const ResourceId groupName = ResourceId::Number(kProgramIconGroup);
    std::set<uint16_t> oldIds, keptIds;
    for (const Resource& r : *list) {
        if (r.type.isText || r.type.number != kResourceGroupIcon) continue;
        std::set<uint16_t> ids = GroupIconIds(r.data);
        (r.name == groupName ? oldIds : keptIds).insert(ids.begin(), ids.end());
    }
    RemoveResources(list, kResourceGroupIcon, &groupName);
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const Resource& r) {
                                   return r.type == ResourceId::Number(kResourceIcon) &&
                                          !r.name.isText && oldIds.count(r.name.number) &&
                                          !keptIds.count(r.name.number);
                               }),
                list->end());
    std::set<uint16_t> used;
    for (const Resource& r : *list)
        if (r.type == ResourceId::Number(kResourceIcon) && !r.name.isText)
            used.insert(r.name.number);

    Resource group;
    group.type = ResourceId::Number(kResourceGroupIcon);
    group.name = groupName;
    group.language = kEnglishUs;
    builder::PutU16(group.data, 0);
    builder::PutU16(group.data, 1);
    builder::PutU16(group.data, (uint16_t)images.size());
    uint16_t next = 1;
    for (const IconImage& image : images) {
        while (used.count(next)) ++next;
        used.insert(next);
        Resource icon;
        icon.type = ResourceId::Number(kResourceIcon);
        icon.name = ResourceId::Number(next);
        icon.language = kEnglishUs;
        icon.data = image.data;
        list->push_back(std::move(icon));
        // The group entry: the .ico directory entry with the id in place of
        // the file offset.
        for (uint8_t b : {image.width, image.height, image.colors, (uint8_t)0})
            builder::PutU8(group.data, b);
        builder::PutU16(group.data, image.planes);
        builder::PutU16(group.data, image.bitCount);
        builder::PutU32(group.data, (uint32_t)image.data.size());
        builder::PutU16(group.data, next);
    }
    list->push_back(std::move(group));
}

void PutSingle(std::vector<Resource>* list, uint16_t type, uint16_t name, Bytes data) {
    RemoveResources(list, type);
    Resource r;
    r.type = ResourceId::Number(type);
    r.name = ResourceId::Number(name);
    r.language = kEnglishUs;
    r.data = std::move(data);
    list->push_back(std::move(r));
}

}  // namespace

// An .ico file: u16 reserved (0), u16 type (1 = icon), u16 count; then 16
// bytes an image: u8 width, u8 height (0 = 256), u8 colours, u8 reserved,
// u16 planes, u16 bits per pixel, u32 size, u32 file offset. Each image is
// a DIB (BITMAPINFOHEADER, 40 bytes, then pixels and mask) or a PNG file.
bool ReadIco(const Bytes& file, std::vector<IconImage>* images, std::string* why) {
    images->clear();
    auto fail = [&](const std::string& m) { return *why = m, false; };
    if (file.size() < 6 || LoadU16(&file[0]) != 0 || LoadU16(&file[2]) != 1)
        return fail("not an .ico file");
    size_t count = LoadU16(&file[4]);
    if (count == 0) return fail("the .ico file holds no image");
    if (file.size() < 6 + 16 * count) return fail("the .ico file's directory is cut short");
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &file[6 + 16 * i];
        uint32_t size = LoadU32(e + 8), at = LoadU32(e + 12);
        std::string which = "image " + std::to_string(i + 1) + " of the .ico file";
        if (size < 40 || at > file.size() || file.size() - at < size)
            return fail(which + " lies outside the file");
        IconImage image;
        image.width = e[0];
        image.height = e[1];
        image.colors = e[2];
        image.planes = LoadU16(e + 4);
        image.bitCount = LoadU16(e + 6);
        image.data.assign(file.begin() + at, file.begin() + at + size);
        bool png = memcmp(image.data.data(), kPng, 8) == 0;
        if (!png && LoadU32(image.data.data()) != 40)
            return fail(which + " is neither a bitmap nor a PNG picture");
        // Some tools leave planes and depth 0; the system picks an image by them.
        if (image.planes == 0) image.planes = 1;
        if (image.bitCount == 0) image.bitCount = png ? 32 : LoadU16(image.data.data() + 14);
        images->push_back(std::move(image));
    }
    return true;
}

// The manifest of both programs: {name}, {level} and {dpi} are filled in.
// With the defaults it is the text the programs are built with
// (src/startup/setup.manifest, src/uninstaller/uninst.manifest).
const char kManifest[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity version="1.0.0.0" processorArchitecture="X86" name="{name}" type="win32"/>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="{level}" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
{dpi}  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="X86" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
</assembly>
)";

const char kDpiAware[] = R"(  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
)";

std::string MakeManifest(const std::string& assemblyName, Privileges privileges, bool dpiAware) {
    const char* level = privileges == Privileges::kUser      ? "asInvoker"
                        : privileges == Privileges::kHighest ? "highestAvailable"
                                                             : "requireAdministrator";
    std::string m = kManifest;
    auto fill = [&](const std::string& field, const std::string& value) {
        m.replace(m.find(field), field.size(), value);
    };
    fill("{name}", assemblyName);
    fill("{level}", level);
    fill("{dpi}", dpiAware ? kDpiAware : "");
    return m;
}

// VS_VERSIONINFO: the root node "VS_VERSION_INFO" holds the fixed file info
// (13 u32: signature 0xFEEF04BD, structure version 1.0, file version high
// and low, product version high and low, flags mask, flags, OS (NT, 32-bit),
// file type (1, an application), subtype, date high and low) and two
// children: StringFileInfo with the table 040904B0 (US English, UTF-16),
// and VarFileInfo with Translation (language, code page).
Bytes MakeVersionInfo(const Identity& id, const std::string& description,
                      const std::string& originalName) {
    const uint16_t* v = id.versionParts;
    uint32_t high = (uint32_t)v[0] << 16 | v[1], low = (uint32_t)v[2] << 16 | v[3];
    Bytes fixed;
    for (uint32_t x :
         {0xFEEF04BDu, 0x10000u, high, low, high, low, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
        builder::PutU32(fixed, x);

    std::vector<Bytes> strings;
    auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) strings.push_back(StringNode(key, value));
    };
    add("CompanyName", id.publisher);
    add("FileDescription", description);
    add("FileVersion", id.version.empty() ? "" : FourPartVersion(id));
    add("LegalCopyright", id.copyright);
    add("OriginalFilename", originalName);
    add("ProductName", id.name);
    add("ProductVersion", id.version);
    Bytes table = VersionNode("040904B0", true, {}, 0, strings);
    Bytes stringInfo = VersionNode("StringFileInfo", true, {}, 0, {table});

    Bytes translation;
    builder::PutU16(translation, kEnglishUs);
    builder::PutU16(translation, kUnicodeCodePage);
    Bytes var = VersionNode("Translation", false, translation, 4);
    Bytes varInfo = VersionNode("VarFileInfo", true, {}, 0, {var});
    return VersionNode("VS_VERSION_INFO", false, fixed, (uint16_t)fixed.size(),
                       {stringInfo, varInfo});
}

bool WantsIdentity(const Project& project, bool dpiAware) {
    const Identity& id = project.identity;
    return !id.version.empty() || !id.publisher.empty() || !id.copyright.empty() ||
           !id.icon.empty() || project.privileges != Privileges::kAdmin || dpiAware;
}

void ApplyIdentity(const Project& project, ProgramRole role, const std::string& programPath,
                   Bytes* program, bool dpiAware) {
    const Identity& id = project.identity;
    std::vector<IconImage> images;
    if (!id.icon.empty()) {
        Bytes ico;
        std::string why;
        if (!builder::ReadFileBytes(id.icon, &ico))
            throw ProjectError({{id.iconPos, "cannot read the icon '" + id.icon + "'"}});
        if (!ReadIco(ico, &images, &why))
            throw ProjectError({{id.iconPos, "'" + id.icon + "': " + why}});
    }
    std::vector<Resource> resources;
    std::string why;
    std::string what = role == ProgramRole::kSetup ? "the stub" : "the uninstaller";
    if (!ReadResources(*program, &resources, &why))
        throw ProjectError(
            {{{programPath, 0, 0}, what + " cannot carry the product's identity: " + why}});

    bool setup = role == ProgramRole::kSetup;
    if (!images.empty()) PutIcon(&resources, images);
    std::string description = id.name + (setup ? " Setup" : " Uninstaller");
    std::string original = setup ? "setup.exe" : BaseName(project.uninstallerName);
    PutSingle(&resources, kResourceVersion, 1, MakeVersionInfo(id, description, original));
    std::string manifest =
        MakeManifest(setup ? "setupkit.setup" : "setupkit.uninst", project.privileges, dpiAware);
    PutSingle(&resources, kResourceManifest, 1, Bytes(manifest.begin(), manifest.end()));

    if (!WriteResources(program, resources, &why))
        throw ProjectError(
            {{{programPath, 0, 0}, what + " cannot carry the product's identity: " + why}});
}

}  // namespace mksetup
