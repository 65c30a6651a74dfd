// Disk space arithmetic shared by the disk check and the folder page.
#include "install/disk_space.h"

#include "common/bytes.h"
#include "install/install.h"
#include "package/package.h"

uint32_t FreeKBFromBytes(uint64_t freeBytes) {
    // At 1,024 in the high half the bytes reach 4 TiB; below that, bytes / 1024 always fits in 32
    // bits.
    if ((freeBytes >> 32) >= 1024) return kSpaceHuge;
    return (uint32_t)(freeBytes / 1024);
}

// Dividing by 256 first and by 4 afterwards keeps the product small: 4,096-byte clusters with
// 1,000 free give 16 × 1,000 / 4 = 4,000 KB.
uint32_t FreeKBFromClusters(uint32_t clusterBytes, uint32_t freeClusters) {
    // The old call reports at most 2 GiB, where 32 bits suffice; a system
    // that reports more must not wrap around to a small figure.
    uint64_t kb = (uint64_t)(clusterBytes / 256) * freeClusters / 4;
    return kb >= kSpaceHuge ? kSpaceHuge : (uint32_t)kb;
}

uint32_t ClusterKB(uint32_t clusterBytes) {
    // Rounds up, so 512-byte clusters count as 1 KB.
    uint32_t kb = (uint32_t)(((uint64_t)clusterBytes + 1023) / 1024);
    return kb ? kb : 1;
}

uint32_t RoundUpToCluster(uint32_t size, uint32_t clusterBytes) {
    // 5,000 bytes with 4,096-byte clusters leave a rest of 904, so the result is 5,000 - 904 +
    // 4,096 = 8,192.
    uint32_t rest = size % clusterBytes;
    return rest ? size - rest + clusterBytes : size;
}

SpaceTally MakeSpaceTally(uint32_t clusterKB) {
    SpaceTally t;
    t.clusterBytes = (clusterKB ? clusterKB : 1) * 1024;
    t.total = 0;
    t.largest = 0;
    return t;
}

static void KeepLargest(SpaceTally* tally, uint32_t need) {
    if (need > tally->largest) tally->largest = need;
}

void TallyEstimated(SpaceTally* tally, uint32_t size) {
    uint32_t need = RoundUpToCluster(size, tally->clusterBytes);
    tally->total += need;
    KeepLargest(tally, need);
}

void TallyNew(SpaceTally* tally, uint32_t size) {
    tally->total += RoundUpToCluster(size, tally->clusterBytes);
}

void TallyReplacing(SpaceTally* tally, uint32_t size, uint32_t existingSize) {
    uint32_t need = RoundUpToCluster(size, tally->clusterBytes);
    uint32_t existing = RoundUpToCluster(existingSize, tally->clusterBytes);
    // A replacement no larger than the old file adds nothing.
    if (need > existing) tally->total += need - existing;
    KeepLargest(tally, need);
}

bool SpaceTooSmall(const SpaceTally& tally, uint32_t freeKB) {
    if (freeKB == kSpaceUnknown) return false;
    // With largest 8,192 and total 20,480 the requirement is 28 KB, which fails against 28 free KB
    // because equality counts as too small.
    uint32_t required =
        (RoundUpToCluster(tally.largest, tally.clusterBytes) + tally.total) / 1024;
    return required >= freeKB;
}

uint32_t FreeSpaceMB(uint32_t freeKB) {
    if (freeKB == kSpaceUnknown) freeKB = 0;
    // Rounds up, so 1 KB shows as 1 MB.
    return (uint32_t)(freeKB + 1023u) / 1024u;
}

uint32_t PackageSpaceBytes(uint32_t clusterBytes) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        // An entry that FileEntryAt does not return is skipped.
        if (!e) continue;
        sum += RoundUpToCluster(FieldU32(e, size, entry::kFileSize), clusterBytes);
    }
    return sum;
}

uint32_t RequiredSpaceMB(uint32_t bytes) {
    return (uint32_t)(bytes + 1048575u) / 1048576u;
}
