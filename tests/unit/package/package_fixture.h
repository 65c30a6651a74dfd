// Hand-made package records for reader tests: small enough to show each rule.
#pragma once
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builder/records.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

namespace fixture {

using builder::Bytes;
using Group = std::vector<std::string>;

// The configuration record is zero-filled at its fixed size, with only the page width (500) and
// page height (360) set.
inline Bytes ConfigRecord() {
    Bytes c(config::kFixedSize, 0);
    builder::SetU32(c, config::kPageWidth, 500);
    builder::SetU32(c, config::kPageHeight, 360);
    return c;
}

// These are the inputs to LanguageRecord. A string left empty is not written, so its offset field
// stays 0 in the zero-filled record.
struct Language {
    std::vector<std::pair<int, Group>> groups;   // group number and its strings
    std::vector<uint8_t> pages = {0, 3, 5, 6};
    std::string defaultFolder;                    // empty: absent
    uint32_t folderRoot = 0;
    std::string subkey, valueName, iniFile, iniSection, iniKey;
    std::string displayName = "Product";
};

inline Bytes LanguageRecord(const Language& l) {
    Bytes r(lang::kFixedSize, 0);
    // The whole page sequence is filled with 0xFF first, so slots past the given pages read as
    // 0xFF. With the default {0, 3, 5, 6}, slot 4 onward is 0xFF. Pages beyond kPageSequenceSize
    // are dropped.
    for (size_t i = 0; i < lang::kPageSequenceSize; ++i) r[lang::kPageSequence + i] = 0xFF;
    for (size_t i = 0; i < l.pages.size() && i < lang::kPageSequenceSize; ++i)
        r[lang::kPageSequence + i] = l.pages[i];
    // The lambda appends s as a C string at the record's current end and stores that offset in the
    // field, so every string lives after the fixed part.
    auto putString = [&r](uint32_t field, const std::string& s) {
        if (s.empty()) return;
        builder::SetU32(r, field, (uint32_t)r.size());
        builder::PutCString(r, s);
    };
    putString(lang::kDisplayName, l.displayName);
    putString(lang::kDefaultFolder, l.defaultFolder);
    // The folder root is always written, even when it is 0, unlike the string fields.
    builder::SetU32(r, lang::kFolderRoot, l.folderRoot);
    putString(lang::kFolderSubkey, l.subkey);
    putString(lang::kFolderValue, l.valueName);
    putString(lang::kFolderIniFile, l.iniFile);
    putString(lang::kFolderIniSection, l.iniSection);
    putString(lang::kFolderIniKey, l.iniKey);
    // Each group's slot sits at kStringGroups + 4 * group number. For group 7 that is
    // kStringGroups + 28. The slot holds the offset of a u16 string count followed by the strings
    // in order.
    for (const auto& g : l.groups) {
        builder::SetU32(r, lang::kStringGroups + 4 * g.first, (uint32_t)r.size());
        builder::PutU16(r, (uint16_t)g.second.size());
        for (const std::string& s : g.second) builder::PutCString(r, s);
    }
    return r;
}

// One file entry with just a name.
inline Bytes FileEntry(const std::string& name, uint32_t flags = 0, uint16_t state = 0) {
    Bytes e(entry::kFixedSize, 0);
    builder::SetU16(e, entry::kState, state);
    builder::SetU32(e, entry::kFlags, flags);
    // Version or language checks add 20 zero bytes and kSetTimes adds 24, so the name comes after
    // those fields. With both flags, the name starts at kFixedSize + 44.
    if (flags & (entry::kCheckVersion | entry::kCheckLanguage)) e.resize(e.size() + 20, 0);
    if (flags & entry::kSetTimes) e.resize(e.size() + 24, 0);
    builder::PutCString(e, name);
    // The size is stored last so that it covers the fixed part, the optional fields and the name.
    builder::SetU32(e, entry::kSize, (uint32_t)e.size());
    return e;
}

// The list is a u32 entry count followed by the entries back to back. Each entry carries its own
// size.
inline Bytes FileList(const std::vector<Bytes>& entries) {
    Bytes r;
    builder::PutU32(r, (uint32_t)entries.size());
    for (const Bytes& e : entries) builder::PutBytes(r, e);
    return r;
}

// A temporary package file, removed at the end of the test.
class TempFile {
  public:
    // mkstemp creates the file and fills in the name. The descriptor is closed at once and the
    // bytes are written by path instead.
    explicit TempFile(const Bytes& data) {
        char name[] = "/tmp/setupkit-pkg-XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path_ = name;
        builder::WriteFileBytes(path_, data);
    }
    ~TempFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Loads bytes as the package source file; returns LoadPackage's answer.
inline int LoadBytes(const Bytes& data) {
    // The temporary file is unlinked when this function returns, so it exists only while
    // LoadPackage reads the path from gRun.setupPath.
    TempFile file(data);
    CopyBounded(gRun.setupPath, sizeof gRun.setupPath, file.path().c_str());
    return LoadPackage();
}

inline Bytes Package(const Bytes& records, const Bytes& data = {}) {
    return builder::AssembleContainer(builder::MakeTestStub(), records, data);
}

// The configuration record goes first and the language record follows it.
inline Bytes Records(const Language& l = Language()) {
    Bytes r;
    builder::AppendRecord(r, kConfigRecord, ConfigRecord());
    builder::AppendRecord(r, kLanguageRecord, LanguageRecord(l));
    return r;
}

}  // namespace fixture
