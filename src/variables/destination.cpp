#include <string.h>

#include "common/text.h"
#include "variables/destination.h"
#include "variables/variables.h"

char gDestination[kDestinationSize];

const char* LastComponent(const char* name) {
    return name + LastBackslash(name) + 1;
}

bool ReplaceExtension(char* out, uint32_t cap, const char* path, const char* ext) {
    if (!CopyBounded(out, cap, path)) return false;
    // Only a dot in the last component starts an extension.
    if (char* dot = FindExtension(out)) *dot = 0;
    return AppendBounded(out, cap, ext);
}

void TakeBrowsedFolder(char* folder, uint32_t cap, const char* chosen, const char* displayName) {
    CopyBounded(folder, cap, chosen);
    TrimValueBackslash(folder);
    if (!displayName || !*displayName) return;
    size_t n = strlen(folder), m = strlen(displayName);
    // The name must start a character of its own: right after a backslash.
    bool named = m <= n && (m == n || LastBackslash(folder) == (int)(n - m - 1)) &&
                 EqualsNoCase(folder + n - m, displayName);
    if (named) return;
    AddBackslash(folder, cap);
    AppendBounded(folder, cap, displayName);
}
