// Install variables: names between two '#' characters ("#InstallDir#",
// "#AllUsersDesktop#", ...) replaced by folders, user entries or pieces of
// the date. The expansion is plain text work; the value of one name comes
// from a resolver that the Win32 shell supplies.
#pragma once
#include <stddef.h>
#include <stdint.h>

const size_t kExpansionBufferSize = 65500;
const size_t kVariableNameBuffer = 261;  // a resolver may write 260 bytes + NUL

// Replaces the name held in buffer (at least 261 bytes) by its value.
typedef void (*VariableResolver)(char* buffer);

// Expands text into dest (capacity bytes, cut and terminated); returns the
// length of the complete expansion. dest may be null (measure only) or the
// same buffer as text.
size_t ExpandVariables(char* dest, const char* text, size_t capacity);

// Removes one trailing backslash from values longer than 3 characters.
void TrimValueBackslash(char* value);
