// Install variables in the project's strings: every "#Name#" in a string the
// installer expands must be a variable it knows, since an unknown one
// expands to nothing and the mistake would only show on the user's machine.
#include <strings.h>

#include <algorithm>

#include "project_parser.h"
#include "uninstaller/uninstall_paths.h"
#include "variables/variable_names.h"

namespace mksetup {

std::vector<std::string> InstallVariableNames(VariableReader reader) {
    std::vector<std::string> names;
    for (int i = 0; i < kInstallVariableCount; ++i)
        if (reader == VariableReader::kInstaller || UninstallerKnowsVariable(i))
            names.push_back(kInstallVariableNames[i]);
    return names;
}

void Parser::CheckVariables(const std::string& text, const SourcePos& pos, VariableReader reader) {
    // Paired as the expander pairs them: each '#' up to the next one is a
    // name; a last '#' without a partner stays as it is.
    for (size_t at = 0;;) {
        size_t open = text.find('#', at);
        size_t close = open == std::string::npos ? open : text.find('#', open + 1);
        if (close == std::string::npos) return;
        at = close + 1;
        std::string name = text.substr(open, close - open + 1);
        int v = FindInstallVariable(name.c_str());
        if (reader == VariableReader::kInstaller ? v >= 0 : UninstallerKnowsVariable(v)) continue;
        bool installer = reader == VariableReader::kInstaller;
        std::string what = std::string("unknown ") +
                           (installer ? "install variable" : "variable of the uninstaller") +
                           " '" + name + "'";
        std::string likely = ClosestMatch(name, InstallVariableNames(reader));
        if (!likely.empty())
            Error(pos, what + "; did you mean '" + likely + "'?");
        else
            Error(pos, what + ": each two '#' of the text enclose a variable's name, and " +
                           (installer ? "an unknown one expands to nothing"
                                      : "the uninstaller leaves an unknown one as it is"));
    }
}

void Parser::CheckVariables(const toml::table& t, const char* key, VariableReader reader) {
    const toml::node* n = t.get(key);
    if (n && n->is_string()) CheckVariables(n->as_string()->get(), Pos(*n), reader);
}

void Parser::CheckListFileVariables(const toml::table& t) {
    // A file entry's name stands for its destination and is not expanded.
    const toml::node* n = t.get("file");
    if (!n || !n->is_string()) return;
    std::string name = n->as_string()->get();
    std::replace(name.begin(), name.end(), '/', '\\');
    for (const FilePlan& f : p_.files)
        if (strcasecmp(f.desc.name.c_str(), name.c_str()) == 0) return;
    CheckVariables(t, "file");
}

}  // namespace mksetup
