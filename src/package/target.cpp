// The target record (our own): the language identifier of each slot, the
// automatic choice of the user's language and the 64-bit mark. A damaged
// record is refused as a whole, like every record the loader checks.
#include "package/package.h"

#include "common/bytes.h"
#include "common/text.h"
#include "run/run_control.h"

// Reads the record's payload into gPackage; false when it breaks its layout.
bool ReadTargetRecord(const uint8_t* data, uint32_t size) {
    if (size < target::kLanguageIds) return false;
    uint32_t count = LoadU16(data + target::kCount);
    if (count > (uint32_t)kMaxLanguages || target::kLanguageIds + 2 * count > size) return false;
    gPackage.targetFlags = LoadU32(data + target::kFlags);
    gPackage.targetCount = (int)count;
    for (uint32_t i = 0; i < count; ++i)
        gPackage.languageIds[i] = LoadU16(data + target::kLanguageIds + 2 * i);
    return true;
}

int MatchLanguageSlot(const uint16_t* ids, int count, uint16_t user) {
    // The low 10 bits name the language, the high 6 its region.
    for (int pass = 0; pass < 2; ++pass) {
        uint16_t mask = pass ? 0x3FF : 0xFFFF;
        for (int i = 0; i < count; ++i)
            if (ids[i] && (ids[i] & mask) == (user & mask)) return i;
    }
    return -1;
}

void DeriveDefaultFolder(const uint8_t* record, uint32_t size, char* folder);

void DeriveDefaultFolders() {
    for (int i = 0; i < gPackage.languageCount; ++i) {
        LanguageSlot& s = gPackage.slots[i];
        DeriveDefaultFolder(s.language.data, s.language.size, s.folder);
    }
    if (gPackage.currentSlot >= 0)
        CopyBounded(gRun.installFolder, kPathSize, gPackage.slots[gPackage.currentSlot].folder);
}

void DropLanguagePage() {
    for (int i = 0; i < gPackage.languageCount; ++i) {
        uint8_t* seq = gPackage.slots[i].language.data + lang::kPageSequence;
        int kept = 0;
        for (int j = 0; j < (int)lang::kPageSequenceSize; ++j)
            if (seq[j] != kLanguagePageNumber) seq[kept++] = seq[j];
        while (kept < (int)lang::kPageSequenceSize) seq[kept++] = 0xFF;
    }
}
