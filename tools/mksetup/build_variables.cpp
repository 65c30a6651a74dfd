/*
 * Reads -D name=value text into a map, replaces ${name}, ${env:NAME} and $${ in a string in one
 * left-to-right pass, and turns SOURCE_DATE_EPOCH into a file time. Expansion builds a separate
 * string and assigns it only at the end, so a failure leaves the text unchanged.
 */
#include "build_variables.h"

#include <stdint.h>
#include <stdlib.h>

namespace mksetup {

static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}

bool AddBuildVariable(const std::string& text, BuildVariables* vars, std::string* error) {
    // Without '=', eq is npos and the whole text becomes the name, which the npos check then
    // rejects. The value is everything after the first '=', so "a=b=c" maps a to "b=c", and a
    // repeated name overwrites the earlier value.
    size_t eq = text.find('=');
    std::string name = text.substr(0, eq);
    bool named = !name.empty();
    for (char c : name) named = named && IsNameChar(c);
    if (eq == std::string::npos || !named) {
        *error = "-D takes name=value (a name of letters, digits, '_' and '.'), not '" + text + "'";
        return false;
    }
    (*vars)[name] = text.substr(eq + 1);
    return true;
}

bool ExpandBuildVariables(std::string* text, const BuildVariables& vars, std::string* error) {
    const std::string& in = *text;
    if (in.find('$') == std::string::npos) return true;
    std::string out;
    for (size_t i = 0; i < in.size();) {
        // This is tested before "${", so "$${x}" gives a literal "${x}" with no lookup; the "x}"
        // that follows is copied as plain text.
        if (in.compare(i, 3, "$${") == 0) {
            out += "${";
            i += 3;
            continue;
        }
        if (in.compare(i, 2, "${") != 0) {
            out += in[i++];
            continue;
        }
        // The first '}' ends the name, so a name cannot contain '}'.
        size_t close = in.find('}', i + 2);
        if (close == std::string::npos) {
            *error = "'${' without its closing '}' (write $${ for a literal ${)";
            return false;
        }
        std::string name = in.substr(i + 2, close - i - 2);
        if (name.compare(0, 4, "env:") == 0) {
            const char* value = getenv(name.c_str() + 4);
            if (!value) {
                *error = "'${" + name + "}': the environment has no variable " + name.substr(4);
                return false;
            }
            // A variable that is set but empty expands to nothing and is not an error.
            out += value;
        } else {
            auto it = vars.find(name);
            if (it == vars.end()) {
                *error = "'${" + name + "}' names no build variable (give it with -D " + name + "=value)";
                return false;
            }
            out += it->second;
        }
        // The inserted value is not scanned again, so a "${" inside a value stays literal.
        i = close + 1;
    }
    *text = out;
    return true;
}

uint64_t SourceDateLimit() {
    const char* text = getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return 0;
    char* end = nullptr;
    unsigned long long seconds = strtoull(text, &end, 10);
    // Trailing characters, or a value above 8 × 0xFFFFFFFF (including one that strtoull clamps),
    // are treated like an unset variable. The cap keeps the multiplication below within 64 bits.
    if (*end || seconds > 0xFFFFFFFFull * 8) return 0;
    // The 11644473600 seconds move the 1970 epoch to 1601, and the multiplication converts seconds
    // to 100 ns units. For example, 0 becomes 116444736000000000.
    return ((uint64_t)seconds + 11644473600ull) * 10000000ull;
}

}  // namespace mksetup
