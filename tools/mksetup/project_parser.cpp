// The parser core: key checks with "did you mean", typed values that report
// a wrong type at its place, the package's code page, and the files a
// project names (pictures, texts, entry names).
#include "project_parser.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "glob.h"
#include "project_keys.h"

namespace mksetup {

using builder::Bytes;

// Windows-1252 places of the code points 0x80..0x9F it maps elsewhere.
static const uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Decodes each UTF-8 sequence by its lead byte into a code point. Points below 0x80, and those
// from 0xA0 to 0xFF, become the same single byte. Any other point is searched for in kCp1252High
// and written as 0x80 plus its index. For example, "é" is C3 A9: cp = (0x03 << 6) | 0x29 = 0xE9,
// written as the byte 0xE9. On failure, *bad holds the lead byte or the unmapped point, and out
// keeps the bytes converted so far.
bool ToPackageCodePage(const std::string& utf8, std::string* out, uint32_t* bad) {
    out->clear();
    const unsigned char* s = (const unsigned char*)utf8.data();
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        int len;
        if (s[i] < 0x80) { cp = s[i]; len = 1; }
        else if ((s[i] & 0xE0) == 0xC0) { cp = s[i] & 0x1F; len = 2; }
        else if ((s[i] & 0xF0) == 0xE0) { cp = s[i] & 0x0F; len = 3; }
        else if ((s[i] & 0xF8) == 0xF0) { cp = s[i] & 0x07; len = 4; }
        else { *bad = s[i]; return false; }
        // A sequence cut short by the end of the string fails at its lead byte instead of reading
        // past the buffer.
        if (i + len > n) { *bad = s[i]; return false; }
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += len;
        // Single bytes 0x80 to 0x9F mean other characters in this code page, so code points in
        // that range cannot be copied straight across.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out->push_back((char)cp);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp) found = k;
        if (found < 0) { *bad = cp; return false; }
        out->push_back((char)(0x80 + found));
    }
    return true;
}

// Also true when the failure value is above 0xFF, meaning the bytes decoded to a code point the
// code page lacks; Text then reports that character. A failure value at or below 0xFF (a bad or
// truncated lead byte, or an unmapped point under 0x100) returns false.
static bool ValidUtf8(const std::string& s) {
    std::string ignored;
    uint32_t bad;
    // Anything that converts is valid UTF-8 for our purpose; a file that does
    // not is taken as already being in the package code page.
    return ToPackageCodePage(s, &ignored, &bad) || bad > 0xFF;
}

// A root's index here is what RootIndex returns and what KeyRef adds to 0x80000000. The fifth name
// is accepted only when allowFallback is set.
const char* const kRoots[5] = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM-or-HKCU"};

std::vector<std::string> Names(const char* const* names, size_t n) {
    return std::vector<std::string>(names, names + n);
}

// A required key is missing; not said again when it was given under a
// misspelt name or with a wrong type (those have their own message).
void Parser::Missing(const toml::table& t, const char* key, const std::string& message) {
    // Stays silent when the key exists with any type. It also stays silent when CheckKeys recorded
    // the key as a suggestion, which needs CheckKeys to have run on t first.
    if (t.get(key)) return;
    if (std::find(suggested_.begin(), suggested_.end(), key) != suggested_.end()) return;
    Error(Pos(t), message);
}

// Reports keys of t that are not in allowed, suggesting the closest.
void Parser::CheckKeys(const toml::table& t, const char* table, const std::string& where) {
    const std::vector<std::string>& allowed = KeysOf(table);
    for (auto&& [k, v] : t) {
        std::string key(k.str());
        if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
        // Recording the suggestion keeps Missing quiet about the same key.
        std::string close = ClosestMatch(key, allowed);
        if (!close.empty()) suggested_.push_back(close);
        // Without a likely typo, the keys the table takes.
        std::string hint = close.empty() ? " (it takes " + OneOf(allowed) + ")" : DidYouMean(key, allowed);
        Error(Pos(k), "unknown key '" + key + "' in " + where + hint);
    }
}

// Absent key: returns false with no error and leaves pos unchanged. Wrong type: pos is still set,
// out is left untouched, and false is returned, so the caller's default stays.
bool Parser::Str(const toml::table& t, const char* key, std::string* out, SourcePos* pos) {
    const toml::node* n = t.get(key);
    if (!n) return false;
    if (pos) *pos = Pos(*n);
    if (!n->is_string()) {
        Error(Pos(*n), std::string("'") + key + "' must be a string");
        return false;
    }
    *out = n->as_string()->get();
    return true;
}

// Both bounds are inclusive. A value out of range is reported and leaves out unchanged.
bool Parser::Int(const toml::table& t, const char* key, int64_t* out, int64_t lo, int64_t hi) {
    const toml::node* n = t.get(key);
    if (!n) return false;
    if (!n->is_integer()) {
        Error(Pos(*n), std::string("'") + key + "' must be a whole number");
        return false;
    }
    int64_t v = n->as_integer()->get();
    if (v < lo || v > hi) {
        Error(Pos(*n), std::string("'") + key + "' must be between " + std::to_string(lo) +
                           " and " + std::to_string(hi));
        return false;
    }
    *out = v;
    return true;
}

bool Parser::Bool(const toml::table& t, const char* key, bool* out) {
    const toml::node* n = t.get(key);
    if (!n) return false;
    if (!n->is_boolean()) {
        Error(Pos(*n), std::string("'") + key + "' must be true or false");
        return false;
    }
    *out = n->as_boolean()->get();
    return true;
}

const toml::table* Parser::Table(const toml::table& t, const char* key) {
    const toml::node* n = t.get(key);
    if (!n) return nullptr;
    if (!n->is_table()) {
        Error(Pos(*n), std::string("'") + key + "' must be a table");
        return nullptr;
    }
    return n->as_table();
}

// Strings of a string or an array of strings.
bool Parser::StrList(const toml::table& t, const char* key,
                     std::vector<std::pair<std::string, SourcePos>>* out) {
    const toml::node* n = t.get(key);
    if (!n) return false;
    // A single string becomes a one-element list. In an array, each non-string element is reported
    // and skipped, and the call still returns true with the rest.
    if (n->is_string()) {
        out->push_back({n->as_string()->get(), Pos(*n)});
        return true;
    }
    if (n->is_array()) {
        for (const toml::node& e : *n->as_array()) {
            if (!e.is_string()) {
                Error(Pos(e), std::string("'") + key + "' must list strings");
                continue;
            }
            out->push_back({e.as_string()->get(), Pos(e)});
        }
        return true;
    }
    Error(Pos(*n), std::string("'") + key + "' must be a string or a list of strings");
    return false;
}

// A string of the package: converted to its code page, line breaks as
// the system writes them.
std::string Parser::Text(const std::string& utf8, const SourcePos& pos) {
    // On failure the message shows the value as U+XXXX and returns "", so parsing carries on with
    // an empty text.
    std::string out;
    uint32_t bad = 0;
    if (!ToPackageCodePage(utf8, &out, &bad)) {
        char cp[16];
        snprintf(cp, sizeof cp, "U+%04X", bad);
        Error(pos, std::string("character ") + cp +
                       " cannot be written in the Windows-1252 code page of the package");
        return std::string();
    }
    return CrLf(out);
}

std::string Parser::PathText(const std::string& utf8, const SourcePos& pos) {
    std::string path = utf8;
    // "sub/app.exe" becomes "sub\app.exe", while anything containing "://" is kept as written.
    if (path.find("://") == std::string::npos)  // an address stays as written
        std::replace(path.begin(), path.end(), '/', '\\');
    return Text(path, pos);
}

std::string Parser::CrLf(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Adds '\r' only before a '\n' that lacks one. For example, "a\r\nb\nc" becomes
        // "a\r\nb\r\nc", and a second pass changes nothing.
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out.push_back('\r');
        out.push_back(s[i]);
    }
    return out;
}

bool Parser::Color(const toml::table& t, const char* key, uint32_t* out) {
    const toml::node* n = t.get(key);
    // An absent key returns false without an error.
    return n && ColorValue(*n, key, out);
}

bool Parser::ColorValue(const toml::node& n, const char* what, uint32_t* out) {
    // A non-string is treated as "", so it fails the format check with the same message.
    std::string s = n.is_string() ? n.as_string()->get() : "";
    bool ok = s.size() == 7 && s[0] == '#';
    for (size_t i = 1; ok && i < 7; ++i) ok = isxdigit((unsigned char)s[i]) != 0;
    if (!ok) {
        Error(Pos(n), std::string("'") + what + "' must be a colour like \"#RRGGBB\"");
        return false;
    }
    uint32_t rgb = (uint32_t)strtoul(s.c_str() + 1, nullptr, 16);
    *out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);  // COLORREF
    return true;
}

int Parser::RootIndex(const std::string& s, const SourcePos& pos, bool allowFallback) {
    size_t n = allowFallback ? 5 : 4;
    for (size_t i = 0; i < n; ++i)
        if (s == kRoots[i]) return (int)i;
    Error(pos, "unknown registry root '" + s + "'" +
                   DidYouMean(s, std::vector<std::string>(kRoots, kRoots + n)) +
                   "; roots are HKCR, HKCU, HKLM, HKU" + (allowFallback ? ", HKLM-or-HKCU" : ""));
    return -1;
}

// {root, key}: a predefined key handle value and a path.
bool Parser::KeyRef(const toml::table& t, const char* table, const std::string& where,
                    uint32_t* root, std::string* path) {
    CheckKeys(t, table, where);
    std::string r;
    SourcePos rp;
    bool ok = true;
    if (!Str(t, "root", &r, &rp)) {
        Error(Pos(t), where + " needs a 'root'");
        ok = false;
    } else {
        // The fallback root is not allowed here. For example, HKLM at index 2 gives 0x80000002. A
        // bad root still writes 0x80000000 but makes ok false.
        int i = RootIndex(r, rp, false);
        ok = i >= 0;
        *root = 0x80000000u + (uint32_t)(i < 0 ? 0 : i);
    }
    // Runs even after a missing root, so both missing keys are reported in one pass.
    if (!Str(t, "key", path)) {
        Error(Pos(t), where + " needs a 'key'");
        ok = false;
    }
    return ok;
}

builder::LogFont Parser::Font(const toml::table& t, const char* table, const std::string& where,
                              const builder::LogFont& fallback) {
    CheckKeys(t, table, where);
    std::string face = "MS Shell Dlg";
    int64_t size = 8;
    bool bold = false;
    Str(t, "face", &face);
    Int(t, "size", &size, 4, 96);
    Bool(t, "bold", &bold);
    // When none of the three keys is present, the whole fallback is returned. If any one is
    // present, the others take the defaults above: bold = true alone gives "MS Shell Dlg", size 8,
    // bold.
    if (!t.get("face") && !t.get("size") && !t.get("bold")) return fallback;
    // Points at 96 dots per inch, as a character height.
    int32_t height = -(int32_t)((size * 96 + 36) / 72);
    return builder::MakeLogFont(face, height, bold ? 700 : 400);
}

Bytes Parser::Picture(const std::string& file, const SourcePos& pos, bool asDib) {
    Bytes bmp, dib;
    std::string path = Resolve(file);
    if (!builder::ReadFileBytes(path, &bmp)) {
        Error(pos, "cannot read picture '" + file + "'");
        return {};
    }
    // The conversion also serves as the BMP check, so it runs even when the file bytes are
    // returned.
    if (!builder::DibFromBmpFile(bmp, &dib)) {
        Error(pos, "'" + file + "' is not a BMP picture");
        return {};
    }
    return asDib ? dib : bmp;
}

std::string Parser::Resolve(const std::string& file) const {
    // A leading '/' marks the path as absolute. Otherwise the path is taken relative to the
    // project folder, or used as given when that folder is empty.
    if (!file.empty() && file[0] == '/') return file;
    return p_.folder.empty() ? file : p_.folder + "/" + file;
}

bool Parser::ReadText(const std::string& file, const SourcePos& pos, std::string* out) {
    std::ifstream in(Resolve(file), std::ios::binary);
    if (!in) {
        Error(pos, "cannot read '" + file + "'" + SuggestFile(file));
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string raw = ss.str();
    *out = ValidUtf8(raw) ? Text(raw, pos) : CrLf(raw);
    return true;
}

// " (did you mean 'x'?)" from the names in the file's folder.
std::string Parser::SuggestFile(const std::string& file) const {
    size_t slash = file.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::vector<std::string> names;
    for (const GlobMatch& m : ExpandGlob(p_.folder, dir + "*")) names.push_back(dir + m.relative);
    return DidYouMean(dir + name, names);
}

void Parser::CheckEntryName(const std::string& name, const SourcePos& pos) {
    // A leading '/' or '\', or a drive letter as in "C:x", counts as absolute.
    bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                      (name.size() > 1 && name[1] == ':'));
    if (absolute) {
        Error(pos, "'" + name + "' is an absolute path; entry names are relative to their "
                   "destination folder");
        return;
    }
    size_t start = 0;
    // The "<=" also checks an empty final component. "a/../b" fails on its second component, while
    // "a..b" passes because only a component exactly equal to ".." counts.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) {
            Error(pos, "'" + name + "' has a '..' component; entry names must stay inside "
                       "their destination folder");
            return;
        }
        start = end + 1;
    }
}

std::vector<std::string> Parser::LanguageFilter(const toml::table& t) {
    std::vector<std::pair<std::string, SourcePos>> list;
    std::vector<std::string> out, ids;
    for (const LanguagePlan& l : p_.languages) ids.push_back(l.id);
    // Reads p_.languages, so it needs ParseLanguages to have run. An absent key gives an empty
    // list. Unknown names are reported but still returned as written.
    if (!StrList(t, "languages", &list)) return out;
    for (auto& e : list) {
        if (std::find(ids.begin(), ids.end(), e.first) == ids.end())
            Error(e.second, "'" + e.first + "' is not one of the project's languages" +
                                DidYouMean(e.first, ids));
        out.push_back(e.first);
    }
    return out;
}

}  // namespace mksetup
