// The package fuzz target's body, shared by the libFuzzer entry point
// (fuzz_package.cpp) and the native test that replays the saved inputs.
// The input is everything after the signature (records, end record, data
// area). Each run loads it, then walks every language's strings, file
// entries and the page layouts the way the program reads them in place.
#pragma once
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "builder/records.h"
#include "common/bytes.h"
#include "package/format.h"
#include "package/package.h"
#include "package/solid_blocks.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

namespace fuzzpackage {

inline int NoMessage(const char*, unsigned) { return kIdOk; }

inline void Walk() {
    volatile size_t sink = 0;
    for (int slot = 0; slot < gPackage.languageCount; ++slot) {
        SelectLanguage(slot);
        for (int g = 0; g < kStringGroupCount; ++g)
            for (int i = 0; i < 40; ++i) sink += strlen(LookupString(g, i));
        for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
            uint32_t size = 0;
            uint8_t* e = FileEntryAt(i, &size);
            for (int k = 0; k < entry::kStringCount; ++k) sink += strlen(FileEntryString(e, size, k));
        }
        for (uint32_t f : lang::kStringFields) {
            const char* s = LanguageString(f);
            if (s) sink += strlen(s);
        }
    }
    for (int page = 0; page < kPageCount; ++page) {
        uint32_t size = 0;
        const uint8_t* l = PageLayout(page, &size);
        if (!l) continue;
        uint16_t body = LoadU16(l + layout::kBodyCount);
        uint32_t at = LoadU32(l + layout::kBodyEntries);
        for (uint32_t i = 0; i < body; ++i) sink += l[at + i * layout::kControlEntrySize];
    }
    (void)sink;
}

// Every entry's bytes through its solid block, the blocks decoded from the
// input's data area.
inline void WalkSolidBlocks(const std::string& path) {
    gStream.current = FileOpenRead(path.c_str());
    if (gStream.current == kNoFile) return;
    volatile uint32_t sink = 0;
    if (FileSeek(gStream.current, gPackage.dataStart)) {
        for (int slot = 0; slot < gPackage.languageCount; ++slot)
            for (uint32_t i = 0; i < gPackage.slots[slot].entryCount; ++i) {
                uint32_t size = 0;
                const uint8_t* e = SlotFileEntryAt(slot, i, &size);
                const uint8_t* bytes = nullptr;
                if (SolidEntryBytes(slot, i, &bytes) == kDecodeOk)
                    sink += ChecksumBlock(0, bytes, LoadU32(e + entry::kFileSize));
            }
    }
    (void)sink;
    if (gStream.current != kNoFile) FileClose(gStream.current);
    gStream.current = kNoFile;
    ReleaseSolidBlock();
}

}  // namespace fuzzpackage

inline int FuzzOnePackage(const uint8_t* data, size_t size) {
    using namespace fuzzpackage;
    static const std::string path = "/dev/shm/setupkit-fuzz-" + std::to_string(getpid());
    builder::Bytes file = builder::MakeTestStub();
    builder::PutBytes(file, kSignature, sizeof kSignature);
    file.insert(file.end(), data, data + size);
    if (!builder::WriteFileBytes(path, file)) return 0;

    ResetRunControl();
    ResetStreamState();
    gUi = UiHooks();
    gUi.showMessage = NoMessage;
    gRun.screenWidth = 1024;
    gRun.screenHeight = 768;
    gRun.stageNumber = size & 1 ? 0 : 1;  // both load modes
    CopyBounded(gRun.setupPath, kPathSize, path.c_str());
    if (LoadPackage()) {
        Walk();
        WalkSolidBlocks(path);
    }
    if (size >= 4) ChooseBackground(data, (uint32_t)size, 1024, 768);
    ResetPackageState();
    unlink(path.c_str());
    return 0;
}

