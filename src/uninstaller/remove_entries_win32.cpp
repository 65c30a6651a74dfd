// Removing shortcuts, their folders, the installed folders, the registry
// keys and the file associations. Folders go only when empty and never when protected; failures are
// silent.
#include <shlobj.h>
#include <string.h>

#include "common/text.h"
#include "package/format.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "system/registry_tree.h"
#include "uninstaller/uninstall_records.h"
#include "uninstaller/uninstaller_win32.h"

bool RemoveFolderIfAllowed(const char* path) {
    if (IsProtectedFolder(&gUninstaller.protectedFolders, path)) return false;
    return RemoveDirectoryA(path) != 0;
}

void RemoveShortcutFiles() {
    ShortcutRecord s;
    char path[kPathSize];
    for (uint32_t i = 0; i < gRecords.shortcutCount; ++i) {
        if (GetShortcutRecord(i, &s) && s.link[0]) {
            if (s.folder[0] && JoinRecordPath(s.folder, s.link, path)) DeleteFileA(path);
            // The shell may have saved the link elsewhere than asked.
            if (s.actual[0] && JoinRecordPath(s.actual, s.link, path)) DeleteFileA(path);
        }
        ProgressStep();
    }
}

// A folder about to be removed must not be the current folder.
static void LeaveIfCurrent(const char* folder) {
    char current[kPathSize];
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    if (n == 0 || n >= sizeof current || !SamePath(current, folder)) return;
    if (CutLastComponent(current)) {
        if (strlen(current) == 2) AppendBounded(current, sizeof current, "\\");
        SetCurrentDirectoryA(current);
    }
}

void RemoveShortcutFolders() {
    ShortcutRecord s;
    const ProtectedFolders* protectedList = &gUninstaller.protectedFolders;
    for (uint32_t i = 0; i < gRecords.shortcutCount; ++i) {
        if (!GetShortcutRecord(i, &s) || !s.folder[0]) continue;
        TrimTrailingBackslash(s.folder);
        TrimTrailingBackslash(s.actual);
        for (int depth = s.depth;; --depth) {
            if (IsProtectedFolder(protectedList, s.folder)) break;
            if (s.actual[0] && IsProtectedFolder(protectedList, s.actual)) break;
            LeaveIfCurrent(s.folder);
            RemoveDirectoryA(s.folder);
            if (s.actual[0]) {
                LeaveIfCurrent(s.actual);
                RemoveDirectoryA(s.actual);
            }
            if (depth <= 0 || !CutLastComponent(s.folder)) break;
            if (s.actual[0] && !CutLastComponent(s.actual)) s.actual[0] = 0;
        }
    }
}

void RemoveFolders() {
    // The uninstaller folder itself is left: it holds the uninstaller.
    char parent[kPathSize];
    CopyBounded(parent, sizeof parent, gUninstaller.folder);
    if (CutLastComponent(parent)) {
        if (strlen(parent) == 2) AppendBounded(parent, sizeof parent, "\\");
        SetCurrentDirectoryA(parent);
    }
    // Each folder once: its parents are walked when it goes, so a second
    // record naming it finds nothing new to do.
    TriedFolders tried;
    InitTriedFolders(&tried, gRecords.fileCount);
    FileRecord r;
    for (uint32_t i = 0; i < gRecords.fileCount; ++i) {
        char folder[kPathSize];
        bool usable = GetFileRecord(i, &r) && !(r.flags & kFileFont) &&
                      RecordFolderPath(r.folder, gUninstaller.folder, folder);
        if (usable) {
            TrimTrailingBackslash(folder);
            if (FirstTry(&tried, folder))
                while (RemoveFolderIfAllowed(folder) && CutLastComponent(folder)) {
                }
        }
        ProgressStep();
    }
    FreeTriedFolders(&tried);
}

// Predefined root handle values the log may name (HKEY_CLASSES_ROOT to
// HKEY_PERFORMANCE_DATA); anything else is not a key of ours.
static HKEY RootKey(uint32_t value) {
    if (value < 0x80000000u || value > 0x80000005u) return nullptr;
    return (HKEY)(ULONG_PTR)value;
}

// The parents of a removed key that the install created ("Software\Acme"
// for "Software\Acme\Notes", as its log names them) go too when left
// without subkeys and values, up to but not including the top-level key. A
// parent that was there before the install stays, and so do those above it.
static void RemoveEmptyParents(HKEY root, uint32_t rootValue, char* key) {
    while (ParentKeyBelowTopLevel(key) && IsNewKeyParent(rootValue, key)) {
        HKEY opened;
        if (RegOpenKeyExA(root, key, 0, KEY_READ | RegistryView(), &opened) != ERROR_SUCCESS) return;
        DWORD subkeys = 1, values = 1;
        LONG r = RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                  &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(opened);
        if (r != ERROR_SUCCESS || subkeys || values || DeleteRegistryKey(root, key) != ERROR_SUCCESS)
            return;
    }
}

void RemoveRegistryKeys() {
    char path[kPathSize], key[kPathSize], value[kPathSize];
    for (uint32_t i = 0; i < gRecords.keyCount; ++i) {
        uint32_t rootValue = 0;
        HKEY root = GetKeyRecord(i, &rootValue, path, sizeof path) ? RootKey(rootValue) : nullptr;
        RegistryPathKind kind = root ? SplitRegistryPath(path, key, value) : kRegistrySkip;
        if (kind == kRegistryValue) {
            HKEY opened;
            if (RegOpenKeyExA(root, key, 0, KEY_SET_VALUE | RegistryView(), &opened) == ERROR_SUCCESS) {
                RegDeleteValueA(opened, value);
                RegCloseKey(opened);
            }
        } else if (kind == kRegistryKey) {
            long r = gRun.ntFamily ? DeleteKeyTree(root, key) : DeleteRegistryKey(root, key);
            if (r == ERROR_SUCCESS) RemoveEmptyParents(root, rootValue, key);
        }
        ProgressStep();
    }
}

// The document type's key goes whole. The extension keeps a default that
// another program set since the install; its key goes only when the install's
// value was all it held.
static void RemoveAssociation(HKEY classes, const char* typeName, const char* extension) {
    if (gRun.ntFamily) DeleteKeyTree(classes, typeName);
    else RegDeleteKeyA(classes, typeName);
    HKEY key;
    if (RegOpenKeyExA(classes, extension, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    char value[kPathSize];
    DWORD size = sizeof value - 1, type = 0, subkeys = 1, values = 1;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, (BYTE*)value, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        value[size] = 0;
        if (EqualsNoCase(value, typeName)) RegDeleteValueA(key, nullptr);
    }
    LONG r = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                              nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && !subkeys && !values) RegDeleteKeyA(classes, extension);
}

void RemoveAssociations() {
    if (!gRecords.associationCount) return;
    HKEY root = (gRecords.scopeFlags & scope::kLogPerUser) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY classes;
    if (RegOpenKeyExA(root, "Software\\Classes", 0, KEY_ALL_ACCESS, &classes) != ERROR_SUCCESS) return;
    char typeName[kPathSize], extension[kPathSize];
    for (uint32_t i = 0; i < gRecords.associationCount; ++i)
        // Names of one key each, never a path to another part of the classes.
        if (GetAssociationRecord(i, typeName, extension) && typeName[0] && extension[0] == '.' &&
            !strchr(typeName, '\\') && !strchr(extension, '\\'))
            RemoveAssociation(classes, typeName, extension);
    RegCloseKey(classes);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}
