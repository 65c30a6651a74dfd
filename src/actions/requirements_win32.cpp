/*
 * Answers two checks made before an installation may begin: whether the package's required file
 * exists, and whether a given .NET Framework version is registered. The file check caches only
 * success in gRun, while FrameworkPresent looks up a key and value pair in a table, trying v4 Full
 * after v4 Client.
 */
#include <windows.h>

#include "actions/requirements.h"
#include "package/format.h"
#include "package/package.h"
#include "run/run_control.h"
#include "variables/variables.h"

int RequiredFilePresent() {
    // Only a success short-circuits; a failed search stores false, so the next call searches
    // again.
    if (gRun.requiredFileFound) return 1;
    const char* required = ConfigString(config::kRequiredFile);
    if (!required || !*required) return 1;
    char path[kPathSize];
    ExpandVariables(path, required, sizeof path);
    WIN32_FIND_DATAA found;
    // FindFirstFileA accepts wildcards, so a pattern such as *.dll succeeds when any entry
    // matches.
    HANDLE search = FindFirstFileA(path, &found);
    bool present = search != INVALID_HANDLE_VALUE;
    if (present) FindClose(search);
    // A drive root has no entry of its own to find.
    else present = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    gRun.requiredFileFound = present;
    return present ? 1 : 0;
}

namespace {

struct FrameworkKey {
    const char* key;
    const char* value;
};

// Index = stored version number - 1; v4 has two keys, tried in order.
const FrameworkKey kFrameworkKeys[] = {
    {"Software\\Microsoft\\.NETFramework\\policy\\v1.0", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v3.0\\Setup", "InstallSuccess"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v3.5", "Install"},
    {"Software\\Microsoft\\NET Framework Setup\\NDP\\v4\\Client", "Install"},
};
const FrameworkKey kFramework4Full = {"Software\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full",
                                      "Install"};

bool ValuePresent(const FrameworkKey& k) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, k.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    uint8_t data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data, type = 0;
    // Data longer than 4 bytes answers ERROR_MORE_DATA: absent.
    LONG r = RegQueryValueExA(key, k.value, nullptr, &type, data, &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

}  // namespace

int FrameworkPresent(int index) {
    // The table has six entries, so index 6 and above, like negative indexes, return 0 here.
    if (index < 0 || index >= (int)(sizeof kFrameworkKeys / sizeof kFrameworkKeys[0])) return 0;
    if (ValuePresent(kFrameworkKeys[index])) return 1;
    // Index 5 (v4) falls back to the Full key when the Client value is absent.
    if (index == 5 && ValuePresent(kFramework4Full)) return 1;
    return 0;
}
