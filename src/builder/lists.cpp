// Encoders of the per-language system-entry lists (INI, registry, text
// edits) and their scrambling, and of the uninstaller's own record streams
// (the texts carried by the uninstaller entry and the uninstaller block).
#include "builder/writer.h"

namespace builder {

// INI list: u16 count, then per entry: u8 flags, file, section, key, value
// (NUL-terminated strings).
Bytes EncodeIniList(const std::vector<IniEntry>& entries) {
    Bytes out;
    PutU16(out, (uint16_t)entries.size());
    for (const IniEntry& e : entries) {
        PutU8(out, e.flags);
        PutCString(out, e.file);
        PutCString(out, e.section);
        PutCString(out, e.key);
        PutCString(out, e.value);
    }
    return out;
}

// Registry list: u16 count, then per entry: u32 root index, u8 flags, key
// path, value name, data.
Bytes EncodeRegistryList(const std::vector<RegistryEntry>& entries) {
    Bytes out;
    PutU16(out, (uint16_t)entries.size());
    for (const RegistryEntry& e : entries) {
        PutU32(out, e.root);
        PutU8(out, e.flags);
        PutCString(out, e.key);
        PutCString(out, e.valueName);
        PutCString(out, e.data);
    }
    return out;
}

// Text edit list: u16 count, then per entry: u32 offset, u32 pattern length
// N, u32 reserved, u8 flags, file, text, N pattern bytes (no terminator).
Bytes EncodeTextEditList(const std::vector<TextEditEntry>& entries) {
    Bytes out;
    PutU16(out, (uint16_t)entries.size());
    for (const TextEditEntry& e : entries) {
        PutU32(out, e.offset);
        PutU32(out, (uint32_t)e.pattern.size());
        PutU32(out, e.reserved);
        PutU8(out, e.flags);
        PutCString(out, e.file);
        PutCString(out, e.text);
        PutBytes(out, e.pattern);
    }
    return out;
}

void Scramble(Bytes& data, uint8_t key) {
    for (size_t i = 0; i < data.size(); ++i) data[i] ^= (uint8_t)((i + key) & 0xFF);
}

void Unscramble(Bytes& data, uint8_t key) { Scramble(data, key); }

// Texts record payload: u16 group count (1), u16 string count, then per
// string u16 length and the bytes without terminator.
Bytes MakeUninstallerEntryData(const std::vector<std::string>& texts) {
    Bytes payload;
    PutU16(payload, 1);
    PutU16(payload, (uint16_t)texts.size());
    for (const std::string& t : texts) {
        PutU16(payload, (uint16_t)t.size());
        PutBytes(payload, t.data(), t.size());
    }
    Bytes out;
    AppendRecord(out, kUninstallTexts, payload);
    AppendRawRecord(out, kEndRecordType, 0, 0, {});
    return out;
}

// Options record: u32 flags, u32 command offset, u32 document offset (both
// from the payload start, 0 = none), then the NUL-terminated texts. Key
// list: u32 count, then per key u32 root handle value, u16 length, path
// bytes. Extra deletion list: NUL-terminated patterns back to back.
bool MakeUninstallerBlock(const UninstallerBlockSpec& contents, Bytes* out) {
    auto hasNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (hasNul(contents.command) || hasNul(contents.document)) return false;
    for (const UninstallKey& k : contents.keys)
        if (k.path.size() > 0xFFFF) return false;
    for (const std::string& p : contents.extraPatterns)
        if (p.empty() || hasNul(p)) return false;
    for (const auto& a : contents.associations)
        if (a.first.size() > 0xFFFF || a.second.size() > 0xFFFF) return false;

    Bytes options;
    PutU32(options, contents.flags);
    PutU32(options, 0);
    PutU32(options, 0);
    if (!contents.command.empty()) {
        SetU32(options, 4, (uint32_t)options.size());
        PutCString(options, contents.command);
    }
    if (!contents.document.empty()) {
        SetU32(options, 8, (uint32_t)options.size());
        PutCString(options, contents.document);
    }
    Bytes block;
    AppendRecord(block, kLogOptions, options);
    if (!contents.keys.empty()) {
        Bytes list;
        PutU32(list, (uint32_t)contents.keys.size());
        for (const UninstallKey& k : contents.keys) {
            PutU32(list, k.root);
            PutU16(list, (uint16_t)k.path.size());
            PutBytes(list, k.path.data(), k.path.size());
        }
        AppendRecord(block, kLogRegistryKeys, list);
    }
    if (!contents.extraPatterns.empty()) {
        Bytes list;
        for (const std::string& p : contents.extraPatterns) PutCString(list, p);
        AppendRecord(block, kLogExtraDeletions, list);
    }
    if (!contents.associations.empty()) {
        // u32 count; per association u16 length and the type name, u16
        // length and the extension.
        Bytes list;
        PutU32(list, (uint32_t)contents.associations.size());
        for (const auto& a : contents.associations)
            for (const std::string* s : {&a.first, &a.second}) {
                PutU16(list, (uint16_t)s->size());
                PutBytes(list, s->data(), s->size());
            }
        AppendRecord(block, kLogAssociations, list);
    }
    *out = std::move(block);
    return true;
}

Bytes MakeUninstallerBlock(uint32_t optionFlags, const std::vector<UninstallKey>& keys) {
    UninstallerBlockSpec contents;
    contents.flags = optionFlags;
    contents.keys = keys;
    Bytes out;
    MakeUninstallerBlock(contents, &out);
    return out;
}

}  // namespace builder
