#include <string.h>

#include "common/text.h"
#include "variables/destination.h"
#include "variables/variables.h"

char gDestination[kDestinationSize];

const char* LastComponent(const char* name) {
    const char* slash = strrchr(name, '\\');
    return slash ? slash + 1 : name;
}

bool ReplaceExtension(char* out, uint32_t cap, const char* path, const char* ext) {
    if (!CopyBounded(out, cap, path)) return false;
    // Only a dot in the last component starts an extension.
    char* dot = strrchr(out, '.');
    char* slash = strrchr(out, '\\');
    if (dot && (!slash || dot > slash)) *dot = 0;
    return AppendBounded(out, cap, ext);
}

void TakeBrowsedFolder(char* folder, uint32_t cap, const char* chosen, const char* displayName) {
    CopyBounded(folder, cap, chosen);
    TrimValueBackslash(folder);
    if (!displayName || !*displayName) return;
    size_t n = strlen(folder), m = strlen(displayName);
    bool named = m <= n && EqualsNoCase(folder + n - m, displayName) &&
                 (m == n || folder[n - m - 1] == '\\');
    if (named) return;
    if (n && folder[n - 1] != '\\') AppendBounded(folder, cap, "\\");
    AppendBounded(folder, cap, displayName);
}
