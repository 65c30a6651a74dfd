// The registry key under which an installation registers its uninstaller:
// the system's uninstall-registration key followed by the display name.
// Written by the finish step, read back when an earlier installation is
// removed.
#pragma once
#include <stddef.h>

// Fills path (cap bytes) with the key path for displayName; false when cut.
bool UninstallKeyPath(const char* displayName, char* path, size_t cap);
