// The resource section of a 32-bit Windows program, read into a flat list
// and written back as a new section: how mksetup gives setup.exe and the
// uninstaller the product's icon, version and manifest on any build host.
// The stub is untrusted input (--stub): every offset is checked, and a
// malformed program is refused with a message, never half-rewritten.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/records.h"

namespace mksetup {

// A resource type or name: a number, or a UTF-16 string when isText.
struct ResourceId {
    bool isText = false;
    uint16_t number = 0;
    std::u16string text;

    static ResourceId Number(uint16_t n) {
        ResourceId id;
        id.number = n;
        return id;
    }
    bool operator==(const ResourceId& o) const {
        return isText == o.isText && (isText ? text == o.text : number == o.number);
    }
    // The order of a resource directory: strings first, by code unit, then
    // numbers ascending.
    bool operator<(const ResourceId& o) const {
        if (isText != o.isText) return isText;
        return isText ? text < o.text : number < o.number;
    }
};

// One resource: type, name, language and its bytes.
struct Resource {
    ResourceId type, name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    builder::Bytes data;
};

// Resource types used here.
const uint16_t kResourceIcon = 3;
const uint16_t kResourceGroupIcon = 14;
const uint16_t kResourceVersion = 16;
const uint16_t kResourceManifest = 24;

// Reads the resources of a PE32 program. False with *why set when the file
// is not such a program, has no resource section, or its tree is malformed.
bool ReadResources(const builder::Bytes& image, std::vector<Resource>* out, std::string* why);

// The program with its resource section replaced by one that holds exactly
// `resources` (in any order; each type/name/language at most once). The
// sections behind the resource section (the relocations) move to follow the
// new one, and the image size and checksum are recomputed. False with *why
// set, and *image untouched, when the program cannot be rewritten.
bool WriteResources(builder::Bytes* image, const std::vector<Resource>& resources,
                    std::string* why);

// The PE checksum of a file whose checksum field is at checksumAt.
uint32_t PeChecksum(const builder::Bytes& file, size_t checksumAt);

}  // namespace mksetup
