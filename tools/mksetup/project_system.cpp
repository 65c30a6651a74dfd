// The system entries of each language: registry values ([[registry]]),
// INI values ([[ini]]) and text file edits ([[text_edits]]), each for every
// language or for those its 'languages' lists.
#include <algorithm>

#include "project_parser.h"

namespace mksetup {

// Each [[registry]] table becomes one entry, copied into the registry list of every language its
// filter admits. A table without 'root' or 'key' is reported and skipped; any later fault is
// reported, but the entry is still added.
void Parser::ParseRegistry(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, "registry", "[[registry]]");
        builder::RegistryEntry e;
        std::string root, type = "string";
        SourcePos rootPos, typePos;
        if (!Str(t, "root", &root, &rootPos) || !Str(t, "key", &e.key)) {
            Error(Pos(t), "[[registry]] needs a 'root' and a 'key'");
            continue;
        }
        int index = RootIndex(root, rootPos, true);
        // A root that RootIndex rejects (below zero) falls back to 1, so parsing can go on and
        // report further faults.
        e.root = index < 0 ? 1 : (uint32_t)index;
        Str(t, "value", &e.valueName);
        Str(t, "type", &type, &typePos);
        // Flag bits set here: 0x02 marks a dword, 0x04 a deletion and 0x01 only_if_missing. An
        // unknown type keeps no extra bit, so it behaves as a string.
        if (type == "dword") {
            e.flags |= 0x02;
            DwordData(t, &e.data);
        } else {
            Str(t, "data", &e.data);
            CheckVariables(t, "data");
            if (type == "delete")
                e.flags |= 0x04;
            else if (type != "string")
                Error(typePos, "'type' is string, dword or delete" +
                                   DidYouMean(type, {"string", "dword", "delete"}));
        }
        bool b = false;
        if (Bool(t, "only_if_missing", &b) && b) e.flags |= 0x01;
        e.key = Text(e.key, Pos(t));
        e.valueName = Text(e.valueName, Pos(t));
        e.data = Text(e.data, Pos(t));
        // An empty filter means every language. Otherwise a language gets the entry only when its
        // id is listed, so a filter naming no existing language adds the entry nowhere.
        std::vector<std::string> only = LanguageFilter(t);
        for (LanguagePlan& l : p_.languages)
            if (only.empty() || std::find(only.begin(), only.end(), l.id) != only.end())
                l.desc.registry.push_back(e);
    }
}

// The data of a dword value, a number from 0 to 4294967295 written as a
// number or as its decimal digits; stored as the digits.
void Parser::DwordData(const toml::table& t, std::string* data) {
    const char kWanted[] = "a dword value's 'data' is a number from 0 to 4294967295";
    const toml::node* n = t.get("data");
    if (!n) {
        Error(Pos(t), kWanted);
        return;
    }
    // On any error *data is left as it was, which is empty for a fresh entry.
    if (n->is_integer()) {
        int64_t v = n->as_integer()->get();
        if (v < 0 || v > 0xFFFFFFFFll) Error(Pos(*n), kWanted);
        else *data = std::to_string(v);
        return;
    }
    // A node that is neither an integer nor a string becomes "", which fails the digit check.
    std::string s = n->is_string() ? n->as_string()->get() : "";
    // At most ten digits are allowed, so stoull cannot overflow. For example, "4294967295" passes
    // and "4294967296" fails the range test, while "12345678901" fails the length test before it
    // is converted.
    bool digits = !s.empty() && s.size() <= 10;
    for (char c : s) digits = digits && c >= '0' && c <= '9';
    if (!digits || std::stoull(s) > 0xFFFFFFFFull) {
        Error(Pos(*n), kWanted);
        return;
    }
    *data = s;
}

// 'file' goes through PathText, while section, key and value go through Text. A table missing any
// of the three required keys is reported and skipped.
void Parser::ParseIni(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, "ini", "[[ini]]");
        builder::IniEntry e;
        if (!Str(t, "file", &e.file) || !Str(t, "section", &e.section) || !Str(t, "key", &e.key)) {
            Error(Pos(t), "[[ini]] needs 'file', 'section' and 'key'");
            continue;
        }
        Str(t, "value", &e.value);
        CheckVariables(t, "value");
        // The file's variables are checked only when it names none of the project's own files.
        CheckListFileVariables(t);
        bool b = false;
        if (Bool(t, "only_if_missing", &b) && b) e.flags |= 0x01;
        e.file = PathText(e.file, Pos(t));
        for (std::string* s : {&e.section, &e.key, &e.value}) *s = Text(*s, Pos(t));
        std::vector<std::string> only = LanguageFilter(t);
        for (LanguagePlan& l : p_.languages)
            if (only.empty() || std::find(only.begin(), only.end(), l.id) != only.end())
                l.desc.ini.push_back(e);
    }
}

// The edit's place is chosen in order: 'after', else 'offset', else the end when append is set. So
// 'after' wins when both 'after' and 'offset' are given.
void Parser::ParseTextEdits(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, "text_edits", "[[text_edits]]");
        builder::TextEditEntry e;
        std::string text, after;
        if (!Str(t, "file", &e.file) || !Str(t, "text", &text)) {
            Error(Pos(t), "[[text_edits]] needs a 'file' and a 'text'");
            continue;
        }
        e.file = PathText(e.file, Pos(t));
        e.text = Text(text, Pos(t));
        CheckListFileVariables(t);
        CheckVariables(t, "text");
        bool append = false, newline = false;
        Bool(t, "append", &append);
        Bool(t, "newline", &newline);
        // 'newline' adds 0x10 only together with append (0x08); on its own it sets nothing.
        if (append) e.flags |= 0x08 | (newline ? 0x10 : 0);
        int64_t offset;
        if (Str(t, "after", &after)) {
            std::string pattern = Text(after, Pos(t));
            e.pattern.assign(pattern.begin(), pattern.end());
        } else if (Int(t, "offset", &offset, 0, 0xFFFFFFFEll)) {
            e.offset = (uint32_t)offset;
        } else if (!append) {
            Error(Pos(t), "[[text_edits]] needs 'after' (text to write after), 'offset' or "
                          "append = true");
            continue;
        }
        std::vector<std::string> only = LanguageFilter(t);
        for (LanguagePlan& l : p_.languages)
            if (only.empty() || std::find(only.begin(), only.end(), l.id) != only.end())
                l.desc.textEdits.push_back(e);
    }
}

}  // namespace mksetup
