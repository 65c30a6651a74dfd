// libFuzzer entry point of the uninstaller record-stream target (the body is
// in fuzz_uninstall_log.h, which the native regression test replays too).
//
//   fuzz_uninstall_log --write-seeds DIR   writes seed streams
#include <string>

#include "fuzz_uninstall_log.h"
#include "seeds.h"
#include "../unit/uninstaller/stream_fixture.h"

using namespace streamfixture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOneUninstallLog(data, size);
}

static std::vector<Bytes> Seeds() {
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
    return {full, small, Bytes(full.begin(), full.begin() + full.size() / 2)};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return HandleWriteSeeds(argc, argv, Seeds); }
