// Layout of the setup package: record types and the field offsets of the
// configuration record, language record and file entry. The reader, the
// writer (src/builder) and the uninstaller all compile against this file, so
// the two sides cannot drift apart. All integers are little-endian.
#pragma once
#include <stdint.h>

// The 6 bytes that start the package records inside the setup program.
// Writers use kSignature. The reader keeps it only masked (each byte XOR
// kSignatureMask), so that the setup program's own image never contains the
// signature and the scan cannot stop inside the program itself.
const uint8_t kSignature[6] = {0x77, 0x77, 0x67, 0x54, 0x29, 0x48};
const uint8_t kSignatureMask = 0xA5;
const uint8_t kMaskedSignature[6] = {0x77 ^ 0xA5, 0x77 ^ 0xA5, 0x67 ^ 0xA5,
                                     0x54 ^ 0xA5, 0x29 ^ 0xA5, 0x48 ^ 0xA5};
const uint32_t kSignatureMinOffset = 1020;      // signature starts at or after this
const uint32_t kSignatureWindowEnd = 2000000;   // and ends within this many bytes
const uint32_t kScanStart = 1012;               // the scan reads from here
const uint32_t kScanMaxBytes = 1998988;         // at most this many bytes

// Record header (8 bytes): u16 type, u16 flags (bit 0: payload compressed),
// u32 size of the payload that follows.
const uint32_t kRecordHeaderSize = 8;
const uint16_t kRecordCompressed = 0x1;

enum RecordType : uint16_t {
    kConfigRecord = 0x1435,
    kPictureListRecord = 0x1436,
    kBackgroundRecord = 0x1437,
    kTitleRecord = 0x1438,
    kIgnoredRecord1439 = 0x1439,
    kFileListRecord = 0x143A,
    kFixedPageRecord = 0x143B,
    kIgnoredRecord143C = 0x143C,
    kTitleStyleRecord = 0x143D,
    kLanguageRecord = 0x143E,
    kUninstallerRecord = 0x143F,
    kIniListRecord = 0x1440,
    kRegistryListRecord = 0x1441,
    kTextEditListRecord = 0x1442,
    kIgnoredRecord1443 = 0x1443,
    kScreenSizeListRecord = 0x1444,
    kUninstallerBlockRecord = 0x1445,
    // Our own (docs/format-extensions.md): the solid blocks of the file list
    // before it.
    kSolidBlockRecord = 0x5301,
    // Our own (docs/format-extensions.md): the install's scope, before the
    // first language record.
    kScopeRecord = 0x5302,
    // Our own (docs/format-extensions.md): the system the package is made for.
    kTargetRecord = 0x5303,
    kEndRecordType = 0x7F7F,
};

// The target record (kTargetRecord): u32 flags, u16 count (the number of
// language slots), count u16 language identifiers (0: none known), then
// bytes a later version may add, which this reader passes over. Flag bits
// this reader does not know are ignored.
namespace target {
const uint32_t kFlags = 0x00;
const uint32_t kCount = 0x04;
const uint32_t kLanguageIds = 0x06;
const uint32_t kAutoLanguage = 0x1;  // the slot of the user's interface language
const uint32_t kX64 = 0x2;           // a 64-bit product: the 64-bit folders and registry
}  // namespace target

// Packed item methods (the first byte of every packed item).
enum PackMethod : uint8_t { kMethodZlib = 1, kMethodBzip2 = 2, kMethodLzma = 3 };

// An LZMA item: the method byte, the five property bytes (lc/lp/pb, then the
// u32 dictionary size), then the range-coded data closed by its end mark.
const uint32_t kLzmaPropsSize = 5;
// The largest dictionary an LZMA item may ask for: the decoder refuses a
// larger one as damaged data instead of allocating it.
const uint32_t kLzmaDictionaryMost = 64u << 20;

// Solid block record (kSolidBlockRecord): u32 block count, then per block
// its packed item's data offset, packed size and decoded size (u32 each);
// u32 member count, then per member (by rising entry index) the entry
// index, its block number and where its bytes start in the decoded block.
namespace solid {
const uint32_t kBlockSize = 12;
const uint32_t kMemberSize = 12;
// The largest decoded block the installer holds: a larger one is damaged
// data and never allocated.
const uint32_t kDecodedMost = 64u << 20;
}  // namespace solid

// Compressed record payload: u32 unpacked size, u8 method, stream.
const uint32_t kCompressedPayloadHeader = 5;

const int kMaxLanguages = 16;
const int kPageCount = 14;          // page numbers 0..13; 13 is the closing page
const int kClosingPage = 13;
const int kLanguagePageNumber = 10;  // the page that chooses the language
const int kStringGroupCount = 13;

// Configuration record (type 0x1435).
namespace config {
const uint32_t kFlags = 0x00;             // first flags word
const uint32_t kColor1 = 0x04;
const uint32_t kColor2 = 0x08;
const uint32_t kPageWidth = 0x0C;
const uint32_t kPageHeight = 0x10;
const uint32_t kFlags2 = 0x14;
const uint32_t kFont = 0x18;              // LOGFONT, 60 bytes
const uint32_t kFontSize = 60;
const uint32_t kBarColor = 0x54;
const uint32_t kBarHeight = 0x58;
const uint32_t kBarEntryCount = 0x5C;
const uint32_t kBarEntries = 0x60;        // offset of 32-byte control entries
const uint32_t kCondRoot = 0x64;          // predefined HKEY value, 0 = none
const uint32_t kCondSubkey = 0x68;        // offset of string
const uint32_t kRequiredFile = 0x6C;      // offset of string
const uint32_t kDownloadBase = 0x70;      // offset of string
const uint32_t kLayoutTable = 0x7E;       // 13 x u32 offsets, slot 13 at 0xB2
const uint32_t kLayoutSlot13 = 0xB2;
const uint32_t kFixedSize = 0xB6;         // variable part starts here

// First flags word bits.
const uint32_t kRemoveOtherLanguages = 0x1;
const uint32_t kBackgroundWindow = 0x2;
const uint32_t kBackgroundMaximised = 0x8;
const uint32_t kBackgroundFramed = 0x10;
const uint32_t kRemoveEarlierInstall = 0x10000;
// Second flags word bits.
const uint32_t kBarGroove = 0x1;
const uint32_t kVisualStyles = 0x2;
}  // namespace config

// Page layout header (56 bytes) and control entries (32 bytes).
namespace layout {
const uint32_t kHeaderSize = 56;
const uint32_t kFlags = 0x00;
const uint32_t kBodyColour = 0x04;       // COLORREF; 0xFFFFFFFF: none, here and below
const uint32_t kBodyTextColour = 0x08;
const uint32_t kFieldColour = 0x0C;      // edit fields and boxed formatted text
const uint32_t kSideWidth = 0x10;        // 0: no side panel
const uint32_t kSideColour = 0x14;
const uint32_t kSidePicture = 0x18;      // picture number, 0 = none
const uint32_t kHeaderHeight = 0x1C;     // 0: no header panel
const uint32_t kHeaderColour = 0x20;
const uint32_t kHeaderTextColour = 0x24;
const uint32_t kHeaderPicture = 0x28;    // picture number, 0 = none
const uint32_t kBodyCount = 0x2C;   // u16
const uint32_t kHeadCount = 0x2E;   // u16
const uint32_t kBodyEntries = 0x30; // u32 offset from layout start
const uint32_t kHeadEntries = 0x34; // u32 offset from layout start
const uint32_t kControlEntrySize = 32;

// Layout flags.
const uint32_t kSideGroove = 0x10;
const uint32_t kSidePictureCentred = 0x20;
const uint32_t kSidePictureFramed = 0x40;
const uint32_t kHeaderGroove = 0x100;
const uint32_t kHeaderPictureCentred = 0x200;  // vertically, with the same margin on the left
const uint32_t kHeaderPictureFramed = 0x400;
const uint32_t kHeaderPictureRight = 0x800;

// Control entry (32 bytes).
const uint32_t kEntryKind = 0x00;        // u16
const uint32_t kEntryId = 0x02;          // u16
const uint32_t kEntryStyle = 0x04;
const uint32_t kEntryExStyle = 0x08;
const uint32_t kEntryOptions = 0x0C;
const uint32_t kEntryLeft = 0x10;        // i32, and the three below
const uint32_t kEntryTop = 0x14;
const uint32_t kEntryRight = 0x18;       // kFill: the control fills the page body
const uint32_t kEntryBottom = 0x1C;
const uint32_t kEntryBoxed = 0x1;        // options: formatted text with field background
const int32_t kFill = 0xFFFF;
}  // namespace layout

// Language record (type 0x143E).
namespace lang {
const uint32_t kFlags = 0x00;            // u16
const uint32_t kPageOptions = 0x04;
const uint32_t kDisplayName = 0x10;      // offset of string
const uint32_t kLanguageName = 0x18;     // offset of string
const uint32_t kDefaultFolder = 0x20;    // offset of string
const uint32_t kFolderRoot = 0x28;       // root index
const uint32_t kFolderSubkey = 0x2C;     // offset of string
const uint32_t kFolderValue = 0x30;      // offset of string
const uint32_t kFolderIniFile = 0x38;    // offset of string
const uint32_t kFolderIniSection = 0x3C; // offset of string
const uint32_t kFolderIniKey = 0x40;     // offset of string
const uint32_t kPageSequence = 0x44;     // 15 bytes, ended by 0xFF
const uint32_t kPageSequenceSize = 15;
const uint32_t kStringGroups = 0x56;     // 13 x u32 offsets
const uint32_t kFixedSize = 0x8A;
// The eight string-offset fields turned into references at load time.
const uint32_t kStringFields[8] = {0x10, 0x18, 0x20, 0x2C, 0x30, 0x38, 0x3C, 0x40};

// Language flags (u16 at 0).
const uint16_t kDiskSpaceFlag = 0x1;
const uint16_t kFolderChangeable = 0x2;
const uint16_t kWriteFolderRegistry = 0x4;
const uint16_t kWriteFolderIni = 0x8;
const uint16_t kAppendMode = 0x10;
const uint16_t kUninstallRegistration = 0x20;
const uint16_t kFinishView = 0x40;
const uint16_t kFinishLaunch = 0x80;
const uint16_t kAllUsersRegistration = 0x1000;
const uint16_t kAppendDisplayName = 0x2000;
// Page options (u32 at 4).
const uint32_t kInstallBetweenPages = 0x20;
const uint32_t kTitleInCaption = 0x20000000;
}  // namespace lang

// File entry inside a file list record (u32 count, then entries).
namespace entry {
const uint32_t kSize = 0;          // u32 size of the whole entry
const uint32_t kState = 4;         // u16 state word / result code
const uint32_t kIconIndex = 6;     // u16
const uint32_t kFlags = 8;
const uint32_t kFlags2 = 12;
const uint32_t kDestType = 16;
const uint32_t kChecksum = 20;
const uint32_t kFileSize = 24;
const uint32_t kDataOffset = 28;
const uint32_t kPackedSize = 32;
const uint32_t kRuntimeRef = 36;
const uint32_t kBaseIndex = 40;
const uint32_t kBaseSlot = 44;     // u16
const uint32_t kFixedSize = 46;    // version block, time block and strings follow
const uint32_t kVersionBlockSize = 20;
const uint32_t kTimeBlockSize = 24;
const int kStringCount = 10;       // name, shortcut strings 1..7, action args, custom folder

// State word bits in the package.
const uint16_t kStatePatch = 0x1;
const uint16_t kStateUninstaller = 0x2;

// Flags.
const uint32_t kMustNotBeInUse = 0x1;
const uint32_t kCheckVersion = 0x2;
const uint32_t kCheckLanguage = 0x4;
const uint32_t kSetTimes = 0x8;
const uint32_t kNoCancelAfter = 0x10;
const uint32_t kFromSetupFolder = 0x20;
const uint32_t kOnlyIfMissing = 0x40;
const uint32_t kKeepAtUninstall = 0x80;
const uint32_t kStaysBesideSetup = 0x100;
const uint32_t kFolderEntry = 0x200;
const uint32_t kShared = 0x400;
const uint32_t kScreenSaver = 0x800;
const uint32_t kRegister = 0x1000;
const uint32_t kSystemMaskBits = 0xFE000;  // 0x2000 .. 0x80000
const uint32_t kExternalData = 0x200000;
const uint32_t kAllUsersStartMenu = 0x400000;
const uint32_t kAllUsersDesktop = 0x800000;
// Action of the entry (flags bits 24-31).
const uint32_t kActionStageMask = 0x7000000;  // 0 none, 0x1000000 .. 0x4000000 stage 1..4
const uint32_t kActionDocument = 0x8000000;   // open as a document; clear: run as a program
const uint32_t kActionWait = 0x10000000;      // program: wait until it ends
const uint32_t kActionDelete = 0x20000000;    // with kActionWait: delete the file afterwards
const uint32_t kActionAsk = 0x40000000;       // ask the user first
const uint32_t kActionAfterRestart = 0x80000000;  // stages 1 and 2: the stage run after a restart
// Second flags word: the registration kind of a kRegister entry (neither:
// self-registration) and the required .NET Framework version (0 none, 1..7).
const uint32_t kRegisterRegFile = 0x2000;
const uint32_t kRegisterTypeLibrary = 0x4000;
const uint32_t kDotNetShift = 20;
const uint32_t kDotNetMask = 0x700000;
}  // namespace entry

// Scrambling keys of the system-entry lists: byte i ^= (i + K) & 0xFF.
const uint8_t kIniListKey = 0x40;
const uint8_t kRegistryListKey = 0x41;
const uint8_t kTextEditListKey = 0x42;

// Uninstall log and uninstaller-file record types.
enum UninstallRecordType : uint16_t {
    kUninstallTexts = 0x1234,
    kLogFileSection = 0x1235,
    kLogShortcutSection = 0x1236,
    kLogRegistryKeys = 0x1237,
    kLogExtraDeletions = 0x1239,
    kLogOptions = 0x123A,
    // Our own (docs/format-extensions.md): the parents of the listed keys
    // that did not exist before the install; laid out as kLogRegistryKeys.
    kLogNewKeyParents = 0x5381,
    // The file associations the install registers (mksetup puts it in the
    // language's uninstaller block) and the scope the install ran in.
    kLogAssociations = 0x5382,
    kLogScope = 0x5383,
    // Our own: u32 flags of the installed product (kLogTarget64).
    kLogTarget = 0x5384,
};
// The product is 64-bit: its registry view and system folder are the 64-bit ones.
const uint32_t kLogTarget64 = 0x1;
const uint16_t kEndRecordHasLog = 0x0002;

// Flags of the uninstaller's options record (kLogOptions).
const uint32_t kUninstallWaitForCommand = 0x1;  // wait for the command run before removal
const uint32_t kUninstallVisualStyles = 0x2;    // leave visual styles as the system sets them

// The scope record (kScopeRecord, 8 bytes or more): u32 privileges, u32
// flags. The log's scope record (kLogScope): u32 flags.
namespace scope {
const uint32_t kRecordSize = 8;
const uint32_t kAdmin = 0;       // for all users; the default without the record
const uint32_t kUser = 1;        // the user's own folders, HKEY_CURRENT_USER
const uint32_t kHighest = 2;     // for all users when elevated, else as kUser
const uint32_t kAssociations = 0x1;  // flags: the package registers file associations
const uint32_t kLogPerUser = 0x1;    // log flags: the install ran for the user only
}  // namespace scope

// Data volumes: ".D%2.2d" replaces the setup program's extension.
const char kVolumeSuffixFormat[] = ".D%2.2d";
