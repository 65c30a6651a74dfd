// Deleting a registry key with everything below it, for systems whose key
// delete refuses keys that still have subkeys.
#include <windows.h>

#include "run/system_win32.h"
#include "system/registry_tree.h"

long DeleteKeyTree(void* rootKey, const char* path) {
    if (!path || !*path) return ERROR_BADKEY;
    HKEY key;
    LONG rc = RegOpenKeyExA((HKEY)rootKey, path, 0, KEY_ENUMERATE_SUB_KEYS | DELETE | RegistryView(), &key);
    if (rc != ERROR_SUCCESS) return rc;
    char name[1025];
    for (;;) {
        DWORD length = sizeof name;
        rc = RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS) rc = DeleteKeyTree(key, name);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(key);
            return rc;
        }
    }
    RegCloseKey(key);
    return DeleteRegistryKey((HKEY)rootKey, path);
}
