// The product's identity in the programs a package carries: setup.exe and
// the uninstaller get the product's icon, a version resource and a manifest
// with the execution level the project asks for, written into their
// resource sections (pe_resources.h) before the package is assembled.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/records.h"
#include "project.h"

namespace mksetup {

enum class ProgramRole { kSetup, kUninstaller };

// The icon group setup.exe's window loads; the uninstaller gets the same.
const uint16_t kProgramIconGroup = 800;

// One image of an .ico file, with its directory entry's fields.
struct IconImage {
    uint8_t width = 0, height = 0, colors = 0;  // 0 = 256 for width and height
    uint16_t planes = 0, bitCount = 0;
    builder::Bytes data;  // a DIB or a PNG file
};

// Reads an .ico file. False with *why set when it is not one, holds no
// image, or an image lies outside the file.
bool ReadIco(const builder::Bytes& file, std::vector<IconImage>* images, std::string* why);

// The manifest of a program: assemblyName ("setupkit.setup"), the execution
// level that privileges ask for, and the dpiAware setting (off by default).
std::string MakeManifest(const std::string& assemblyName, Privileges privileges,
                         bool dpiAware = false);

// The version resource (VS_VERSIONINFO, strings in table 040904B0).
builder::Bytes MakeVersionInfo(const Identity& id, const std::string& description,
                               const std::string& originalName);

// True when the project asks for more than the built programs carry: a
// version, publisher, copyright or icon, privileges other than admin, or a
// dpiAware manifest. Without it the programs go into the package unchanged.
bool WantsIdentity(const Project& project, bool dpiAware = false);

// Rewrites *program (the stub or the uninstaller, read from programPath)
// with the project's icon, version resource and manifest. Throws
// ProjectError naming the icon's key or the program's file.
void ApplyIdentity(const Project& project, ProgramRole role, const std::string& programPath,
                   builder::Bytes* program, bool dpiAware = false);

}  // namespace mksetup
