// The head of a package source file: everything up to the file data area.
#include "common/bytes.h"
#include "package/format.h"
#include "package/package.h"

uint32_t PackageHeadLength(FileHandle file) {
    if (!FindPackageStart(file)) return 0;
    uint32_t fileSize = FileSize(file);
    uint32_t at = gPackage.packageStart;
    if (fileSize == 0xFFFFFFFFu) return 0;
    for (;;) {
        uint8_t header[8];
        uint32_t got = 0;
        if (!FileSeek(file, at) || !FileRead(file, header, sizeof header, &got) || got != sizeof header)
            return 0;
        uint16_t type = LoadU16(header);
        uint32_t size = LoadU32(header + 4);
        at += sizeof header;
        if (type == kEndRecordType) break;
        // A record must end inside the file: a damaged size ends the walk.
        if (size > fileSize - at) return 0;
        at += size;
    }
    // The end record's u32 (the data area's size) belongs to the head.
    if (fileSize - at < 4) return 0;
    return at + 4;
}
