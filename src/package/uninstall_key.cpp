#include "package/uninstall_key.h"

#include "common/text.h"

static const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

bool UninstallKeyPath(const char* displayName, char* path, size_t cap) {
    return CopyBounded(path, cap, kUninstallKey) && AppendBounded(path, cap, displayName);
}
