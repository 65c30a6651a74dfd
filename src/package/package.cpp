// LoadPackage: finds the package signature in the package source file,
// reads every record up to the end record, checks each record the program
// reads in place, and makes a language current.
#include "package/package.h"
#include "package/record_walk.h"

#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "package/dib.h"
#include "package/solid_blocks.h"
#include "package/stream.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

// The one package state. ResetPackageState returns it to its initial values.
PackageState gPackage = {};

void DeriveDefaultFolder(const uint8_t* record, uint32_t size, char* folder);
bool ReadTargetRecord(const uint8_t* data, uint32_t size);

// Clears the pointer and size after freeing, so a later null check sees the block as absent and a
// second free does nothing with it.
static void FreeBlockOf(RecordBlock* b) {
    FreeBlock(b->data);
    b->data = nullptr;
    b->size = 0;
}

// Every payload and buffer is freed before the memset, which would otherwise lose the pointers.
// The fields whose absent value is not zero are then restored.
void ResetPackageState() {
    FreeBlockOf(&gPackage.config);
    FreeBlockOf(&gPackage.pictures);
    FreeBlockOf(&gPackage.background);
    FreeBlockOf(&gPackage.title);
    FreeBlockOf(&gPackage.titleStyle);
    FreeBlockOf(&gPackage.uninstaller);
    for (LanguageSlot& s : gPackage.slots) {
        FreeBlockOf(&s.language);
        FreeBlockOf(&s.fileList);
        FreeBlockOf(&s.iniList);
        FreeBlockOf(&s.registryList);
        FreeBlockOf(&s.textEditList);
        FreeBlockOf(&s.uninstallerBlock);
        FreeBlockOf(&s.solidBlocks);
        FreeBlock(s.folder);
        FreeBlock(s.entryOffsets);
    }
    FreeBlock(gPackage.scanBuffer);
    memset(&gPackage, 0, sizeof gPackage);
    // -1 and 0xFFFF mean no slot selected yet, no target record and no fixed page record. Every
    // other field means absent as zero.
    gPackage.currentSlot = -1;
    gPackage.targetCount = -1;
    gPackage.fixedPage = 0xFFFF;
}

void FreePackage() { ResetPackageState(); }

// Reads up to kScanMaxBytes from kScanStart into scanBuffer, which stays allocated until the next
// scan or reset, and tests each position in turn for the signature.
int FindPackageStart(FileHandle file) {
    uint32_t fileSize = FileSize(file);
    // 0xFFFFFFFF is the size call's failure value.
    if (fileSize == 0xFFFFFFFFu) return 0;
    uint32_t n = fileSize < kScanMaxBytes ? fileSize : kScanMaxBytes;
    FreeBlock(gPackage.scanBuffer);
    gPackage.scanBuffer = (uint8_t*)AllocBlock((size_t)n + 8);
    if (!gPackage.scanBuffer || !FileSeek(file, kScanStart)) return 0;
    uint32_t got = 0;
    if (!FileRead(file, gPackage.scanBuffer, n, &got)) return 0;
    // The signature starts at or after file offset 1020 (8 bytes into the
    // buffer) and must end within the first 2,000,000 bytes.
    const uint32_t first = kSignatureMinOffset - kScanStart;
    const uint32_t n6 = sizeof kMaskedSignature;
    // The got >= n6 test keeps got - n6 from wrapping: when fewer bytes were read than the
    // signature's length, the loop never starts.
    for (uint32_t i = first; got >= n6 && i <= got - n6; ++i) {
        const uint8_t* p = gPackage.scanBuffer + i;
        uint32_t k = 0;
        while (k < n6 && (uint8_t)(p[k] ^ kSignatureMask) == kMaskedSignature[k]) ++k;
        if (k == n6) {
            // packageStart is the file offset just past the signature, where the first record
            // header begins.
            gPackage.packageStart = kScanStart + i + n6;
            return 1;
        }
    }
    return 0;
}

// Compressed payloads larger than this are refused: records hold settings,
// texts, layouts, pictures and the uninstaller program, never file data.
static const uint32_t kMaxRecordPayload = 64u * 1024 * 1024;

// Uncompressed payloads are read as they stand. Compressed ones start with the u32 unpacked size
// and are decoded by UnpackToMemory into a block of that size. out is cleared first, so every
// failure leaves it null and empty.
int LoadRecordPayload(FileHandle file, uint16_t flags, uint32_t size, RecordBlock* out) {
    out->data = nullptr;
    out->size = 0;
    uint32_t pos = FileTell(file), fileSize = FileSize(file);
    // pos > fileSize is tested first so that fileSize - pos cannot wrap. For example, pos 100 in a
    // 150-byte file leaves 50 bytes, so size 60 fails.
    if (pos == 0xFFFFFFFFu || fileSize == 0xFFFFFFFFu || pos > fileSize || size > fileSize - pos)
        return kLoadReadFailure;  // the payload would run past the end of the file
    if (!(flags & kRecordCompressed)) {
        uint8_t* block = (uint8_t*)AllocBlock(size + 1);  // +1: a spare NUL after text records
        if (!block) return kLoadOutOfMemory;
        uint32_t got = 0;
        if (!FileRead(file, block, size, &got) || got != size) {
            FreeBlock(block);
            return kLoadReadFailure;
        }
        out->data = block;
        out->size = size;
        return 0;
    }
    // u32 unpacked size, then a packed item (method byte + stream).
    uint8_t head[4];
    uint32_t got = 0;
    if (size < kCompressedPayloadHeader) return kLoadDecodeFailure;
    if (!FileRead(file, head, 4, &got) || got != 4) return kLoadReadFailure;
    uint32_t unpacked = LoadU32(head);
    // The unpacked size is bounded before it is allocated, so a damaged size field cannot ask for
    // a huge block.
    if (unpacked > kMaxRecordPayload) return kLoadDecodeFailure;
    uint8_t* block = (uint8_t*)AllocBlock((size_t)unpacked + 1);
    if (!block) return kLoadOutOfMemory;
    FileHandle in = file;
    // The packed item is the payload less its four size bytes.
    int r = UnpackToMemory(block, &in, unpacked, size - 4);
    if (r != kDecodeOk) {
        FreeBlock(block);
        // Decoder results map to the loader's errors: no memory gives 5, a read failure gives 1,
        // and anything else gives 31.
        return r == kDecodeNoMemory ? kLoadOutOfMemory : r == kDecodeReadFailure ? kLoadReadFailure
                                                                                 : kLoadDecodeFailure;
    }
    out->data = block;
    out->size = unpacked;
    return 0;
}

// Replaces *dest by a freshly loaded payload (a repeated record keeps the last).
static int LoadInto(FileHandle file, uint16_t flags, uint32_t size, RecordBlock* dest) {
    RecordBlock b;
    int r = LoadRecordPayload(file, flags, size, &b);
    if (r) return r;
    // The old block is freed only after the new payload loaded, so a failed load leaves *dest as
    // it was.
    FreeBlockOf(dest);
    *dest = b;
    return 0;
}

// The page sequence gets the closing page appended: the first 0xFF among its
// first 14 bytes becomes 13, followed by 0xFF.
static void AppendClosingPage(uint8_t* record) {
    // For example, the sequence 0,1,5,0xFF becomes 0,1,5,kClosingPage,0xFF. Without a 0xFF in the
    // first 14 bytes the record stays unchanged.
    uint8_t* seq = record + lang::kPageSequence;
    for (int j = 0; j < 14; ++j) {
        if (seq[j] == 0xFF) {
            seq[j] = kClosingPage;
            seq[j + 1] = 0xFF;
            return;
        }
    }
}

// The record holds a u32 count, then count u32 offsets from the record's start. Each offset is
// either 0 or the start of a DIB inside the record.
static bool ValidPictureList(const uint8_t* data, uint32_t size) {
    ByteCursor c = MakeCursor(data, size);
    uint32_t count = ReadU32(&c);
    // The count must fit in the bytes after it. A 20-byte record holds at most (20 - 4) / 4 = 4
    // offsets, so the reads in the loop stay inside the record.
    if (!c.ok || count > (size - 4) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = ReadU32(&c);
        if (offset == 0) continue;  // an empty slot: that picture number paints nothing
        // IsValidDib sees only the bytes from the offset to the record's end.
        if (offset >= size || !IsValidDib(data + offset, size - offset)) return false;
    }
    return true;
}

// These record types attach to the most recently loaded language, so they are invalid before the
// first language record.
static bool IsPerLanguage(uint16_t type) {
    return type == kFileListRecord || type == kIniListRecord || type == kRegistryListRecord ||
           type == kTextEditListRecord || type == kUninstallerBlockRecord || type == kSolidBlockRecord;
}

// Handles one record whose header was just read; the file stands at its
// payload. Returns 0 or a load error.
struct LoadWalk {
    FileHandle file;
    // Set when gRun.stageNumber is nonzero. Such a run skips pictures, backgrounds and the screen
    // size list, and counts as complete only when no file data follows the end record.
    bool stageRun;
    // Background records still to skip before the one to load; -1 loads none. The screen size list
    // sets it.
    int backgroundCountdown;
    // Set by a fixed page record, or at the end record when the data area meets this run's rule.
    bool complete;
    // Set once the end record was reached.
    bool ended;
};

// Per-language records go to slot languageCount - 1, the last language loaded. A handler need not
// read its whole payload, because the walk seeks to the next header itself.
static int HandleRecord(LoadWalk* w, uint16_t type, uint16_t flags, uint32_t size) {
    int slot = gPackage.languageCount - 1;
    if (IsPerLanguage(type) && slot < 0) return kLoadInvalidData;  // before any language
    LanguageSlot* s = slot >= 0 ? &gPackage.slots[slot] : nullptr;
    switch (type) {
    case kConfigRecord: {
        int r = LoadInto(w->file, flags, size, &gPackage.config);
        if (r) return r;
        // A record that fails validation stops the whole load with kLoadInvalidData.
        return ValidateConfigRecord(gPackage.config.data, gPackage.config.size) ? 0
                                                                                 : kLoadInvalidData;
    }
    case kPictureListRecord: {
        if (w->stageRun) return 0;
        int r = LoadInto(w->file, flags, size, &gPackage.pictures);
        if (r) return r;
        return ValidPictureList(gPackage.pictures.data, gPackage.pictures.size) ? 0
                                                                                 : kLoadInvalidData;
    }
    case kBackgroundRecord: {
        if (w->stageRun) return 0;
        // For example, if the list chose index 2, the first two background records are skipped (2
        // to 1, then 1 to 0). The third is loaded, and the countdown becomes -1 so that later ones
        // are skipped.
        if (w->backgroundCountdown != 0) {
            if (w->backgroundCountdown > 0) --w->backgroundCountdown;
            return 0;
        }
        w->backgroundCountdown = -1;
        int r = LoadInto(w->file, flags, size, &gPackage.background);
        if (r) return r;
        return IsValidBitmapFile(gPackage.background.data, gPackage.background.size)
                   ? 0 : kLoadInvalidData;
    }
    case kTitleRecord: {
        int r = LoadInto(w->file, flags, size, &gPackage.title);
        if (r) return r;
        // The title must hold a NUL within its size, so reading it as a string stays inside the
        // block.
        return memchr(gPackage.title.data, 0, gPackage.title.size) ? 0 : kLoadInvalidData;
    }
    case kTitleStyleRecord: {
        int r = LoadInto(w->file, flags, size, &gPackage.titleStyle);
        if (r) return r;
        return gPackage.titleStyle.size >= 72 ? 0 : kLoadInvalidData;
    }
    case kUninstallerRecord:
        return LoadInto(w->file, flags, size, &gPackage.uninstaller);
    case kScreenSizeListRecord: {
        if (w->stageRun) return 0;
        RecordBlock list;
        // The list is needed only to pick a background index, so it is freed right after.
        int r = LoadRecordPayload(w->file, flags, size, &list);
        if (r) return r;
        w->backgroundCountdown = ChooseBackground(list.data, list.size, gRun.screenWidth,
                                                  gRun.screenHeight);
        FreeBlockOf(&list);
        return 0;
    }
    case kLanguageRecord: {
        // Each language record takes the next slot, and the per-language records that follow
        // attach to it.
        if (gPackage.languageCount >= kMaxLanguages) return kLoadInvalidData;
        s = &gPackage.slots[gPackage.languageCount++];
        int r = LoadInto(w->file, flags, size, &s->language);
        if (r) return r;
        if (!ValidateLanguageRecord(s->language.data, s->language.size)) return kLoadInvalidData;
        // Each slot keeps its own folder copy so that SelectLanguage can swap installation folders
        // between slots.
        s->folder = (char*)AllocBlock(kPathSize);
        if (!s->folder) return kLoadNoFolderBuffer;
        AppendClosingPage(s->language.data);
        // The folder is derived into gRun.installFolder, then copied into the slot. The last
        // language loaded leaves its folder there until SelectLanguage runs.
        DeriveDefaultFolder(s->language.data, s->language.size, gRun.installFolder);
        CopyBounded(s->folder, kPathSize, gRun.installFolder);
        return 0;
    }
    case kFileListRecord: {
        int r = LoadInto(w->file, flags, size, &s->fileList);
        if (r) return r;
        uint32_t count = 0;
        // Two passes: the first only validates and counts, and the second fills the offsets into a
        // block of count + 1 entries allocated in between.
        if (!WalkFileList(s->fileList.data, s->fileList.size, &count, nullptr))
            return kLoadInvalidData;
        // A repeated file list replaces the offsets of the earlier one.
        FreeBlock(s->entryOffsets);
        s->entryOffsets = (uint32_t*)AllocBlock(((size_t)count + 1) * 4);
        if (!s->entryOffsets) return kLoadOutOfMemory;
        WalkFileList(s->fileList.data, s->fileList.size, &count, s->entryOffsets);
        s->entryCount = count;
        return 0;
    }
    case kIniListRecord: return LoadInto(w->file, flags, size, &s->iniList);
    case kRegistryListRecord: return LoadInto(w->file, flags, size, &s->registryList);
    case kTextEditListRecord: return LoadInto(w->file, flags, size, &s->textEditList);
    case kUninstallerBlockRecord: return LoadInto(w->file, flags, size, &s->uninstallerBlock);
    case kScopeRecord: {
        // Layout in format.h (scope); read before the language records, whose
        // default folders may name #Programs#.
        uint8_t b[scope::kRecordSize];
        uint32_t got = 0;
        // The scope record is read straight from the file and is never compressed. Bytes after its
        // fixed part are skipped by the walk.
        if (size < sizeof b || (flags & kRecordCompressed)) return kLoadInvalidData;
        if (!FileRead(w->file, b, sizeof b, &got) || got != sizeof b) return kLoadReadFailure;
        uint32_t privileges = LoadU32(b);
        if (privileges > scope::kHighest) return kLoadInvalidData;
        gPackage.privileges = privileges;
        // Only NT-family systems install per user: for a user-scope package, or for
        // highest-available scope when the user is limited.
        gRun.perUser = gRun.ntFamily && (privileges == scope::kUser ||
                                             (privileges == scope::kHighest && gRun.limitedUser));
        gPackage.associations = (LoadU32(b + 4) & scope::kAssociations) != 0;
        return 0;
    }
    case kSolidBlockRecord: {
        int r = LoadInto(w->file, flags, size, &s->solidBlocks);
        if (r) return r;
        return ValidSolidRecord(s->solidBlocks.data, s->solidBlocks.size) ? 0 : kLoadInvalidData;
    }
    case kFixedPageRecord: {
        // Two u16 read directly: page number (0xFFFF none), slot to select.
        uint8_t b[4];
        uint32_t got = 0;
        if (size < 4) return kLoadInvalidData;
        if (!FileRead(w->file, b, 4, &got) || got != 4) return kLoadReadFailure;
        // A fixed page record marks the load complete whatever the data area holds. Its language
        // slot is checked after the walk, once every language record has been counted.
        gPackage.fixedPageRun = true;
        gPackage.fixedPage = LoadU16(b);
        gPackage.fixedLanguage = LoadU16(b + 2);
        if (gPackage.fixedPage != 0xFFFF && gPackage.fixedPage >= kPageCount) return kLoadInvalidData;
        w->complete = true;
        return 0;
    }
    case kTargetRecord: {
        RecordBlock b;
        int r = LoadRecordPayload(w->file, flags, size, &b);
        if (r) return r;
        // The payload is kept only while ReadTargetRecord reads it and is freed either way.
        bool ok = ReadTargetRecord(b.data, b.size);
        FreeBlockOf(&b);
        return ok ? 0 : kLoadInvalidData;
    }
    default:
        return 0;  // ignored types are skipped by size
    }
}

// Patch entries name a base entry by language slot and index; both must exist.
static bool PatchBasesExist() {
    for (int slot = 0; slot < gPackage.languageCount; ++slot) {
        for (uint32_t i = 0; i < gPackage.slots[slot].entryCount; ++i) {
            uint32_t size = 0;
            const uint8_t* e = SlotFileEntryAt(slot, i, &size);
            if (!(LoadU16(e + entry::kState) & entry::kStatePatch)) continue;
            uint16_t baseSlot = LoadU16(e + entry::kBaseSlot);
            uint32_t baseIndex = LoadU32(e + entry::kBaseIndex);
            // This runs after the walk, since a patch may name a slot whose language record comes
            // later in the file.
            if (baseSlot >= gPackage.languageCount ||
                baseIndex >= gPackage.slots[baseSlot].entryCount)
                return false;
        }
    }
    return true;
}

// Hands each nonempty record to HandleRecord until the end record. A broken header or any handler
// error stops the walk and returns that error.
static int WalkRecords(LoadWalk* w) {
    RecordWalk walk = StartRecordWalk(w->file, gPackage.packageStart);
    uint32_t fileSize = walk.fileSize;
    for (;;) {
        RecordHeader h;
        RecordStep step = NextRecord(&walk, &h);
        if (step == kRecordBroken) return kLoadReadFailure;
        uint32_t payload = h.payload;
        if (step == kRecordEnd) {
            // u32 size of the file data area held in this file.
            uint8_t b[4];
            uint32_t got = 0;
            if (!FileRead(w->file, b, 4, &got) || got != 4) return kLoadReadFailure;
            // NextRecord leaves the file just after the end record's header, so the read above
            // takes the u32 that follows it.
            gPackage.dataOrigin = payload;
            gPackage.dataStart = payload + 4;
            gPackage.dataSize = LoadU32(b);
            // A stage run's file must end right after that u32, while other runs need the whole
            // data area inside the file. The sum is taken in 64 bits: dataStart 0xFFFFFF00 plus
            // dataSize 0x200 would wrap to 0x100 in 32 bits and pass.
            if (w->stageRun)
                w->complete = w->complete || fileSize == gPackage.dataStart;
            else
                w->complete = w->complete ||
                              (uint64_t)gPackage.dataStart + gPackage.dataSize <= fileSize;
            w->ended = true;
            return 0;
        }
        if (h.size == 0) continue;  // empty records are skipped before their type is looked at
        int r = HandleRecord(w, h.type, h.flags, h.size);
        if (r) return r;
    }
}

// Resets the state, finds the package in gRun.setupPath, walks its records and checks the rules
// that span records. It then points the data stream at the data area and selects a language. An
// incomplete package is still loaded and selected, but the call returns 0 with kLoadIncomplete.
int LoadPackage() {
    ResetPackageState();
    CopyBounded(gStream.volumeName, kPathSize, gRun.setupPath);
    FileHandle file = FileOpenRead(gRun.setupPath);
    if (file == kNoFile) {
        gPackage.loadError = kLoadNotFound;
        return 0;
    }
    if (!FindPackageStart(file) || !FileSeek(file, gPackage.packageStart)) {
        FileClose(file);
        gPackage.loadError = kLoadNotFound;
        return 0;
    }
    gRun.perUser = false;  // until a scope record says otherwise
    // The countdown starts at -1, so without a screen size list no background record is loaded.
    LoadWalk w = {file, gRun.stageNumber != 0, -1, false, false};
    int r = WalkRecords(&w);
    FileClose(file);
    if (r == 0) {
        // What the rest of the program relies on: a configuration record, at
        // least one language, patch bases that exist, a fixed language slot
        // that was loaded, a target record that names every slot.
        if (!gPackage.config.data || gPackage.languageCount == 0 || !PatchBasesExist() ||
            (gPackage.targetCount >= 0 && gPackage.targetCount != gPackage.languageCount) ||
            (gPackage.fixedPageRun && gPackage.fixedLanguage >= gPackage.languageCount))
            r = kLoadInvalidData;
    }
    if (r) {
        gPackage.loadError = r;
        return 0;
    }
    // The stream starts with this file's whole data area left and no volumes passed.
    gStream.bytesLeft = gPackage.dataSize;
    gStream.volumeSize = gPackage.dataSize;
    gStream.volumesPassed = 0;
    gStream.dataOrigin = gPackage.dataOrigin;

    // Selects the fixed page record's slot, checked above, or else the first slot.
    SelectLanguage(gPackage.fixedPageRun ? gPackage.fixedLanguage : 0);
    if (w.complete) return 1;
    gPackage.loadError = kLoadIncomplete;
    const char* message = LookupString(kInvalidDataMessage);
    // An empty message string shows nothing.
    if (*message) ShowMessage(message, kMbOk | kMbIconInformation);
    return 0;
}

// Out-of-range slots are ignored. Before switching, the installation folder as it now stands is
// saved into the old slot, so each slot keeps its own folder across switches.
void SelectLanguage(int slot) {
    if (slot < 0 || slot >= gPackage.languageCount) return;
    if (gPackage.currentSlot >= 0 && gPackage.slots[gPackage.currentSlot].folder)
        CopyBounded(gPackage.slots[gPackage.currentSlot].folder, kPathSize, gRun.installFolder);
    LanguageSlot& s = gPackage.slots[slot];
    gPackage.currentSlot = slot;
    gPackage.currentLanguage = s.language.data;
    gPackage.currentLanguageSize = s.language.size;
    gPackage.fileCount = s.entryCount;
    if (s.folder) CopyBounded(gRun.installFolder, kPathSize, s.folder);
}
