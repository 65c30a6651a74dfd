/*
 * Creates a new file under the first unused form of a name by counting up its last character.
 */
#include <string.h>

#include "common/file_io.h"

FileHandle FileCreateFirstFree(char* path, char last) {
    size_t end = strlen(path);
    if (!end) return kNoFile;
    char& counter = path[end - 1];
    for (;;) {
        FileHandle h = FileCreateNew(path);
        if (h != kNoFile) return h;
        // If the name is still missing after a failed creation, the failure had some other cause,
        // so counting up would not help.
        if (counter == last || !FileProbe(path)) return kNoFile;
        counter = (char)(counter + 1);
    }
}
