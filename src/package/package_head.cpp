// The head of a package source file: everything up to the file data area.
#include "common/bytes.h"
#include "package/format.h"
#include "package/package.h"
#include "package/record_walk.h"

uint32_t PackageHeadLength(FileHandle file) {
    if (!FindPackageStart(file)) return 0;
    RecordWalk w = StartRecordWalk(file, gPackage.packageStart);
    RecordHeader h;
    RecordStep step;
    while ((step = NextRecord(&w, &h)) == kRecordNext) {
    }
    if (step != kRecordEnd) return 0;
    // The end record's u32 (the data area's size) belongs to the head.
    if (w.fileSize - h.payload < 4) return 0;
    return h.payload + 4;
}
