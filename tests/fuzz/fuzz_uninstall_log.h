// The uninstaller record-stream fuzz target's body, shared by the libFuzzer
// entry point (fuzz_uninstall_log.cpp) and the native test that replays the
// saved inputs. The input is the bytes behind the program image. Each run
// reads it, then decodes every record the way the uninstaller does; the same
// bytes also go through the image-end computation.
#pragma once
#include <stdint.h>
#include <string.h>

#include "uninstaller/uninstall_paths.h"
#include "uninstaller/uninstall_records.h"

inline int FuzzOneUninstallLog(const uint8_t* data, size_t size) {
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
            if (GetKeyRecord(i, &root, path, sizeof path) && SplitRegistryPath(path, key, value) == kRegistryKey)
                while (ParentKeyBelowTopLevel(key)) sink += IsNewKeyParent(root, key);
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
