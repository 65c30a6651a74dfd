// Disk space arithmetic: free space in KB from what the system reports, file
// sizes rounded up to whole clusters, the sums the disk check compares and
// the MB figures the folder page shows. FreeSpaceKB, DiskCheck (install.h)
// and SpaceFigures gather the inputs from the system and the package.
//
// Free space is an unsigned count of KB with two reserved values:
// kSpaceUnknown (-1) and kSpaceHuge (-2, at least 4 TiB). Sizes and sums are
// unsigned 32-bit byte counts; more than 4 GiB of file data does not fit.
#pragma once
#include <stdint.h>

// DiskCheck result bits.
enum : int {
    kDiskTooSmall = 0x1,  // not enough free space
    kDiskFileInUse = 0x2, // a file that must not be in use is; its path is gRun.runErrorArg
};

// Free KB from the bytes available to the caller; kSpaceHuge from 4 TiB up.
uint32_t FreeKBFromBytes(uint64_t freeBytes);
// Free KB from a cluster size in bytes and a count of free clusters;
// kSpaceHuge when that does not fit.
uint32_t FreeKBFromClusters(uint32_t clusterBytes, uint32_t freeClusters);
// A cluster size in KB, rounded up, at least 1.
uint32_t ClusterKB(uint32_t clusterBytes);
// size rounded up to a multiple of clusterBytes (clusterBytes > 0).
uint32_t RoundUpToCluster(uint32_t size, uint32_t clusterBytes);

// What the files of a run will take on the destination drive.
struct SpaceTally {
    uint32_t clusterBytes;  // cluster size in bytes, at least 1,024
    uint32_t total;         // bytes the files add to the drive
    uint32_t largest;       // largest file that is written beside an old one
};

SpaceTally MakeSpaceTally(uint32_t clusterKB);
// A file counted without looking at its destination: its whole size is
// added, and it may need head room as a temporary copy.
void TallyEstimated(SpaceTally* tally, uint32_t size);
// A file whose destination holds nothing yet.
void TallyNew(SpaceTally* tally, uint32_t size);
// A file that replaces an existing one of existingSize bytes: only what it
// grows by is added; it is written under a temporary name first, so its
// whole size counts as head room.
void TallyReplacing(SpaceTally* tally, uint32_t size, uint32_t existingSize);
// True when the drive is too small: the largest file once more as head room
// plus the total, in KB, is not below freeKB. Unknown free space never
// fails, and neither does kSpaceHuge.
bool SpaceTooSmall(const SpaceTally& tally, uint32_t freeKB);

// The folder page's free figure in MB: unknown counts as 0, and the
// unsigned arithmetic turns kSpaceHuge into 0 as well.
uint32_t FreeSpaceMB(uint32_t freeKB);
// Sum of the sizes of every file entry of the current language, each
// rounded up to clusterBytes (no entry is left out).
uint32_t PackageSpaceBytes(uint32_t clusterBytes);
// A byte count in MB, rounded up.
uint32_t RequiredSpaceMB(uint32_t bytes);

// The folder page's two figures for the installation folder's drive.
void SpaceFigures(uint32_t* freeMB, uint32_t* requiredMB);
