// Built-in texts of the wizard, the messages and the uninstaller in each
// language mksetup knows, the readable names of the strings a project may
// override, and the placeholders each string must keep.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace mksetup {

// A complete set of texts for one language. "{product}" in a text stands
// for the product's display name and is replaced when the package is built.
struct TextSet {
    std::string id;          // "en", "fr"
    std::string name;        // shown on the language page
    uint16_t languageId;     // Windows language identifier
    std::vector<std::string> groups[13];
    std::vector<std::string> uninstaller;  // texts of the uninstaller program
};

// The built-in set with this id, or null.
const TextSet* FindTextSet(const std::string& id);
// Ids of every built-in set, for messages.
std::vector<std::string> TextSetIds();

// The Windows language identifier of a language code ("fr", "en-gb"; case
// and '_' for '-' do not matter), or 0 when the code is not known.
uint16_t LanguageIdentifier(const std::string& code);

// One overridable string: group and index, and its readable name.
struct StringName {
    std::string name;
    int group;
    int index;
};
const std::vector<StringName>& StringNames();

// Resolves "welcome.title", "7/10" or "7.10" to group and index. False when
// the key names no string.
bool ResolveStringKey(const std::string& key, int* group, int* index);
// Readable name of a string, or "g/i" when it has none.
std::string StringLabel(int group, int index);

// Placeholders a text must hold ("%s", "%d"), in order, as counted in text;
// "%%" is a literal percent sign. Any other conversion is returned as is so
// that the caller can refuse it.
std::vector<std::string> Placeholders(const std::string& text);

// The uninstaller's string names ("uninstall.caption", ...) resolve to an
// index in the uninstaller's texts; -1 when unknown.
int ResolveUninstallerKey(const std::string& key);
const std::vector<std::string>& UninstallerNames();

}  // namespace mksetup
