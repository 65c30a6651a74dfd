// Seed inputs of the fuzz targets: every target answers
// "--write-seeds DIR" by writing its seeds there as seed-0, seed-1, ...
// (scripts/fuzz starts each corpus from them) and exits.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "builder/records.h"

// Writes seeds to DIR/seed-<n> in their order and prints how many. Returns 0
// when all were written, 1 when one could not be.
inline int WriteSeedFiles(const char* dir, const std::vector<builder::Bytes>& seeds) {
    int n = 0;
    for (const builder::Bytes& s : seeds) {
        std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
        if (!builder::WriteFileBytes(path, s)) return 1;
    }
    printf("wrote %d seeds to %s\n", n, dir);
    return 0;
}

// Text seeds as bytes, without their NULs.
inline std::vector<builder::Bytes> TextSeeds(const std::vector<const char*>& texts) {
    std::vector<builder::Bytes> seeds;
    for (const char* s : texts) seeds.push_back(builder::Bytes(s, s + strlen(s)));
    return seeds;
}

// For LLVMFuzzerInitialize: handles --write-seeds DIR before libFuzzer sees
// the arguments, by writing makeSeeds() there and exiting with its result.
inline int HandleWriteSeeds(int* argc, char*** argv, std::vector<builder::Bytes> (*makeSeeds)()) {
    if (*argc >= 3 && strcmp((*argv)[1], "--write-seeds") == 0) exit(WriteSeedFiles((*argv)[2], makeSeeds()));
    return 0;
}
