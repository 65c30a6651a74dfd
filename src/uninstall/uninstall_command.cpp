/*
 * Splits a registered uninstall command into a path and the arguments after it, keeping plain true
 * only when no arguments were kept. A quoted path runs to its closing quote; an unquoted command
 * is first taken whole and cut only when that whole string names no existing file.
 */
#include "uninstall/uninstall_command.h"

#include <string.h>

#include "common/text.h"

static const char* SkipSpaces(const char* s) {
    while (*s == ' ') ++s;
    return s;
}

void SplitUninstallCommand(const char* command, FileExistsFn exists, UninstallCommand* out) {
    out->path[0] = 0;
    out->arguments[0] = 0;
    out->plain = true;

    // "path" arguments
    if (command[0] == '"') {
        const char* start = command + 1;
        const char* close = strchr(start, '"');
        size_t n = close ? (size_t)(close - start) : strlen(start);
        if (n >= sizeof out->path) n = sizeof out->path - 1;
        memcpy(out->path, start, n);
        out->path[n] = 0;
        if (close) {
            const char* rest = SkipSpaces(close + 1);
            if (*rest) {
                CopyBounded(out->arguments, sizeof out->arguments, rest);
                out->plain = false;
            }
        }
    } else {
        CopyBounded(out->path, sizeof out->path, command);
    }
    if (out->arguments[0] || exists(out->path)) return;

    // path.exe arguments, unquoted: cut after the first extension a space follows.
    char* ext = strstr(out->path, ".exe");
    if (!ext) ext = strstr(out->path, ".EXE");
    if (!ext || ext[4] != ' ') return;
    ext[4] = 0;
    const char* rest = SkipSpaces(ext + 5);
    if (*rest) {
        CopyBounded(out->arguments, sizeof out->arguments, rest);
        out->plain = false;
    }
}
