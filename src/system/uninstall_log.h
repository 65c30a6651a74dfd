// Encoding of the uninstall log the finish step appends to the uninstaller
// file: record headers, log strings, the place and flags of a file record.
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

