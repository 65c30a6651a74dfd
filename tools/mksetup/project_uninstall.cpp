// [uninstall]: whether the package carries the uninstaller and under what
// name, how it is registered, what it runs and opens, and the further files
// and registry keys it removes, each checked so that it cannot remove more
// than the product's own.
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "project_parser.h"

namespace mksetup {

// The variables the uninstaller expands in its deletion patterns, without
// their '#'s.
static std::vector<std::string> UninstallerVariables() {
    std::vector<std::string> names = InstallVariableNames(VariableReader::kUninstaller);
    for (std::string& n : names) n = n.substr(1, n.size() - 2);
    return names;
}

void Parser::ParseUninstall(const toml::table& t) {
    CheckKeys(t, "uninstall", "[uninstall]");
    Bool(t, "enabled", &p_.hasUninstaller);
    std::string reg;
    SourcePos pos;
    uint16_t clear = 0, set = 0;
    if (Str(t, "register", &reg, &pos)) {
        if (reg == "per-user") clear = lang::kAllUsersRegistration;
        else if (reg == "none") clear = lang::kUninstallRegistration | lang::kAllUsersRegistration;
        else if (reg == "all-users") registerAllUsers_ = pos;
        else
            Error(pos, "'register' is all-users, per-user or none" +
                           DidYouMean(reg, {"all-users", "per-user", "none"}));
    }
    bool append = false;
    if (Bool(t, "append", &append) && append) set |= lang::kAppendMode;
    for (LanguagePlan& l : p_.languages) l.desc.flags = (uint16_t)((l.desc.flags & ~clear) | set);

    builder::UninstallerBlockSpec& u = p_.uninstall;
    std::string file;
    if (Str(t, "file", &file, &pos)) {
        for (char& c : file)
            if (c == '/') c = '\\';
        if (file.empty() || file.back() == '\\') {
            Error(pos, "'file' names the uninstaller's file, such as \"uninst.exe\"");
        } else {
            size_t before = diags_.size();
            CheckEntryName(file, pos);
            if (diags_.size() == before) p_.uninstallerName = Text(file, pos);
        }
    }
    std::string text;
    if (Str(t, "command", &text, &pos)) {
        if (text.empty()) Error(pos, "'command' is empty; leave it out to run nothing");
        else u.command = Text(text, pos);
        // The uninstaller expands a command that begins with a variable; any
        // other is a program in its own folder.
        size_t start = text.find_first_not_of("\" ");
        if (start != std::string::npos && text[start] == '#')
            CheckVariables(text, pos, VariableReader::kUninstaller);
    }
    bool wait = true;
    const toml::node* waitNode = t.get("wait_for_command");
    if (Bool(t, "wait_for_command", &wait) && !t.get("command"))
        Error(Pos(*waitNode), "'wait_for_command' needs a 'command'");
    if (wait && !u.command.empty()) u.flags |= kUninstallWaitForCommand;
    if (Str(t, "document", &text, &pos)) {
        if (text.empty()) Error(pos, "'document' is empty; leave it out to open nothing");
        else u.document = PathText(text, pos);
    }
    bool styles = true;
    Bool(t, "visual_styles", &styles);
    u.flags = styles ? u.flags | kUninstallVisualStyles : u.flags & ~kUninstallVisualStyles;

    std::vector<std::pair<std::string, SourcePos>> patterns;
    StrList(t, "delete", &patterns);
    for (auto& [pattern, at] : patterns)
        if (DeletionPattern(&pattern, at)) u.extraPatterns.push_back(Text(pattern, at));

    Bool(t, "default_keys", &p_.defaultUninstallKeys);
    if (const toml::node* n = t.get("keys")) ParseUninstallKeys(*n);

    // Earlier installations the installer removes before it copies files.
    bool remove = false;
    if (Bool(t, "remove_earlier", &remove) && remove)
        p_.desc.config.flags |= config::kRemoveEarlierInstall;
    if (Bool(t, "remove_other_languages", &remove) && remove)
        p_.desc.config.flags |= config::kRemoveOtherLanguages;
}

// 'keys': registry keys the uninstaller removes with their subkeys, each a
// string "ROOT\\path" or a table {root, key}.
void Parser::ParseUninstallKeys(const toml::node& n) {
    if (!n.is_array()) {
        Error(Pos(n), "'keys' lists registry keys like \"HKCU\\\\Software\\\\Acme\\\\Notes\"");
        return;
    }
    for (const toml::node& e : *n.as_array()) {
        builder::UninstallKey k;
        bool ok = false;
        if (e.is_string()) {
            ok = KeyText(e.as_string()->get(), Pos(e), &k);
        } else if (e.is_table()) {
            ok = KeyRef(*e.as_table(), "uninstall.keys", "an uninstall key", &k.root,
                        &k.path) &&
                 KeyPathIsSafe(k.path, Pos(e));
        } else {
            Error(Pos(e), "an uninstall key is a string like \"HKLM\\\\Software\\\\Acme\" "
                          "or a table { root = \"HKLM\", key = \"Software\\\\Acme\" }");
        }
        if (ok) {
            k.path = Text(k.path, Pos(e));
            p_.uninstall.keys.push_back(k);
        }
    }
}

// "HKLM\\Software\\Acme": a root, then the key path.
bool Parser::KeyText(const std::string& text, const SourcePos& pos, builder::UninstallKey* k) {
    size_t slash = text.find('\\');
    std::string root = text.substr(0, slash);
    int i = -1;
    for (int r = 0; r < 4; ++r)
        if (root == kRoots[r]) i = r;
    if (i < 0 || slash == std::string::npos) {
        Error(pos, "'" + text + "' must begin with HKCR, HKCU, HKLM or HKU and a backslash" +
                       DidYouMean(root, Names(kRoots, 4)));
        return false;
    }
    k->root = 0x80000000u + (uint32_t)i;
    k->path = text.substr(slash + 1);
    return KeyPathIsSafe(k->path, pos);
}

// The uninstaller deletes a listed key with all its subkeys (a path with a
// double backslash names a value instead). A key of one component, such as
// "Software" or "Environment", is never a product's own key.
bool Parser::KeyPathIsSafe(const std::string& path, const SourcePos& pos) {
    std::string key = path.substr(0, path.find("\\\\"));
    int parts = 0;
    bool empty = key.empty();
    for (size_t start = 0; start <= key.size();) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end == start) empty = true;
        else ++parts;
        start = end + 1;
    }
    if (empty || parts < 2) {
        Error(pos, "the uninstaller would delete the whole key '" + path +
                       "'; name the product's own key, such as \"Software\\\\Acme\\\\Notes\"");
        return false;
    }
    return true;
}

// A pattern of files the uninstaller deletes, recursively, in its folder:
// relative to the installation folder, or below an install variable. A
// bare variable folder ("#MyDocuments#\\*.*") would empty a folder the
// product does not own, so a sub-folder is required there.
bool Parser::DeletionPattern(std::string* pattern, const SourcePos& pos) {
    std::string& p = *pattern;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.empty() || p.back() == '\\') {
        Error(pos, "a deletion pattern names files, such as \"settings.ini\" or \"logs\\\\*.log\"");
        return false;
    }
    std::string rest = p;
    if (p[0] == '#') {
        size_t close = p.find('#', 1);
        std::string name = close == std::string::npos ? p.substr(1) : p.substr(1, close - 1);
        const std::vector<std::string> vars = UninstallerVariables();
        if (close == std::string::npos || std::find(vars.begin(), vars.end(), name) == vars.end()) {
            Error(pos, "'#" + name + "#' is not a variable the uninstaller knows" +
                           DidYouMean(name, vars));
            return false;
        }
        rest = p.substr(close + 1);
        size_t last = rest.rfind('\\');
        bool ownFolder = name == "InstallDir" || (rest.size() > 1 && rest[0] == '\\' &&
                                                  last != std::string::npos && last > 1);
        if (!ownFolder) {
            Error(pos, "'" + p + "' would delete files directly in #" + name +
                           "#; name the product's own folder below it");
            return false;
        }
        rest = rest.substr(rest.empty() || rest[0] != '\\' ? 0 : 1);
        if (rest.empty()) {
            Error(pos, "'" + p + "' names a folder; add the files to delete, such as \"\\\\*.*\"");
            return false;
        }
    } else if (p.find('#') != std::string::npos) {
        Error(pos, "'" + p + "': a variable can only begin a deletion pattern");
        return false;
    }
    size_t before = diags_.size();
    if (!rest.empty()) CheckEntryName(rest, pos);
    return diags_.size() == before;
}

// The installer writes the uninstaller over any file of the same name in
// the installation folder, and its log would then list that file for removal.
void Parser::CheckUninstallerName() {
    if (!p_.hasUninstaller) return;
    for (const FilePlan& f : p_.files)
        if (f.desc.destType == 0 && !(f.desc.flags & entry::kStaysBesideSetup) &&
            strcasecmp(f.desc.name.c_str(), p_.uninstallerName.c_str()) == 0)
            Error(f.pos, "'" + f.desc.name + "' is the uninstaller's file; give the uninstaller "
                         "another name with [uninstall] 'file'");
}

}  // namespace mksetup
