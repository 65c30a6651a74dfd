// The record stream of the uninstaller file: the texts, the file and
// shortcut sections of every install that appended its log, the registry
// keys, the extra deletion patterns and the options. The bytes follow the
// uninstaller program's own image in its file and are untrusted: the whole
// stream is checked before anything is removed.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Extra record types of the uninstaller file beside those of the log.
const uint16_t kUninstallSkipped = 0x1238;
const uint16_t kUninstallExtraList = 0x1239;
const uint32_t kOptionsMinSize = 12;

// Options flags.
const uint32_t kOptionWaitForCommand = 0x1;
const uint32_t kOptionKeepVisualStyles = 0x2;

// File record flags.
const uint8_t kFileShared = 0x01;
const uint8_t kFileFont = 0x02;
const uint8_t kFileRegistered = 0x04;
const uint8_t kFileMustNotBeInUse = 0x08;

// Texts of group 0 the uninstaller uses.
enum UninstallText {
    kTextCaption = 0,
    kTextConfirm = 1,
    kTextDone = 2,
    kTextYes = 3,
    kTextYesToAll = 4,
    kTextNo = 5,
    kTextNoToAll = 6,
    kTextNoMemory = 7,
    kTextCannotRead = 8,
    kTextReadOnly = 9,
    kTextSharedUnused = 10,
    kTextFiles = 11,
    kTextShortcuts = 12,
    kTextFolders = 13,
    kTextRegistry = 14,
    kTextInUse = 15,
    kTextCount = 16,
};

// A log string: bytes inside the stream, without terminator.
struct LogText {
    uint32_t at;
    uint16_t length;
};

// The lists read from the stream. Records are kept as offsets of their first
// byte in the stream (checked once when read); the accessors below decode
// them. The arrays are owned here and freed by ResetUninstallRecords.
struct UninstallRecords {
    const uint8_t* data;
    size_t size;
    LogText texts[kTextCount];
    uint32_t* files;        // folder (log string), name (log string), flags (u8)
    uint32_t fileCount;
    uint32_t* shortcuts;    // depth (u8), folder, actual folder, link name
    uint32_t shortcutCount;
    uint32_t* keys;         // u32 root handle value, u16 length, path
    uint32_t keyCount;
    uint32_t* newKeyParents;  // as keys: parents the install created
    uint32_t newKeyParentCount;
    uint32_t* associations;   // type name (log string), extension (log string)
    uint32_t associationCount;
    uint32_t scopeFlags;      // scope::kLogPerUser when the install was for the user only
    uint32_t* patterns;     // NUL-terminated patterns
    uint32_t patternCount;
    uint32_t optionFlags;
    uint32_t commandAt;     // NUL-terminated text, 0 when none
    uint32_t documentAt;
    uint32_t targetFlags;   // our own 0x5384: kLogTarget64
};

extern UninstallRecords gRecords;

// Results of ReadUninstallRecords.
enum RecordsResult { kRecordsOk = 0, kRecordsDamaged = 1, kRecordsNoMemory = 2 };

// Reads the stream [data, data + size) into gRecords; data must stay valid
// while the records are used. The texts read before a damage stay available
// (for the error message); the lists are filled only when the whole stream,
// up to its end record, is sound.
RecordsResult ReadUninstallRecords(const uint8_t* data, size_t size);
// Frees the lists and forgets the stream.
void ResetUninstallRecords();

// Text index of group 0 into out (cap bytes, cut and terminated); empty when
// the stream has none.
void RecordText(int index, char* out, size_t cap);

// A file record. folder and name are copied into 260-byte buffers; false
// (the record is skipped) when one does not fit.
struct FileRecord {
    char folder[260];
    char name[260];
    uint8_t flags;
};
bool GetFileRecord(uint32_t index, FileRecord* out);

struct ShortcutRecord {
    uint8_t depth;
    char folder[260];
    char actual[260];
    char link[260];
};
bool GetShortcutRecord(uint32_t index, ShortcutRecord* out);

// A registry key: root handle value and path (260 bytes).
bool GetKeyRecord(uint32_t index, uint32_t* root, char* path, size_t cap);
// True when an install's log names key (under root) as a parent of a listed
// key that it created; case is ignored.
bool IsNewKeyParent(uint32_t root, const char* key);

// A file association: the document type name (its key below the classes
// key) and the extension that names it (260 bytes each).
bool GetAssociationRecord(uint32_t index, char* typeName, char* extension);

const char* PatternAt(uint32_t index);
const char* RecordCommand();   // null when none
const char* RecordDocument();

// Where the record stream starts in the uninstaller file: the end of the
// program image as its PE headers describe it (the furthest end of section
// data, or of the certificate table). 0 when file is not a sound image or
// the image claims more bytes than the file holds.
uint32_t ImageEnd(const uint8_t* file, size_t size);
