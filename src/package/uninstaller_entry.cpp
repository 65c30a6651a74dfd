/*
 * Writes the uninstaller program, noting how many of its bytes reached the disk, then decodes the
 * entry's data after it with the program's checksum as the seed.
 */
#include "package/uninstaller_entry.h"
#include "package/stream.h"

int UnpackUninstallerFile(FileHandle out, FileHandle* in, const uint8_t* program, uint32_t programSize,
                          uint32_t packedSize, uint32_t limit, UninstallerFile* file) {
    *file = UninstallerFile();
    if (program && programSize) {
        uint32_t put = 0;
        bool wrote = FileWrite(out, program, programSize, &put);
        file->programSize = put;
        if (!wrote || put != programSize) {
            file->diskFull = wrote;  // a short write without an error
            return kDecodeWriteFailure;
        }
    }
    // With no program the seed is 0, so the sum covers the decoded data alone.
    uint32_t seed = program && programSize ? ChecksumBlock(0, program, programSize) : 0;
    file->checksum = seed;
    return UnpackToFile(out, in, packedSize, &file->dataSize, &file->checksum, seed, limit);
}
