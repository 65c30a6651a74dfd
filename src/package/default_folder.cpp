// The default installation folder of a language: the package's default text,
// replaced by a folder found in the registry or an INI file when that names
// an existing folder, then expanded. The system lookups come through
// the hook table (gUi) so that the derivation itself is plain text work.
#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "package/package.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

static const char* RecordString(const uint8_t* record, uint32_t size, uint32_t field) {
    uint32_t offset = FieldU32(record, size, field);
    return IsStringAt(record, size, offset) ? (const char*)record + offset : nullptr;
}

// Registry lookup by root index: 0 HKCR, 1 HKCU, 2 HKLM, 3 HKU; 4 asks HKLM
// for the part of the value name before a backslash and then HKCU for the
// part after it (HKCU only for a per-user install); any other index means
// HKCU.
static void QueryFolderValue(uint32_t rootIndex, const char* subkey, const char* valueName,
                             char* r) {
    if (!gUi.queryRegistry) return;
    char name[kPathSize * 2];
    CopyBounded(name, sizeof name, valueName ? valueName : "");
    if (rootIndex > 4) rootIndex = 1;
    if (rootIndex != 4) {
        if (!gUi.queryRegistry(rootIndex, subkey, name, r, kPathSize)) r[0] = 0;
        return;
    }
    char* split = FindBackslash(name);
    if (split) *split = 0;
    // A per-user install has no machine value of its own.
    if (!gRun.perUser && gUi.queryRegistry(2, subkey, name, r, kPathSize)) return;
    r[0] = 0;
    const char* second = split ? split + 1 : name;
    if (!gUi.queryRegistry(1, subkey, second, r, kPathSize)) r[0] = 0;
}

// Strips one pair of double quotes: "x" gives x; a missing closing quote
// leaves the text as it is.
static void Unquote(char* r) {
    if (r[0] != '"') return;
    char* close = strchr(r + 1, '"');
    if (!close) return;
    size_t n = (size_t)(close - (r + 1));
    memmove(r, r + 1, n);
    r[n] = 0;
}

// Keeps r only when it names an existing folder, or names a file (its last
// component holds a dot) inside one; then r becomes that folder.
static void KeepExistingFolder(char* r) {
    if (!gUi.isFolder) {
        r[0] = 0;
        return;
    }
    if (gUi.isFolder(r)) return;
    int slash = LastBackslash(r);
    if (slash >= 0 && strchr(r + slash + 1, '.')) {
        r[slash] = 0;
        if (gUi.isFolder(r)) return;
    }
    r[0] = 0;
}

void DeriveDefaultFolder(const uint8_t* record, uint32_t size, char* folder) {
    char r[kPathSize + 8];
    memset(r, 0, sizeof r);
    bool parent = false;

    const char* text = RecordString(record, size, lang::kDefaultFolder);
    if (text) {
        if (EqualsNoCase(text, "#parent#"))
            parent = true;
        else
            CopyBounded(folder, kPathSize, text);
    }

    const char* subkey = RecordString(record, size, lang::kFolderSubkey);
    if (subkey)
        QueryFolderValue(FieldU32(record, size, lang::kFolderRoot), subkey,
                         RecordString(record, size, lang::kFolderValue), r);
    r[kPathSize - 1] = 0;

    const char* iniFile = RecordString(record, size, lang::kFolderIniFile);
    const char* section = RecordString(record, size, lang::kFolderIniSection);
    const char* key = RecordString(record, size, lang::kFolderIniKey);
    if (!r[0] && iniFile && section && key && gUi.readIni) {
        char file[kPathSize];
        CopyBounded(file, sizeof file, iniFile);
        if (gUi.expand) gUi.expand(file, sizeof file);
        if (!gUi.readIni(file, section, key, r, kPathSize)) r[0] = 0;
        r[kPathSize - 1] = 0;
    }

    if (r[0]) {
        Unquote(r);
        if (r[0]) KeepExistingFolder(r);
        if (r[0]) {
            if (parent) {
                int slash = LastBackslash(r);
                if (slash >= 0) r[slash] = 0;
            }
            CopyBounded(folder, kPathSize, r);
            if (gUi.respell) gUi.respell(folder, kPathSize);
        }
    }
    if (gUi.expand) gUi.expand(folder, kPathSize);
}
