/*
 * Writes the selected language's system entries after the files are placed. First come the
 * installation folder's registry value and INI key, then the INI, registry and text-edit lists of
 * the current language slot. Each list is opened with OpenEntryList, read item by item and freed.
 * Item texts pass through ExpandVariables, mostly into heap blocks from Expanded, and each outcome
 * goes to the install log. Stored root indexes map to keys through RootKey and to log names
 * through RootName, and index 4 falls back from the machine key to the user's key.
 */
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "package/entry_lists.h"
#include "system/registry_tree.h"
#include "system/system_lists.h"
#include "variables/destination.h"
#include "variables/variables.h"

static const LanguageSlot& CurrentSlot() { return gPackage.slots[gPackage.currentSlot]; }

static uint16_t LanguageFlags() {
    // Returns 0 without a selected language, so no folder value is written then.
    return gPackage.currentLanguage ? LoadU16(gPackage.currentLanguage + lang::kFlags) : 0;
}

// Root keys by their stored index; index 4 is HKEY_LOCAL_MACHINE with a
// fallback to HKEY_CURRENT_USER (HKEY_CURRENT_USER alone for a per-user
// install), any unknown index HKEY_CURRENT_USER.
static HKEY RootKey(uint32_t index) {
    // Index 1, which callers set when they fall back to the user's key, reaches HKEY_CURRENT_USER
    // through the default case.
    switch (index) {
    case 0: return HKEY_CLASSES_ROOT;
    case 2:
    case 4: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    default: return HKEY_CURRENT_USER;
    }
}

// The root's short name for the install log.
static const char* RootName(uint32_t index) {
    // Must stay in step with RootKey, or the log names a different root from the one written.
    switch (index) {
    case 0: return "HKCR";
    case 2:
    case 4: return "HKLM";
    case 3: return "HKU";
    default: return "HKCU";
    }
}

static const char* Outcome(bool ok) { return ok ? "" : " (failed)"; }

// Creates any missing keys along the path; RegistryView() adds its bits to the access, as it does
// for every key opened here.
static bool CreateKey(HKEY root, const char* path, HKEY* key) {
    DWORD disposition;
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | RegistryView(),
                           nullptr, key, &disposition) == ERROR_SUCCESS;
}

// A text expanded into a heap block of its full length; null when the
// memory cannot be had. extra bytes are added to the block.
static char* Expanded(const char* text, size_t extra = 0) {
    // A first call with no buffer measures the expansion. The length is capped at
    // kExpansionBufferSize, and one byte is added for the terminator.
    size_t n = ExpandVariables(nullptr, text, 0);
    if (n > kExpansionBufferSize) n = kExpansionBufferSize;
    char* out = (char*)AllocBlock(n + 1 + extra);
    if (out) ExpandVariables(out, text, n + 1);
    return out;
}

void WriteInstallFolderValues() {
    uint16_t flags = LanguageFlags();
    char folder[kPathSize];
    CopyBounded(folder, sizeof folder, gRun.installFolder);
    TrimValueBackslash(folder);
    const char* subkey = LanguageString(lang::kFolderSubkey);
    if ((flags & lang::kWriteFolderRegistry) && subkey) {
        uint32_t index = LoadU32(gPackage.currentLanguage + lang::kFolderRoot);
        const char* name = LanguageString(lang::kFolderValue);
        char machineName[kPathSize] = "";
        const char* userName = name;
        if (name) {
            CopyBounded(machineName, sizeof machineName, name);
            // Only index 4 splits the value name. "Path\UserPath" gives "Path" for the machine key
            // and "UserPath" for the user's key, while a name without a backslash serves both.
            char* cut = index == 4 ? FindBackslash(machineName) : nullptr;
            if (cut) {
                *cut = 0;  // "machine value\user value"
                userName = name + (cut - machineName) + 1;
            }
        }
        DWORD bytes = (DWORD)strlen(folder) + 1;
        HKEY key;
        bool ok = false;
        // A per-user install writes only the user's value of index 4.
        if ((index != 4 || !gRun.perUser) && CreateKey(RootKey(index), subkey, &key)) {
            // A null name writes the key's default value.
            ok = RegSetValueExA(key, name ? machineName : nullptr, 0, REG_SZ, (const BYTE*)folder, bytes) ==
                 ERROR_SUCCESS;
            RegCloseKey(key);
            LogLine("registry: %s\\%s: the installation folder%s", RootName(index), subkey,
                    Outcome(ok));
        } else if (index == 4 && CreateKey(HKEY_CURRENT_USER, subkey, &key)) {
            ok = RegSetValueExA(key, userName, 0, REG_SZ, (const BYTE*)folder, bytes) == ERROR_SUCCESS;
            RegCloseKey(key);
            LogLine("registry: HKCU\\%s: the installation folder%s", subkey, Outcome(ok));
        }
    }
    const char* ini = LanguageString(lang::kFolderIniFile);
    const char* section = LanguageString(lang::kFolderIniSection);
    const char* iniKey = LanguageString(lang::kFolderIniKey);
    if ((flags & lang::kWriteFolderIni) && ini && section && iniKey) {
        // The file name may use install variables ("#InstallDir#\app.ini"),
        // as the default-folder lookup that reads it back expects.
        char iniPath[kPathSize];
        ExpandVariables(iniPath, ini, sizeof iniPath);
        if (iniPath[0]) {
            bool ok = WritePrivateProfileStringA(section, iniKey, folder, iniPath) != 0;
            // A call with all nulls flushes the system's cached copy of the INI file.
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath);
            LogLine("ini: %s [%s] %s: the installation folder%s", iniPath, section, iniKey, Outcome(ok));
        }
    }
}

void ApplyIniEntries() {
    EntryList list;
    if (gPackage.currentSlot < 0 || !OpenEntryList(CurrentSlot().iniList, kIniListKey, &list)) return;
    IniItem item;
    while (NextIniItem(&list, &item)) {
        char path[kPathSize];
        ResolveEntryName(item.file, path);
        // Flag 0x01 keeps a key that already has a non-empty value; 20 bytes are enough to tell.
        if (item.flags & 0x01) {
            char current[20] = "";
            GetPrivateProfileStringA(item.section, item.key, "", current, sizeof current, path);
            if (current[0]) {
                LogLine("ini: %s [%s] %s: kept (already set)", path, item.section,
                        item.key);
                continue;
            }
        }
        char* value = Expanded(item.value);
        // An item whose expansion cannot get memory is skipped without a log line.
        if (!value) continue;
        bool ok = WritePrivateProfileStringA(item.section, item.key, value, path) != 0;
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
        LogLine("ini: %s [%s] %s=%s%s", path, item.section, item.key, value, Outcome(ok));
        FreeBlock(value);
    }
    FreeEntryList(&list);
}

// True when an "only if not set" value is already there.
static bool ValueIsSet(HKEY root, const RegistryItem& item) {
    HKEY key;
    if (RegOpenKeyExA(root, item.key, 0, KEY_READ | RegistryView(), &key) != ERROR_SUCCESS) return false;
    // The buffer is zeroed so that a failed query reads as not set.
    BYTE value[20] = {0};
    DWORD size = (item.flags & 0x02) ? 4 : sizeof value;
    RegQueryValueExA(key, item.valueName, nullptr, nullptr, value, &size);
    RegCloseKey(key);
    // A DWORD item counts as set when it is nonzero, and any other item when its first byte is
    // nonzero.
    return (item.flags & 0x02) ? LoadU32(value) != 0 : value[0] != 0;
}

void ApplyRegistryEntries() {
    EntryList list;
    if (gPackage.currentSlot < 0 || !OpenEntryList(CurrentSlot().registryList, kRegistryListKey, &list))
        return;
    RegistryItem item;
    while (NextRegistryItem(&list, &item)) {
        // HKLM-or-HKCU: the user's key for a per-user install.
        if (item.root == 4 && gRun.perUser) item.root = 1;
        HKEY root = RootKey(item.root);
        // Flag 0x04 deletes. An empty value name removes the whole key, and on the NT family this
        // goes through DeleteKeyTree because that system's key delete refuses keys that have
        // subkeys.
        if (item.flags & 0x04) {
            if (!*item.valueName) {
                if (gRun.ntFamily) DeleteKeyTree(root, item.key);
                else DeleteRegistryKey(root, item.key);
            } else {
                HKEY key;
                if (RegOpenKeyExA(root, item.key, 0, KEY_SET_VALUE | RegistryView(), &key) == ERROR_SUCCESS) {
                    RegDeleteValueA(key, item.valueName);
                    RegCloseKey(key);
                }
            }
            // Logged as deleted whether or not anything was there.
            LogLine("registry: %s\\%s [%s] deleted", RootName(item.root), item.key,
                    item.valueName);
            continue;
        }
        if ((item.flags & 0x01) && ValueIsSet(root, item)) {
            LogLine("registry: %s\\%s [%s] kept (already set)", RootName(item.root), item.key,
                    item.valueName);
            continue;
        }
        // Twice the expansion: room for the bytes of ":hex:" data as well.
        size_t length = ExpandVariables(nullptr, item.data, 0);
        if (length > kExpansionBufferSize) length = kExpansionBufferSize;
        // The block holds the expanded text, its terminator and length+4 more bytes. binary points
        // at those extra bytes, where a DWORD or parsed hex bytes are built without touching the
        // text that the log line prints.
        char* data = Expanded(item.data, length + 4);
        if (!data) continue;
        DWORD type = REG_SZ, bytes = (DWORD)strlen(data) + 1;
        const BYTE* value = (const BYTE*)data;
        uint8_t* binary = (uint8_t*)data + strlen(data) + 1;
        // Flag 0x02 stores the text's decimal value, so data "42" becomes a 4-byte REG_DWORD of
        // 42.
        if (item.flags & 0x02) {
            StoreU32(binary, DecimalValue(data));
            type = REG_DWORD;
            bytes = 4;
            value = binary;
        } else if (strlen(data) >= 5 && _strnicmp(data, ":hex:", 5) == 0) {
            // A ":hex:" prefix in any case makes the rest REG_BINARY bytes; any other text is
            // written as REG_SZ with its terminator.
            type = REG_BINARY;
            bytes = ParseHexBytes(data + 5, binary);
            value = binary;
        }
        HKEY key;
        bool ok = CreateKey(root, item.key, &key);
        // Setting item.root to 1 below also makes the log line name HKCU.
        if (!ok && item.root == 4) {
            // HKLM-or-HKCU falls back to the user's key, as the registration does.
            item.root = 1;
            ok = CreateKey(HKEY_CURRENT_USER, item.key, &key);
        }
        if (ok) {
            ok = RegSetValueExA(key, item.valueName, 0, type, value, bytes) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        // The log shows the expanded text, even for DWORD and binary values.
        LogLine("registry: %s\\%s [%s] = %s%s", RootName(item.root), item.key, item.valueName, data, Outcome(ok));
        FreeBlock(data);
    }
    FreeEntryList(&list);
}

// Position right after the first match of pattern in the file, read
// through a 32 KB window that slides by 16 KB; -1 without a match.
static int64_t FindPattern(HANDLE file, const uint8_t* pattern, uint32_t n) {
    const DWORD window = 32768, step = 16384;
    uint8_t* block = (uint8_t*)AllocBlock(window);
    if (!block || n > window) {
        FreeBlock(block);
        return -1;
    }
    int64_t found = -1;
    // A 32 KB window starts every 16 KB. A match starting at s lies whole in the window that
    // starts at s rounded down to 16 KB, provided n is at most 16 KB. For example, a match at
    // 40000 is found from start 16384 at i 23616, returning 40000+n.
    for (DWORD start = 0;; start += step) {
        DWORD got = 0;
        if (SetFilePointer(file, (LONG)start, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
            !ReadFile(file, block, window, &got, nullptr) || got < n)
            break;
        for (DWORD i = 0; i + n <= got; ++i)
            if (memcmp(block + i, pattern, n) == 0) {
                found = (int64_t)start + i + n;
                break;
            }
        // A short read means the end of the file fell inside this window.
        if (found >= 0 || got < window) break;
    }
    FreeBlock(block);
    return found;
}

void ApplyFileTextEdits() {
    EntryList list;
    if (gPackage.currentSlot < 0 || !OpenEntryList(CurrentSlot().textEditList, kTextEditListKey, &list))
        return;
    TextEditItem item;
    while (NextTextEditItem(&list, &item)) {
        char path[kPathSize];
        ResolveEntryName(item.file, path);
        char* text = Expanded(item.text);
        // Empty text writes nothing, and the file is never opened.
        if (!text || !*text) {
            FreeBlock(text);
            continue;
        }
        HANDLE f = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // Flag 0x08 appends, and it may create the file when the file is missing.
        if (f == INVALID_HANDLE_VALUE && (item.flags & 0x08))
            f = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            LogSystemError("text: %s: %s", path, GetLastError());
            FreeBlock(text);
            continue;
        }
        int64_t at = -1;
        DWORD done;
        if (item.flags & 0x08) {
            DWORD size = GetFileSize(f, nullptr);
            at = size;
            char last[2];
            // Flag 0x10 ends the last line first: when the final two bytes are neither CR LF nor
            // LF CR, a CR LF is written. The read left the pointer at the end of the file, so the
            // line break lands there. Files shorter than 2 bytes get no line break.
            if ((item.flags & 0x10) && size >= 2 && SetFilePointer(f, (LONG)size - 2, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                ReadFile(f, last, 2, &done, nullptr) && done == 2 &&
                !((last[0] == '\r' && last[1] == '\n') || (last[0] == '\n' && last[1] == '\r'))) {
                WriteFile(f, "\r\n", 2, &done, nullptr);
                at = size + 2;
            }
        } else if (item.offset == 0xFFFFFFFFu) {
            // Offset 0xFFFFFFFF means the text goes right after the first match of the item's
            // pattern. Without a pattern, at stays -1 and nothing is written.
            if (item.patternLength) at = FindPattern(f, item.pattern, item.patternLength);
        } else {
            // With a fixed offset, the text overwrites the bytes that start there instead of being
            // inserted, and its terminator is not written.
            at = item.offset;
        }
        bool ok = at >= 0 && SetFilePointer(f, (LONG)at, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                  WriteFile(f, text, (DWORD)strlen(text), &done, nullptr);
        LogLine(ok ? "text: %s: written" : "text: %s: no place found, not written", path);
        CloseHandle(f);
        FreeBlock(text);
    }
    FreeEntryList(&list);
}
