// The package writer: plain structs that describe a whole setup package and
// one function that turns them into the setup file (stub + records + data
// area), its data volumes and its external data files. Used by mksetup and
// by tests that build golden or deliberately damaged packages.
//
// Output is deterministic: the same description gives byte-identical files.
#pragma once
#include <stdint.h>

#include <array>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "builder/records.h"
#include "package/format.h"

namespace builder {

// Text that may be absent (offset 0 in the record) or present, possibly
// empty (offset of a lone NUL). The reader tells the two apart.
using OptText = std::optional<std::string>;

// LOGFONT as the system stores it (60 bytes): five i32 (height, width,
// escapement, orientation, weight), eight u8 (italic, underline, strike-out,
// charset, out precision, clip precision, quality, pitch and family) and a
// 32-byte face name.
using LogFont = std::array<uint8_t, 60>;

// A font of the given face (at most 31 characters are kept), cell height in
// pixels (negative: character height) and weight (400 normal, 700 bold).
// Charset 1 is DEFAULT_CHARSET.
LogFont MakeLogFont(const std::string& face, int32_t height, int32_t weight, uint8_t charset = 1);

// Control entry of a page layout or of the button bar (32 bytes).
struct ControlEntry {
    uint16_t kind = 0;      // 1 static, 2 edit, 3..6 button, 12 progress, 15 formatted text
    uint16_t id = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t options = 0;   // bit 0: boxed formatted text
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right 0xFFFF: fill the page
};

// Page layout: the 56-byte header fields and the two control lists.
// Colours are COLORREF; 0xFFFFFFFF means the system default.
struct PageLayout {
    uint32_t flags = 0;
    uint32_t bodyColor = 0xFFFFFFFF;
    uint32_t bodyTextColor = 0xFFFFFFFF;
    uint32_t fieldColor = 0xFFFFFFFF;
    int32_t sideWidth = 0;
    uint32_t sideColor = 0xFFFFFFFF;
    uint32_t sidePicture = 0;   // picture number, 1-based; 0 = none
    int32_t headerHeight = 0;
    uint32_t headerColor = 0xFFFFFFFF;
    uint32_t headerTextColor = 0xFFFFFFFF;
    uint32_t headerPicture = 0;
    std::vector<ControlEntry> body;
    std::vector<ControlEntry> header;
};

// The configuration record.
struct ConfigSpec {
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    uint32_t color1 = 0x00800000;
    uint32_t color2 = 0x00000000;
    int32_t pageWidth = 490;
    int32_t pageHeight = 348;
    LogFont font = MakeLogFont("MS Shell Dlg", -11, 400);
    uint32_t barColor = 0xFFFFFFFF;
    int32_t barHeight = 48;
    std::vector<ControlEntry> barControls;
    uint32_t condRoot = 0;          // predefined HKEY value, 0 = no conditional-run key
    OptText condSubkey;
    OptText requiredFile;
    OptText downloadBase;           // prefix of the external data files' remote names
    std::optional<PageLayout> layouts[kPageCount - 1];  // pages 0..12
};

// Version block of a file entry (written when flag 0x2 or 0x4 is set).
struct VersionBlock {
    uint32_t versionMS = 0;
    uint32_t versionLS = 0;
    uint32_t unread1 = 0;
    uint32_t unread2 = 0;
    uint32_t languageId = 0;
};

// Time block of a file entry (written when flag 0x8 is set): FILETIMEs.
struct FileTimes {
    uint64_t creation = 0;
    uint64_t lastAccess = 0;
    uint64_t lastWrite = 0;
};

// One file entry and its data.
//
// The version and time blocks are written exactly when the flags ask for
// them (0x2/0x4 and 0x8), so the entry's layout always matches its flags.
// All ten strings are written, empty ones as a lone NUL.
//
// Size and checksum are those of the file as installed: contents, or for
// the uninstaller entry the package's uninstaller program followed by
// contents (0 and 0 when the package carries no program, which installs an
// empty file).
struct FileSpec {
    uint16_t state = 0;             // entry::kStatePatch, entry::kStateUninstaller
    uint16_t iconIndex = 0;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    uint32_t destType = 0;
    Bytes contents;                 // the file as installed
    uint8_t method = kMethodZlib;   // packing of contents
    // Packed item stored as given (method byte first) instead of packing
    // contents; size and checksum are still those of contents. For a patch
    // entry these are the raw patch sections.
    std::optional<Bytes> packed;
    // Makes a patch entry: the data is the patch (install/patch.h) that
    // rebuilds contents from these base contents, with its sections packed
    // by method (0 here stores them plainly). The state word gets
    // entry::kStatePatch; baseIndex and baseSlot name the base entry.
    std::optional<Bytes> patchBase;
    VersionBlock version;
    FileTimes times;
    uint32_t baseIndex = 0;         // patch entries: base entry index
    uint16_t baseSlot = 0;          // patch entries: language slot of the base entry
    std::optional<uint32_t> checksumOverride;  // stored instead of the computed value
    std::optional<uint32_t> sizeOverride;

    std::string name;               // string 0: path below the destination folder
    std::string startMenuFolders;   // 1
    std::string startMenuName;      // 2
    std::string startMenuArgs;      // 3
    std::string startMenuIcon;      // 4
    std::string desktopName;        // 5
    std::string desktopArgs;        // 6
    std::string desktopIcon;        // 7
    std::string actionArgs;         // 8
    std::string customFolder;       // 9
};

// True when an entry of these flags carries no packed item: folder
// entries, files copied from the setup folder and files that stay beside it.
bool EntryHasNoData(uint32_t flags);

struct IniEntry {
    uint8_t flags = 0;
    std::string file, section, key, value;
};

struct RegistryEntry {
    uint32_t root = 1;      // root-key index
    uint8_t flags = 0;
    std::string key, valueName, data;
};

struct TextEditEntry {
    uint32_t offset = 0xFFFFFFFF;   // 0xFFFFFFFF: write after the pattern
    uint32_t reserved = 0;
    uint8_t flags = 0;
    std::string file, text;
    Bytes pattern;
};

// How a record's payload is stored: 0 plain, kMethodZlib or kMethodBzip2.
struct LanguagePacking {
    uint8_t language = 0, fileList = 0, ini = 0, registry = 0, textEdits = 0,
            uninstallerBlock = 0;
};
struct GlobalPacking {
    uint8_t config = 0, pictures = 0, title = 0, titleStyle = 0, screenSizes = 0,
            backgrounds = 0, uninstaller = 0;
};

// A solid block: consecutive file entries whose contents are packed as one
// item, back to back (docs/format-extensions.md). Its entries carry the
// block's data offset and packed size. Never a patch entry, an external
// data entry, the uninstaller entry or an entry without data.
struct SolidBlockSpec {
    size_t first = 0;               // index of its first entry in the list
    size_t count = 0;               // entries in the block
    uint8_t method = kMethodLzma;
    std::optional<Bytes> packed;    // the block's item as given (method byte first)
};

// One language record and the per-language records that follow it.
struct LanguageSpec {
    uint16_t flags = 0;
    uint32_t pageOptions = 0;
    OptText displayName, languageName, defaultFolder;
    uint32_t folderRoot = 0;
    OptText folderSubkey, folderValue;
    OptText folderIniFile, folderIniSection, folderIniKey;
    // Page numbers in showing order, at most 14; the writer ends them with
    // 0xFF and fills the rest of the 15 bytes with 0.
    std::vector<uint8_t> pages;
    // String groups 0..12: absent, or present with its strings (possibly none).
    std::optional<std::vector<std::string>> groups[kStringGroupCount];
    // The file list record is always written (count 0 when empty); the
    // other lists and the uninstaller block only when not empty.
    std::vector<FileSpec> files;
    std::vector<IniEntry> ini;
    std::vector<RegistryEntry> registry;
    std::vector<TextEditEntry> textEdits;
    Bytes uninstallerBlock;
    LanguagePacking packing;
    // Solid blocks over the file list, in list order; the solid block record
    // follows the file list when there is one. solidRecord is written in its
    // place when given (tests of damaged records).
    std::vector<SolidBlockSpec> solidBlocks;
    std::optional<Bytes> solidRecord;
};

// A screen size list entry and its background (a complete "BM" file image).
struct BackgroundSpec {
    int32_t width = 0, height = 0;
    Bytes bitmap;
};

struct FixedPageSpec {
    uint16_t page = 0xFFFF;
    uint16_t language = 0;
};

// The target record (our own): written when it has something to say.
struct TargetSpec {
    uint32_t flags = 0;                     // target::kAutoLanguage, target::kX64
    std::vector<uint16_t> languageIds;      // one per language, 0 = unknown
};

struct PackageSpec {
    ConfigSpec config;
    std::vector<Bytes> pictures;            // DIBs; picture number n is pictures[n - 1]
    OptText title;
    Bytes titleStyle;                       // 72 bytes (MakeTitleStyle); empty = absent
    std::vector<BackgroundSpec> backgrounds;  // screen size list + one record each
    Bytes uninstaller;                      // uninstaller program; empty = absent
    std::vector<LanguageSpec> languages;    // 1..16
    std::optional<FixedPageSpec> fixedPage;
    std::optional<TargetSpec> target;
    GlobalPacking packing;
    // Largest number of data bytes per data volume; 0 keeps the whole data
    // area in the setup file. Volume 0 is the setup file itself.
    uint32_t maxVolumeSize = 0;
    // The scope record (ours, format.h): written when either is not 0.
    uint32_t privileges = 0;                // scope::kAdmin, kUser, kHighest
    uint32_t scopeFlags = 0;                // scope::kAssociations
};

struct NamedBytes {
    std::string name;
    Bytes bytes;
};

// Where the writer put one file entry's data.
struct WrittenEntry {
    uint32_t dataOffset = 0;
    uint32_t packedSize = 0;
    uint32_t checksum = 0;
    uint32_t size = 0;
};

struct WriteResult {
    Bytes setup;                        // stub + package + data volume 0
    std::vector<NamedBytes> volumes;    // name is the suffix: ".D01", ".D02", ...
    std::vector<NamedBytes> externals;  // name "<logical offset>.bin"
    Bytes dataArea;                     // the whole data area, before splitting
    std::vector<std::vector<WrittenEntry>> entries;  // per language, per file entry
    std::vector<Bytes> solidRecords;    // per language; empty without blocks
    std::string message;                // why writing failed
};

enum WriteError {
    kWriteOk = 0,
    kWriteBadSpec = 1,      // the description breaks a rule of the format
    kWriteBadStub = 2,      // stub too small, too large, or holds the signature
    kWritePackFailed = 3,   // the compressor refused
    kWriteFileFailed = 4,   // an output file could not be written
};

// Builds the package described by desc behind stub. Returns kWriteOk and
// fills *result, or an error code with result->message set.
//
// Data area: the packed items of all entries, language by language in entry
// order (a solid block's item where its first entry is); an entry's logical
// data offset is its item's position there.
// Entries with flag 0x200000 keep their item in an external data file
// instead; their logical offsets continue after the end of the data area
// (in entry order) so that every external file name is unique.
int WritePackage(const PackageSpec& desc, const Bytes& stub, WriteResult* result);

// Writes the setup file to outputPath, each volume next to it (the
// extension of outputPath replaced by the volume suffix, or the suffix
// appended when it has none) and each external data file into the same
// folder. Returns kWriteOk or kWriteFileFailed.
int WritePackageFiles(const WriteResult& result, const std::string& outputPath);

// path with its extension replaced by suffix (appended when the last
// path component has no dot).
std::string ReplaceExtension(const std::string& path, const std::string& suffix);

// --- Record encoders (also used by tests and by mksetup's listing) ---

Bytes EncodeControlEntry(const ControlEntry& c);
Bytes EncodePageLayout(const PageLayout& layout);
Bytes EncodeConfigRecord(const ConfigSpec& config);
Bytes EncodeLanguageRecord(const LanguageSpec& language);
Bytes EncodePictureList(const std::vector<Bytes>& dibs);
Bytes EncodeScreenSizeList(const std::vector<BackgroundSpec>& backgrounds);

// One file entry with the given placement (its data offset, packed size,
// checksum and size are taken from placed, not computed).
Bytes EncodeFileEntry(const FileSpec& file, const WrittenEntry& placed);

// The system-entry lists before scrambling: u16 count, then the entries.
Bytes EncodeIniList(const std::vector<IniEntry>& entries);
Bytes EncodeRegistryList(const std::vector<RegistryEntry>& entries);
Bytes EncodeTextEditList(const std::vector<TextEditEntry>& entries);

// byte i ^= (i + key) & 0xFF over the whole buffer. The operation is its own
// inverse; Unscramble exists so that call sites say what they mean.
void Scramble(Bytes& data, uint8_t key);
void Unscramble(Bytes& data, uint8_t key);

// --- Helpers for pictures, title and uninstaller data ---

// Title style record: shadow colour, text colour, alignment (0 left,
// otherwise right) and the title font.
Bytes MakeTitleStyle(uint32_t shadowColor, uint32_t textColor, uint32_t alignment,
                     const LogFont& font);

// The DIB inside a .bmp file image (the image without its 14-byte file
// header). False when bmp is not a bitmap file image.
bool DibFromBmpFile(const Bytes& bmp, Bytes* dib);

// A bottom-up 24-bit bitmap file image of one colour (COLORREF), for tests
// and sample packages.
Bytes MakeSolidBmpFile(int32_t width, int32_t height, uint32_t color);

// The data of the uninstaller entry: a texts record (0x1234) with one
// group holding texts, then the closing end record {0x7F7F, 0, 0}.
Bytes MakeUninstallerEntryData(const std::vector<std::string>& texts);

// A registry key the uninstaller removes: predefined root handle value
// (0x80000002 HKEY_LOCAL_MACHINE, 0x80000001 HKEY_CURRENT_USER) and path.
struct UninstallKey {
    uint32_t root = 0x80000002;
    std::string path;
};
// What a language's uninstaller block tells the uninstaller.
struct UninstallerBlockSpec {
    uint32_t flags = kUninstallVisualStyles;  // kUninstallWaitForCommand, kUninstallVisualStyles
    std::string command;    // run before removal; "" = none
    std::string document;   // opened at the end; "" = none
    std::vector<UninstallKey> keys;
    std::vector<std::string> extraPatterns;  // further files to delete
    // File associations the uninstaller removes (our own record 0x5382):
    // document type name and extension (".notes").
    std::vector<std::pair<std::string, std::string>> associations;
};
// An uninstaller block: the options record (0x123A: flags, offsets of the
// command and the document, then their texts), the key list (0x1237) when
// there are keys, the extra deletion list (0x1239) when there are
// patterns and the file associations (0x5382) when there are some. False (and out untouched) when a text holds a NUL, a key path
// is longer than 65535 bytes or a pattern is empty.
bool MakeUninstallerBlock(const UninstallerBlockSpec& contents, Bytes* out);
// The same with only flags and keys.
Bytes MakeUninstallerBlock(uint32_t optionFlags, const std::vector<UninstallKey>& keys);

// --- Default wizard look ---

// A plain layout for one of the standard pages (0..6, 10) sized for the
// configuration's page size and bar height; nullopt for other numbers.
// languageCount radio buttons are made on the language page.
std::optional<PageLayout> DefaultPageLayout(int page, const ConfigSpec& config,
                                            int languageCount = 1);
// Back, Next and Cancel for a bar of the configuration's size.
std::vector<ControlEntry> DefaultBarControls(const ConfigSpec& config);
// Fills the bar controls and the layouts of every standard page.
void ApplyDefaultLayouts(ConfigSpec* config, int languageCount = 1);

}  // namespace builder
