#include "package/uninstall_key.h"

#include <string.h>

#include "common/text.h"

static const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

bool UninstallKeyPath(const char* displayName, char* path, size_t cap) {
    return CopyBounded(path, cap, kUninstallKey) && AppendBounded(path, cap, displayName);
}

// Copies [from, to) into out (260 bytes) without separators at either end.
static bool CopyTrimmed(const char* from, const char* to, char* out) {
    while (from < to && *from == '\\') ++from;
    const char* end = from;  // after the last character that is not a separator
    for (const char* p = from; p < to; p = NextChar(p))
        if (*p != '\\') end = NextChar(p);
    size_t n = (size_t)((end < to ? end : to) - from);
    if (n >= kPathSize) return false;
    memcpy(out, from, n);
    out[n] = 0;
    return n > 0;
}

RegistryPathKind SplitRegistryPath(const char* path, char* key, char* value) {
    key[0] = value[0] = 0;
    size_t length = strlen(path);
    // The last backslash, and whether the character before it is one too.
    int slash = -1;
    bool doubled = false;
    for (const char* p = path; *p; p = NextChar(p)) {
        if (*p != '\\') continue;
        doubled = slash >= 0 && slash == (int)(p - path) - 1;
        slash = (int)(p - path);
    }
    if (doubled) {
        if (!CopyTrimmed(path, path + slash - 1, key)) return kRegistrySkip;
        if (!CopyBounded(value, kPathSize, path + slash + 1)) return kRegistrySkip;
        return kRegistryValue;
    }
    if (!CopyTrimmed(path, path + length, key)) return kRegistrySkip;
    if (EqualsNoCase(key, "Software") || EqualsNoCase(key, "System")) {
        key[0] = 0;
        return kRegistrySkip;
    }
    return kRegistryKey;
}

bool ParentKeyBelowTopLevel(char* key) {
    int slash = LastBackslash(key);
    if (slash <= 0) return false;
    int parentSlash = -1;
    for (const char* p = key; p < key + slash; p = NextChar(p))
        if (*p == '\\') parentSlash = (int)(p - key);
    // The parent needs a backslash with a name on both sides.
    if (parentSlash <= 0 || parentSlash + 1 >= slash) return false;
    key[slash] = 0;
    return true;
}
