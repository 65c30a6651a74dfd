// Announcing single files to the system: shared-use counts, fonts and
// self-registering components. Each works on the file's full path.
#pragma once
#include <stdint.h>

// Second flag word of a file entry: what kind of component it registers.
// Neither bit set means the file registers itself.
const uint32_t kComponentRegFile = 0x2000;      // a .reg file to import
const uint32_t kComponentTypeLibrary = 0x4000;  // a type library

// Raises the file's count under the shared-files key (1 when it had none).
void RaiseSharedCount(const char* path);
// Adds the font to the system font table, lists it under the Fonts key and
// tells the running programs.
void AddFont(const char* path);
// Takes the font out of the font table and its value out of the Fonts key.
void RemoveFont(const char* path);
// True for an entry with the register flag whose file registers itself
// (neither a .reg file nor a type library).
bool IsSelfRegistering(const uint8_t* entry, uint32_t size);
// Registers the file entry's component (self-registration, .reg import or
// type library); with result code 500 the registration waits for the next
// start of the system, and pendingCopy (may be null) names the temporary
// copy that replaces path then. 1 for success, 0 when the registration at
// restart could not be written.
int RegisterComponent(const uint8_t* entry, uint32_t size, const char* path, const char* pendingCopy);
// Calls the file's own registration (registerIt 1) or unregistration (0).
// On version 6 and later through the system folder's regsvr32, in process
// otherwise (and where that regsvr32 cannot be started).
void SelfRegister(int registerIt, const char* path);

