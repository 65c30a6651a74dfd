// libFuzzer entry point of the uninstaller record-stream target (the body is
// in fuzz_uninstall_log.h, which the native regression test replays too).
//
//   fuzz_uninstall_log --write-seeds DIR   writes seed streams
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "builder/records.h"
#include "fuzz_uninstall_log.h"
#include "../unit/uninstaller/stream_fixture.h"

using namespace streamfixture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOneUninstallLog(data, size);
}

static int WriteSeeds(const char* dir) {
    Bytes full;
    AddTexts(full, StandardTexts());
    AddFiles(full, {{".", "a.txt", 0x08}, {"C:\\Shared", "x.dll", 0x05}, {".\\logs", "", 0}});
    AddShortcuts(full, {{1, "C:\\Menu\\Maker\\Product", "C:\\Other\\Product", "Product.lnk"}});
    AddKeys(full, {{0x80000002u, "Software\\Maker\\Product"}, {0x80000001u, "Software\\Maker\\\\Last"}});
    AddPatterns(full, {"*.log", "#TempDir#\\maker\\*.tmp"});
    AddOptions(full, 3, "\"#InstallDir#\\c.exe\" /q", "https://example.invalid/");
    AddFiles(full, {{".\\data", "b.txt", 0}});
    builder::AppendRecord(full, 0x1238, Bytes{1});
    AddEnd(full);
    Bytes small;
    AddTexts(small, {"Uninstall"});
    AddEnd(small);
    const Bytes seeds[] = {full, small, Bytes(full.begin(), full.begin() + full.size() / 2)};
    int n = 0;
    for (const Bytes& s : seeds) {
        std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
        if (!builder::WriteFileBytes(path, s)) return 1;
    }
    printf("wrote %d seeds to %s\n", n, dir);
    return 0;
}

// Handles --write-seeds before libFuzzer sees the arguments.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc >= 3 && strcmp((*argv)[1], "--write-seeds") == 0) exit(WriteSeeds((*argv)[2]));
    return 0;
}
