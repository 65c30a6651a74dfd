// Deleting a registry key with all its subkeys.
#pragma once

// root is an HKEY. 0, or the system error; 1010 (ERROR_BADKEY) for an
// empty path.
long DeleteKeyTree(void* root, const char* path);
