// Splitting a registered uninstall command into the uninstaller's path and
// the arguments stored with it.
#pragma once
#include <stddef.h>

// The registered command is read into a buffer of this size.
const size_t kUninstallCommandSize = 360;

struct UninstallCommand {
    char path[kUninstallCommandSize];
    char arguments[kUninstallCommandSize];  // empty when none were stored
    bool plain;  // a bare path: the uninstaller may be one of ours
};

// True when a file exists at path.
typedef bool (*FileExistsFn)(const char* path);

// Splits command: a quoted path and what follows it, or, for an unquoted
// command that names no existing file as a whole, a path cut after its
// first ".exe" (else ".EXE") when a space follows.
void SplitUninstallCommand(const char* command, FileExistsFn exists, UninstallCommand* out);
