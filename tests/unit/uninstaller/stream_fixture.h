// Composes the record stream of an uninstaller file for tests: texts, file
// and shortcut sections, registry keys, extra patterns, options and the end
// record, in whatever order and number a test needs.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "builder/records.h"
#include "package/format.h"

namespace streamfixture {

using builder::Bytes;

// One entry of a file section, written as folder, then name, both length-prefixed, then one flags
// byte.
struct LogFile {
    std::string folder, name;
    uint8_t flags = 0;
};
// One shortcut entry; the depth byte comes first, before the folder, actual and link strings.
struct LogShortcut {
    uint8_t depth = 0;
    std::string folder, actual, link;
};
using LogKey = std::pair<uint32_t, std::string>;

// Log strings carry a 16-bit length and no terminator, so a reader must take the length rather
// than search for a zero byte.
inline void PutLogString(Bytes& b, const std::string& s) {
    builder::PutU16(b, (uint16_t)s.size());
    builder::PutBytes(b, s.data(), s.size());
}

inline void AddTexts(Bytes& s, const std::vector<std::string>& texts) {
    Bytes p;
    // The texts payload starts with a 16-bit word of 1 before the count; this fixture always
    // writes 1.
    builder::PutU16(p, 1);
    builder::PutU16(p, (uint16_t)texts.size());
    for (const std::string& t : texts) PutLogString(p, t);
    builder::AppendRecord(s, kUninstallTexts, p);
}

inline void AddFiles(Bytes& s, const std::vector<LogFile>& files) {
    Bytes p;
    // Each section opens with a 32-bit entry count, so an empty vector still gives a four-byte
    // payload holding 0.
    builder::PutU32(p, (uint32_t)files.size());
    for (const LogFile& f : files) {
        PutLogString(p, f.folder);
        PutLogString(p, f.name);
        builder::PutU8(p, f.flags);
    }
    builder::AppendRecord(s, kLogFileSection, p);
}

inline void AddShortcuts(Bytes& s, const std::vector<LogShortcut>& shortcuts) {
    Bytes p;
    builder::PutU32(p, (uint32_t)shortcuts.size());
    for (const LogShortcut& l : shortcuts) {
        builder::PutU8(p, l.depth);
        PutLogString(p, l.folder);
        PutLogString(p, l.actual);
        PutLogString(p, l.link);
    }
    builder::AppendRecord(s, kLogShortcutSection, p);
}

// The record type is a parameter so that key entries can be written under another type;
// kLogRegistryKeys is the default.
inline void AddKeys(Bytes& s, const std::vector<LogKey>& keys, uint16_t type = kLogRegistryKeys) {
    Bytes p;
    builder::PutU32(p, (uint32_t)keys.size());
    for (const LogKey& k : keys) {
        builder::PutU32(p, k.first);
        PutLogString(p, k.second);
    }
    builder::AppendRecord(s, type, p);
}

inline void AddPatterns(Bytes& s, const std::vector<std::string>& patterns) {
    Bytes p;
    // Patterns are zero-terminated strings placed back to back with no count; an empty pattern is
    // a lone zero byte.
    for (const std::string& t : patterns) builder::PutCString(p, t);
    builder::AppendRecord(s, 0x1239, p);
}

// Options: flags, then the command and the document as texts behind the
// three words (empty: offset 0).
inline void AddOptions(Bytes& s, uint32_t flags, const std::string& command = "",
                       const std::string& document = "") {
    Bytes p;
    builder::PutU32(p, flags);
    // Placeholders for the command and document offsets; a word left at 0 means that text is
    // absent.
    builder::PutU32(p, 0);
    builder::PutU32(p, 0);
    if (!command.empty()) {
        // Offsets count from the payload start: a command alone gets offset 12, and with the
        // command "c" a document would follow at 12 + 2 = 14.
        builder::SetU32(p, 4, (uint32_t)p.size());
        builder::PutCString(p, command);
    }
    if (!document.empty()) {
        builder::SetU32(p, 8, (uint32_t)p.size());
        builder::PutCString(p, document);
    }
    builder::AppendRecord(s, kLogOptions, p);
}

// The end record is written raw, with kEndRecordHasLog, a declared size of 0 and no payload.
inline void AddEnd(Bytes& s) { builder::AppendRawRecord(s, kEndRecordType, kEndRecordHasLog, 0, {}); }

// Texts 0 to 15 named after their use, so that a test can tell which shows.
inline std::vector<std::string> StandardTexts() {
    // Sixteen texts at indices 0 to 15; the records tests expect index 0 as the caption, 8 as the
    // read error and 15 as the in-use text.
    return {"Uninstall",       "Remove the product?", "The product was removed.",
            "&Yes",            "Yes to &all",         "&No",
            "N&o to all",      "Out of memory: %s",   "Cannot read the uninstall data: %s",
            "Read-only file:\n%s\nRemove it?",        "Shared file no longer used:\n%s\nRemove it?",
            "Removing files...", "Removing shortcuts...", "Removing folders...",
            "Removing registry keys...", "Some files are in use."};
}

}  // namespace streamfixture
