// The command lines the programs form to start a program or open a
// document: quoting, cutting to the system's limit, web addresses.
#pragma once
#include <stddef.h>

// Longest command line a started program gets, terminator included.
const size_t kCommandLineSize = 520;

// The command line for a program: the path in double quotes, then one space
// and the arguments when there are any, cut to cap bytes (terminator included).
void FormatCommandLine(char* out, size_t cap, const char* path, const char* arguments);
// True for an http:// or https:// address (any case).
bool IsWebAddress(const char* path);
// The fallback command for a document: the command registered for its type
// cut at "%1" in quotes (or else at %1), then one space and the path.
void FormatOpenCommand(char* out, size_t cap, const char* registered, const char* path);
