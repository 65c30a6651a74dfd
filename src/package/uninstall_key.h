// The registry key under which an installation registers its uninstaller:
// the system's uninstall-registration key followed by the display name.
// Written by the finish step, read back when an earlier installation is
// removed. Also how the uninstaller reads the registry paths it removes:
// the install reads them the same way to note the parents it will create.
#pragma once
#include <stddef.h>

// Fills path (cap bytes) with the key path for displayName; false when cut.
bool UninstallKeyPath(const char* displayName, char* path, size_t cap);

// What a registry path of the log asks for.
enum RegistryPathKind {
    kRegistrySkip = 0,   // empty, only separators, "Software" or "System"
    kRegistryKey = 1,    // delete the key with its subkeys
    kRegistryValue = 2,  // "key\\name": delete only that value
};
// Splits path into key and value name (260 bytes each). Separators at both
// ends of the key are dropped, so that "Software\" is still "Software".
RegistryPathKind SplitRegistryPath(const char* path, char* key, char* value);
// Cuts key to its parent when that parent is a product's or a maker's key,
// one of at least two components ("Software\Acme"); false (key unchanged)
// for a parent of one component ("Software", "System") or none.
bool ParentKeyBelowTopLevel(char* key);
