// Fuzz target over the uninstaller's record stream: the input is the bytes
// behind the program image. Each run reads it, then decodes every record the
// way the uninstaller does; the same bytes also go through the image-end
// computation.
//
//   fuzz_uninstall_log --write-seeds DIR   writes seed streams
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "builder/records.h"
#include "uninstaller/uninstall_paths.h"
#include "uninstaller/uninstall_records.h"
#include "../unit/uninstaller/stream_fixture.h"

using namespace streamfixture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    volatile size_t sink = ImageEnd(data, size);
    if (ReadUninstallRecords(data, size) == kRecordsOk) {
        char text[64], key[260], value[260], path[260];
        for (int i = 0; i < kTextCount; ++i) {
            RecordText(i, text, sizeof text);
            sink += strlen(text);
        }
        FileRecord f;
        for (uint32_t i = 0; i < gRecords.fileCount; ++i)
            if (GetFileRecord(i, &f) && RecordFolderPath(f.folder, "C:\\App", path))
                sink += IsProtectedFolder(nullptr, path) + strlen(f.name);
        ShortcutRecord s;
        for (uint32_t i = 0; i < gRecords.shortcutCount; ++i)
            if (GetShortcutRecord(i, &s)) sink += s.depth + strlen(s.folder) + strlen(s.actual) + strlen(s.link);
        uint32_t root = 0;
        for (uint32_t i = 0; i < gRecords.keyCount; ++i)
            if (GetKeyRecord(i, &root, path, sizeof path)) sink += SplitRegistryPath(path, key, value);
        for (uint32_t i = 0; i < gRecords.patternCount; ++i) sink += strlen(PatternAt(i));
        if (RecordCommand()) sink += strlen(RecordCommand());
        if (RecordDocument()) sink += strlen(RecordDocument());
    } else {
        char text[64];
        RecordText(kTextCannotRead, text, sizeof text);
        sink += strlen(text);
    }
    (void)sink;
    ResetUninstallRecords();
    return 0;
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
