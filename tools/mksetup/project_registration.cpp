// What an install registers beside its files: the file associations
// ([[associations]]), the Add/Remove entry's values from the product's
// identity, and the scope that [setup] privileges asks for. The values go
// into each language's registry list under HKLM-or-HKCU, which a per-user
// install writes under HKEY_CURRENT_USER, so they follow the registration.
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "package/uninstall_key.h"
#include "project_parser.h"

namespace mksetup {

namespace {

const uint32_t kRootHkcu = 1;
const uint32_t kRootMachineOrUser = 4;   // HKLM-or-HKCU

// Keys of the classes key that hold the system's own classes: a document
// type of these names would take them with it at uninstall.
const char* const kSystemClasses[] = {"*", "AllFilesystemObjects", "AppID", "CLSID", "Directory",
                                      "Drive", "Folder", "Interface", "Installer", "MIME",
                                      "SystemFileAssociations", "TypeLib", "Unknown"};

builder::RegistryEntry Value(uint32_t root, const std::string& key, const std::string& name,
                             const std::string& data, bool dword = false) {
    builder::RegistryEntry e;
    e.root = root;
    e.key = key;
    e.valueName = name;
    e.data = data;
    if (dword) e.flags |= 0x02;
    return e;
}

}  // namespace

void Parser::ParseAssociations(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, "associations", "[[associations]]");
        std::string ext, type, description, icon, command;
        SourcePos extPos, typePos;
        bool ok = true;
        if (!Str(t, "extension", &ext, &extPos)) {
            Error(Pos(t), "[[associations]] needs an 'extension', such as \".notes\"");
            ok = false;
        } else if (ext.size() < 2 || ext[0] != '.' ||
                   ext.find_first_of(" \t.\\/\"", 1) != std::string::npos) {
            Error(extPos, "'" + ext + "' is not an extension: a dot and a name without spaces, "
                          "such as \".notes\"");
            ok = false;
        }
        if (!Str(t, "type", &type, &typePos)) {
            Error(Pos(t), "[[associations]] needs a 'type', the document type's name, such as "
                          "\"Acme.Notes.Document\"");
            ok = false;
        } else if (type.empty() || type[0] == '.' ||
                   type.find_first_of(" \t\\/\"") != std::string::npos) {
            Error(typePos, "'" + type + "' is not a document type name: no spaces or "
                           "backslashes, no leading dot, such as \"Acme.Notes.Document\"");
            ok = false;
        } else {
            for (const char* c : kSystemClasses)
                if (strcasecmp(type.c_str(), c) == 0) {
                    Error(typePos, "'" + type + "' is a class of the system; the uninstaller "
                                   "would remove it. Name the product's own type");
                    ok = false;
                }
        }
        Str(t, "description", &description);
        Str(t, "icon", &icon);
        Str(t, "command", &command);
        CheckVariables(t, "icon");
        CheckVariables(t, "command");
        if (!ok) continue;
        SourcePos pos = Pos(t);
        Association a;
        a.extension = Text(ext, extPos);
        a.type = Text(type, typePos);
        a.description = Text(description, pos);
        a.icon = PathText(icon, pos);
        a.command = Text(command, pos);
        p_.associations.push_back(a);
    }
}

// The classes entries of every association: the extension names the type,
// the type has its description, icon and open command.
void Parser::AddAssociationValues() {
    for (const Association& a : p_.associations) {
        std::string type = "Software\\Classes\\" + a.type;
        std::vector<builder::RegistryEntry> values = {
            Value(kRootMachineOrUser, "Software\\Classes\\" + a.extension, "", a.type)};
        if (!a.description.empty()) values.push_back(Value(kRootMachineOrUser, type, "", a.description));
        if (!a.icon.empty())
            values.push_back(Value(kRootMachineOrUser, type + "\\DefaultIcon", "", a.icon));
        if (!a.command.empty())
            values.push_back(Value(kRootMachineOrUser, type + "\\shell\\open\\command", "", a.command));
        for (LanguagePlan& l : p_.languages)
            l.desc.registry.insert(l.desc.registry.end(), values.begin(), values.end());
        p_.uninstall.associations.push_back({a.type, a.extension});
    }
    if (!p_.associations.empty()) p_.desc.scopeFlags |= scope::kAssociations;
}

// The product's main program for the entry's icon: the finish page's
// program, else the first entry with a shortcut; in the installation folder.
std::string Parser::MainProgram() const {
    const FilePlan* main = nullptr;
    for (const FilePlan& f : p_.files)
        if (!p_.finishLaunch.empty() && strcasecmp(f.desc.name.c_str(), p_.finishLaunch.c_str()) == 0)
            main = &f;
    for (const FilePlan& f : p_.files)
        if (!main && (!f.desc.startMenuName.empty() || !f.desc.desktopName.empty())) main = &f;
    if (!main || main->desc.destType != 0 || (main->desc.flags & entry::kStaysBesideSetup))
        return "";
    return "#InstallDir#\\" + main->desc.name;
}

// The Add/Remove entry's values beside DisplayName and UninstallString
// (which the installer writes): only those the project gives, in the
// registration key of each language that registers.
void Parser::AddRegistrationValues() {
    if (!p_.hasUninstaller) return;
    const Identity& id = p_.identity;
    SourcePos pos = productTable_ ? Pos(*productTable_) : FilePos();
    std::string icon = MainProgram();
    if (icon.empty()) icon = "#InstallDir#\\" + p_.uninstallerName;
    for (LanguagePlan& l : p_.languages) {
        builder::LanguageSpec& s = l.desc;
        if (!(s.flags & lang::kUninstallRegistration) || !s.displayName || s.displayName->empty())
            continue;
        std::string key(s.displayName->size() + 128, '\0');
        UninstallKeyPath(s.displayName->c_str(), &key[0], key.size());
        key.resize(strlen(key.c_str()));
        // The installer registers for one user when the language asks for it.
        uint32_t root = (s.flags & lang::kAllUsersRegistration) ? kRootMachineOrUser : kRootHkcu;
        // Installed bytes, in KB rounded up.
        uint64_t bytes = 0;
        for (const FilePlan& f : p_.files) {
            struct stat st;
            bool mine = f.languages.empty() ||
                        std::find(f.languages.begin(), f.languages.end(), l.id) != f.languages.end();
            if (mine && !f.source.empty() && stat(f.source.c_str(), &st) == 0) bytes += (uint64_t)st.st_size;
        }
        uint64_t kb = (bytes + 1023) / 1024;
        if (kb > 0xFFFFFFFFull) kb = 0xFFFFFFFFull;
        const std::pair<const char*, const std::string*> texts[] = {
            {"DisplayVersion", &id.version}, {"Publisher", &id.publisher},
            {"URLInfoAbout", &id.url}, {"HelpLink", &id.supportUrl}};
        for (const auto& t : texts)
            if (!t.second->empty()) s.registry.push_back(Value(root, key, t.first, Text(*t.second, pos)));
        s.registry.push_back(Value(root, key, "DisplayIcon", PathText(icon, pos)));
        s.registry.push_back(Value(root, key, "InstallLocation", "#InstallDir#"));
        s.registry.push_back(Value(root, key, "EstimatedSize", std::to_string(kb), true));
        s.registry.push_back(Value(root, key, "NoModify", "1", true));
        s.registry.push_back(Value(root, key, "NoRepair", "1", true));
    }
}

// [setup] privileges: the scope record, and a per-user package registers
// for the user.
void Parser::ApplyPrivileges() {
    p_.desc.privileges = p_.privileges == Privileges::kUser      ? scope::kUser
                         : p_.privileges == Privileges::kHighest ? scope::kHighest
                                                                 : scope::kAdmin;
    if (p_.privileges != Privileges::kUser) return;
    if (registerAllUsers_.line)
        Error(registerAllUsers_, "a per-user package ([setup] privileges = \"user\") registers "
                                 "for the user; 'register' is per-user or none");
    for (LanguagePlan& l : p_.languages) l.desc.flags &= (uint16_t)~lang::kAllUsersRegistration;
}

}  // namespace mksetup
