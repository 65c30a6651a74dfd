// A project file read into what the package will carry: the package
// description without file contents, and the plan of every file entry
// (where its contents come from, how to pack it). Reading checks every rule
// a person can get wrong and reports each with its place in the file.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "build_variables.h"
#include "builder/writer.h"
#include "diagnostics.h"
#include "signing.h"

namespace mksetup {

enum class Compression { kZlib, kBzip2, kSmallest, kLzma };

// One file entry as the project describes it, once globs are expanded.
struct FilePlan {
    builder::FileSpec desc;        // flags, strings and blocks; no contents yet
    std::string source;            // file to read; empty for entries without data
    Compression compression = Compression::kZlib;
    std::string patchBase;         // entry name of the base, or ""
    SourcePos pos;                 // where the project names this entry
    SourcePos patchPos;
    std::vector<std::string> languages;  // language ids it belongs to; empty = all
};

// One language of the package: its record (texts filled, {product}
// replaced, converted to the package code page) and what the uninstaller
// shows in it.
struct LanguagePlan {
    std::string id;
    builder::LanguageSpec desc;
    std::vector<std::string> uninstallerTexts;
};

// Who may run the programs: the manifest's execution level and, for "user",
// an install into the user's own folders and registry.
enum class Privileges { kAdmin, kUser, kHighest };

// The product's identity, as the project gives it (UTF-8): the programs'
// version resources and icon, and the Add/Remove entry.
struct Identity {
    std::string name;             // [product] name
    std::string version;          // dotted, one to four numbers; "" when not given
    uint16_t versionParts[4] = {0, 0, 0, 0};
    std::string publisher, url, supportUrl, copyright;
    std::string icon;             // .ico path resolved against the project; "" = none
    SourcePos iconPos;
};

// A file association ([[associations]]), texts in the package code page.
struct Association {
    std::string extension;    // ".notes"
    std::string type;         // the document type's key name, "Acme.Notes.Document"
    std::string description, icon, command;   // "" = not written
};

struct Project {
    std::string path;              // the project file
    std::string folder;            // its folder: sources are relative to it
    builder::PackageSpec desc;     // languages filled from `languages`, files empty
    std::vector<LanguagePlan> languages;
    std::vector<FilePlan> files;   // in package order, for every language
    bool hasUninstaller = true;    // false when [uninstall] asks for none
    std::string uninstallerName = "uninst.exe";  // below the installation folder
    // Options, command, document, extra keys and deletion patterns of every
    // language's uninstaller block (texts in the package code page).
    builder::UninstallerBlockSpec uninstall;
    bool defaultUninstallKeys = true;   // the registration key under HKLM and HKCU
    // [package] solid: plain file entries in a row packed together in blocks
    // of about solidBlockSize decoded bytes.
    bool solid = false;
    uint32_t solidBlockSize = 32u << 20;
    std::string finishView, finishLaunch;   // entry names
    SourcePos finishViewPos, finishLaunchPos;
    Identity identity;
    Privileges privileges = Privileges::kAdmin;
    SignSettings sign;                  // [sign]: used when the build is asked to sign
    std::vector<Association> associations;
};

// Reads and checks a project file, expanding the build variables in its
// strings (build_variables.h) and the file globs. Throws ProjectError with
// every problem found.
Project LoadProject(const std::string& path, const BuildVariables& variables = {});

// The page number of a page name ("welcome" ... "finish", "language"); -1
// for an unknown name.
int PageNumber(const std::string& name);

// UTF-8 to the Windows-1252 code page of the package strings. False (and
// *bad set to the offending code point) when a character has no place there.
bool ToPackageCodePage(const std::string& utf8, std::string* out, uint32_t* bad);

}  // namespace mksetup
