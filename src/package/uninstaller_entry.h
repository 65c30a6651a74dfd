// The uninstaller entry's file: the uninstaller program (the package's
// uninstaller record) and then the entry's own decoded data, its texts. The
// entry's size and checksum describe the whole file as installed, so the
// checksum runs on from the program's over the decoded data; an entry that
// declares a size and checksum of 0 is not checked. The install run and
// mksetup's verify and extract all write it with this code.
#pragma once
#include <stdint.h>

#include "common/file_io.h"

struct UninstallerFile {
    uint32_t programSize;  // bytes of the program written first
    uint32_t dataSize;     // decoded bytes after it
    uint32_t checksum;     // of the whole file
    bool diskFull;         // the program was cut short by a full disk
};

inline bool UninstallerEntryChecked(uint32_t declaredSize, uint32_t declaredSum) {
    return declaredSize != 0 || declaredSum != 0;
}

// Writes the program (program, programSize; may be empty) to out, then
// decodes the packed data read through *in (positioned at it), stopping at
// limit decoded bytes. Returns a kDecode... result.
int UnpackUninstallerFile(FileHandle out, FileHandle* in, const uint8_t* program, uint32_t programSize,
                          uint32_t packedSize, uint32_t limit, UninstallerFile* file);
