/*
 * Forms command lines: a quoted path with optional arguments, a case-insensitive web-address test,
 * and a document command cut from a registered template. Every copy is bounded by cap, so overlong
 * input is cut rather than overrunning out.
 */
#include "run/command_text.h"

#include <string.h>

#include "common/text.h"

void FormatCommandLine(char* out, size_t cap, const char* path, const char* arguments) {
    CopyBounded(out, cap, "\"");
    AppendBounded(out, cap, path);
    AppendBounded(out, cap, "\"");
    if (arguments && *arguments) {
        AppendBounded(out, cap, " ");
        AppendBounded(out, cap, arguments);
    }
}

namespace {

bool StartsWithNoCase(const char* text, const char* prefix) {
    // Only text is folded to lower case, so every prefix passed in must already be lower case.
    for (; *prefix; ++text, ++prefix) {
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
        if (a != b) return false;  // also at the end of text
    }
    return true;
}

}  // namespace

bool IsWebAddress(const char* path) {
    return StartsWithNoCase(path, "http://") || StartsWithNoCase(path, "https://");
}

void FormatOpenCommand(char* out, size_t cap, const char* registered, const char* path) {
    CopyBounded(out, cap, registered);
    // The quoted form is tried first so its quotes go too: "app.exe \"%1\"" becomes "app.exe ",
    // and anything after %1 is dropped before the space and path are added.
    char* cut = strstr(out, "\"%1\"");
    if (!cut) cut = strstr(out, "%1");
    if (cut) *cut = 0;
    AppendBounded(out, cap, " ");
    AppendBounded(out, cap, path);
}
