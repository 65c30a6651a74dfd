// Reading an existing setup program with the installer's own core: the
// package loader and the string lookups give a view of its languages,
// entries and system entries. Used by list, verify and extract; decoding
// the packed items is in decode.h.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/writer.h"

namespace mksetup {

struct EntryView {
    int slot = 0;
    uint32_t index = 0;
    uint16_t state = 0;
    uint16_t iconIndex = 0;
    uint32_t flags = 0, flags2 = 0, destType = 0;
    uint32_t checksum = 0, size = 0, dataOffset = 0, packedSize = 0;
    uint32_t baseIndex = 0;
    uint16_t baseSlot = 0;
    int64_t solidBlock = -1;   // its solid block, -1 when it has its own item
    uint32_t solidStart = 0;   // where its bytes start in the decoded block
    builder::VersionBlock version;
    bool hasVersion = false;
    std::string strings[10];   // name, shortcut strings, action arguments, custom folder

    const std::string& name() const { return strings[0]; }
    bool isPatch() const { return state & 0x1; }
    bool isUninstaller() const { return state & 0x2; }
    bool hasData() const;      // carries a packed item
};

// A language's uninstaller block, read back.
struct UninstallerView {
    bool present = false;      // the language has an uninstaller block
    bool damaged = false;      // a record of it leaves the block
    bool hasOptions = false;
    uint32_t flags = 0;        // kUninstallWaitForCommand, kUninstallVisualStyles
    std::string command, document;
    std::vector<builder::UninstallKey> keys;
    std::vector<std::string> extraPatterns;
    std::vector<std::pair<std::string, std::string>> associations;  // type name, extension
};

struct LanguageView {
    int slot = 0;
    uint16_t flags = 0;
    uint32_t pageOptions = 0;
    std::string displayName, languageName, defaultFolder;
    std::string licence;          // the licence page's text, "" without one
    std::vector<uint8_t> pages;   // as stored, without the closing page
    std::vector<EntryView> files;
    uint32_t solidBlocks = 0;     // blocks of the solid block record
    std::vector<builder::IniEntry> ini;
    std::vector<builder::RegistryEntry> registry;
    std::vector<builder::TextEditEntry> textEdits;
    UninstallerView uninstall;
};

// A picture of the package: its size and colours, and for a background
// picture the screen size it is meant for.
struct PictureView {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;           // bits per pixel
    uint32_t colours = 0;        // entries of its colour table (0 above 8 bits)
    int32_t screenWidth = 0, screenHeight = 0;
};

struct PackageView {
    std::string path;
    uint32_t configFlags = 0, configFlags2 = 0;
    int32_t pageWidth = 0, pageHeight = 0;
    std::string title, requiredFile, downloadBase;
    uint32_t uninstallerSize = 0;
    uint32_t privileges = 0;       // scope::kAdmin, kUser, kHighest (the scope record)
    bool associations = false;     // the scope record's associations flag
    uint32_t dataSize = 0;         // data area in the setup file
    int previewPage = -1;          // the page a preview shows alone; -1: a normal package
    int previewLanguage = 0;
    bool hasTarget = false;        // the target record: its flags, each slot's language id
    uint32_t targetFlags = 0;
    std::vector<uint16_t> languageIds;
    uint32_t color1 = 0, color2 = 0;    // background colours (COLORREF)
    std::vector<PictureView> pictures;  // the wizard's, by number - 1 (an empty slot: 0 x 0)
    std::vector<PictureView> backgrounds;
    std::vector<LanguageView> languages;
};

// Loads the package of a setup program. False with *error set when it is
// not a readable, complete package, or when its records declare more than
// kMaxRecordBytes unpacked. The loaded package stays in the core's
// state until ClosePackage.
bool OpenPackage(const std::string& path, PackageView* view, std::string* error);
void ClosePackage();

// Bounds that keep a hostile package from making the tool take memory or
// disk in proportion to sizes it merely declares.
//
// All records before the data area together may declare at most this many
// unpacked bytes; a package declaring more is refused before any is loaded.
const uint32_t kMaxRecordBytes = 128u * 1024 * 1024;

// The uninstaller block's records; false when one leaves the block.
bool ReadUninstallerBlock(const uint8_t* data, size_t size, UninstallerView* out);
// Group 0 of the first texts record of the uninstaller entry's data; false
// when there is none or it leaves the data.
bool ReadUninstallerTexts(const builder::Bytes& stream, std::vector<std::string>* texts);

// Names of the set flags of an entry ("only-if-missing", "shared", ...).
std::vector<std::string> EntryFlagNames(const EntryView& e);
// Names of the set bits of a language's flags ("folder-changeable", ...).
std::vector<std::string> LanguageFlagNames(uint16_t flags);
// Names of the background's bits ("gradient", "stretch", "right", ...).
std::vector<std::string> BackgroundFlagNames(uint32_t configFlags);
std::string DestinationName(const EntryView& e);
std::string PageName(int page);
std::string RootName(uint32_t index);

}  // namespace mksetup
