// Checksum of a file already on disk, read in 16 KiB blocks.
#include "common/checksum.h"
#include "common/file_io.h"
#include "common/memory.h"
#include "install/install.h"

// Sums a file's contents with ChecksumUpdate block by block and reports its length; a missing file
// gives 0 and size 0, and a failed allocation returns 0 before opening.
const uint32_t kChecksumBlock = 16384;

uint32_t FileChecksum(const char* path, uint32_t* size) {
    if (size) *size = 0;
    uint8_t* block = (uint8_t*)AllocBlock(kChecksumBlock);
    if (!block) return 0;
    uint32_t sum = 0, total = 0;
    FileHandle file = FileOpenRead(path);
    if (file != kNoFile) {
        uint32_t got = 0;
        // A read error ends the loop, keeping the sum of the blocks read so far.
        while (FileRead(file, block, kChecksumBlock, &got) && got) {
            sum = ChecksumUpdate(sum, block, got);
            total += got;
        }
        FileClose(file);
    }
    FreeBlock(block);
    if (size) *size = total;
    return sum;
}
