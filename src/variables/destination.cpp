#include <string.h>

#include "common/text.h"
#include "variables/destination.h"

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
