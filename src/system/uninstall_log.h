// The uninstall log the finish step appends to the uninstaller file: a file
// section (every file and folder the install left in place), the shortcut
// section, the language's uninstaller block and the end record that marks
// the file as carrying a log. Also the uninstall registration that lets the
// system find the uninstaller.
#pragma once
#include <stdint.h>

// Folder and name of a file record: below the uninstaller folder they are
// relative (".\sub" and "name", or "." and "name"); elsewhere the absolute
// folder. folder and name hold 260 bytes each.
void LogPlace(const char* destination, const char* uninstallerFolder, char* folder, char* name);

// The flags byte of a file record for an entry (flags, second flag word,
// destination type): shared count raised, font, registered component,
// must not be in use.
uint8_t LogFileFlags(uint32_t flags, uint32_t flags2, uint32_t destType);

// Writes the log into the uninstaller file (creating the shortcuts on the
// way), the registration and the end record. Without an uninstaller file
// the shortcuts and the registration are still made.
void WriteUninstallLog();

// DisplayName and UninstallString for the selected language, when it asks
// for a registration.
void WriteUninstallRegistration();
