// The uninstall log the finish step appends to the uninstaller file: a file
// section (every file and folder the install left in place), the shortcut
// section, the language's uninstaller block and the end record that marks
// the file as carrying a log. Also the uninstall registration that lets the
// system find the uninstaller.
#pragma once
#include <stdint.h>

#include "common/file_io.h"

// Pieces of the log. Write errors are not reported: a log that cannot be
// written does not stop the finish step.
void WriteLogBytes(FileHandle log, const void* data, uint32_t n);
// A record header: u16 type, u16 flags, u32 size of what follows.
void WriteLogHeader(FileHandle log, uint16_t type, uint16_t flags, uint32_t size);
// A log string: u16 byte count and the bytes, without terminator.
void WriteLogString(FileHandle log, const char* text);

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
