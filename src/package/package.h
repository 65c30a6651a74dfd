// The package reader: finds the package in the setup program's file, reads
// every record into memory and makes one language current. File contents
// stay in the data area and are read later through the data stream.
#pragma once
#include <stdint.h>

#include "common/file_io.h"
#include "package/format.h"

struct RecordBlock {
    uint8_t* data;   // heap block owned by gPackage, null when absent
    uint32_t size;   // payload size (the unpacked size for compressed ones)
};

struct LanguageSlot {
    RecordBlock language;
    char* folder;              // 260-byte default installation folder
    RecordBlock fileList;
    uint32_t* entryOffsets;    // offset of each file entry in fileList, checked at load
    uint32_t entryCount;
    RecordBlock iniList, registryList, textEditList, uninstallerBlock;
    RecordBlock solidBlocks;   // the solid block record, absent in most packages
};

struct PackageState {
    RecordBlock config, pictures, background, title, titleStyle, uninstaller;
    LanguageSlot slots[kMaxLanguages];
    int languageCount;

    int currentSlot;           // -1 until the first selection
    const uint8_t* currentLanguage;
    uint32_t currentLanguageSize;
    uint32_t fileCount;        // entries of the current file list

    // The scope record: who the install is for (gRun.perUser says whether
    // this run installs for the user alone; the 9x family never does).
    uint32_t privileges;       // scope::kAdmin, kUser, kHighest
    bool associations;         // the package registers file associations
    uint32_t targetFlags;      // target record's flags, 0 without the record
    int targetCount;           // its language slots, -1 without the record
    uint16_t languageIds[kMaxLanguages];  // each slot's language identifier, 0 unknown

    uint16_t fixedPage;        // 0xFFFF: no fixed page record
    uint16_t fixedLanguage;
    bool fixedPageRun;

    uint32_t packageStart;     // file offset of the first record header
    uint32_t dataOrigin;       // position just after the end record header
    uint32_t dataStart;        // dataOrigin + 4
    uint32_t dataSize;         // size of the file data area in this file
    uint8_t* scanBuffer;

    int loadError;             // 0, or the error code of the failed load step
};

extern PackageState gPackage;

// Load errors (besides the ones the Parts number): the package breaks a rule
// of the format (offset, count or string outside its record).
enum LoadError {
    kLoadReadFailure = 1,
    kLoadOutOfMemory = 5,
    kLoadNoFolderBuffer = 12,
    kLoadDecodeFailure = 31,
    kLoadInvalidData = 100,
    kLoadNotFound = 101,
    kLoadIncomplete = 102,
};


// Frees everything and returns the package state to its initial values.
void ResetPackageState();

// Reads the package from gRun.setupPath. Returns 1 when it was read and is
// complete, 0 otherwise (gPackage.loadError says why).
int LoadPackage();

// Scans for the signature; returns 1 and stores gPackage.packageStart, or 0.
int FindPackageStart(FileHandle file);

// Length of the file's head: the image, the signature, every record and the
// end record with its u32, but no file data. 0 when the package cannot be
// found or a record runs past the end of the file.
uint32_t PackageHeadLength(FileHandle file);

// Reads one payload at the file's position into a new heap block. Returns
// 0, or 1 read failure, 5 out of memory, 31 decompression failure. On
// failure no block is kept.
int LoadRecordPayload(FileHandle file, uint16_t flags, uint32_t size, RecordBlock* out);

// Makes a language slot current.
void SelectLanguage(int slot);

// The slot whose language identifier is user's (exact, then the primary
// language: the low 10 bits), or -1.
int MatchLanguageSlot(const uint16_t* ids, int count, uint16_t user);
// Derives each slot's default folder again, and the installation folder
// from the current slot's: the variables now name other folders (a 64-bit
// product's on a 64-bit system).
void DeriveDefaultFolders();
// Takes the language page out of every slot's page sequence: the language
// was chosen for the user.
void DropLanguagePage();

// Releases every payload and buffer; same as ResetPackageState.
void FreePackage();

// Chooses the background index for a screen of width x height from the
// screen size list (u32 count, then count pairs of i32). -1 = none.
int ChooseBackground(const uint8_t* list, uint32_t size, int32_t width, int32_t height);

// String g/i of the current language; never null, "" when absent.
const char* LookupString(int group, int index);
// The same over any language record block.
const char* LookupStringIn(const uint8_t* record, uint32_t size, int group, int index);

// String field of the current language record (offset of one of the eight
// string fields), or null when absent.
const char* LanguageString(uint32_t field);
// String field of the configuration record, or null.
const char* ConfigString(uint32_t field);
uint32_t ConfigU32(uint32_t offset);

// The layout of page n (0..13), or null. Its size is bounded by *size.
const uint8_t* PageLayout(int page, uint32_t* size);

// File entry i of the current file list, or null; *size gets its size.
uint8_t* FileEntryAt(uint32_t index, uint32_t* size);
// File entry i of a given slot's list, or null.
uint8_t* SlotFileEntryAt(int slot, uint32_t index, uint32_t* size);
// String k (0..9) of a file entry (checked at load), "" when absent.
const char* FileEntryString(const uint8_t* entry, uint32_t size, int k);

// Checks every rule of a record that the reader depends on; used at load.
bool ValidateConfigRecord(const uint8_t* data, uint32_t size);
bool ValidateLanguageRecord(const uint8_t* data, uint32_t size);
// Validates a file list and fills offsets (count entries, caller-allocated
// when offsets is non-null). Returns false on any broken rule.
bool WalkFileList(const uint8_t* data, uint32_t size, uint32_t* count, uint32_t* offsets);

// The built-in layout of the closing page (slot 13).
extern const uint8_t kClosingPageLayout[88];
