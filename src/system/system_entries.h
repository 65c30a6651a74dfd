// Announcing single files to the system: shared-use counts, fonts and
// self-registering components. Each works on the file's full path.
#pragma once
#include <stdint.h>

// Raises the file's count under the shared-files key (1 when it had none).
void RaiseSharedCount(const char* path);
// Adds the font to the system font table, lists it under the Fonts key and
// tells the running programs.
void AddFont(const char* path);
// Takes the font out of the font table and its value out of the Fonts key.
void RemoveFont(const char* path);
// Registers the file entry's component (self-registration, .reg import or
// type library); 1 for success.
int RegisterComponent(const uint8_t* entry, uint32_t size, const char* path);
// Calls the file's own registration (registerIt 1) or unregistration (0).
// On version 6 and later through regsvr32, named with the system folder
// when systemFolderTool is 1 (the installer) and through the search path
// when 0 (the uninstaller); in process otherwise.
void SelfRegister(int registerIt, const char* path, int systemFolderTool);
