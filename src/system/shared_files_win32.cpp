// Use counts of shared files under the SharedDLLs key.
#include <windows.h>

#include "common/bytes.h"
#include "system/system_entries.h"

static const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

void RaiseSharedCount(const char* path) {
    // Created when missing: a count that is never written would let an
    // uninstaller delete a file that other products still use.
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return;
    uint8_t count[4] = {0, 0, 0, 0};
    DWORD type = 0, size = sizeof count;
    if (RegQueryValueExA(key, path, nullptr, &type, count, &size) == ERROR_SUCCESS) {
        // An existing count keeps its type and size.
        StoreU32(count, LoadU32(count) + 1);
    } else {
        StoreU32(count, 1);
        type = REG_DWORD;
        size = sizeof count;
    }
    RegSetValueExA(key, path, 0, type, count, size);
    RegCloseKey(key);
}
