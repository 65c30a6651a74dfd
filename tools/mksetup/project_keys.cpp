// Adding a key to a table: add it here, read it in the table's project_*.cpp
// and give it a line in docs/project.md (a native test compares the two).
#include "project_keys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace mksetup {

// The table is built once, on the first call, as a function-local static. Every caller then shares
// the same vector, and the returned reference stays valid for the rest of the run. The loader's
// key checks and the documentation test both read this one list. The "language.<id>" entry stands
// for every [language.X] table.
const std::vector<TableKeys>& ProjectTables() {
    static const std::vector<TableKeys> kTables = {
        {"", {"product", "package", "setup", "folder_lookup", "uninstall", "finish", "wizard",
              "background", "language", "files", "folders", "registry", "ini", "text_edits",
              "sign", "associations"}},
        {"product", {"name", "folder", "languages", "pages", "licence", "information", "title",
                     "folder_changeable", "append_name_after_browse", "titles_in_caption", "version",
                     "publisher", "url", "support_url", "copyright", "icon", "arch"}},
        {"package", {"compression", "split_size", "download_base", "solid", "solid_block_size"}},
        {"setup", {"required_file", "run_only_if_key", "remove_earlier", "visual_styles",
                   "privileges"}},
        {"setup.run_only_if_key", {"root", "key"}},
        {"folder_lookup", {"registry", "ini", "write_back"}},
        {"folder_lookup.registry", {"root", "key", "value"}},
        {"folder_lookup.ini", {"file", "section", "key"}},
        {"wizard", {"width", "height", "font", "bar_color", "bar_height", "side_picture",
                    "header_picture", "side_color", "header_color", "body_color", "text_color",
                    "language"}},
        {"wizard.font", {"face", "size", "bold"}},
        {"background", {"enabled", "maximised", "framed", "colors", "title_color", "title_shadow",
                        "title_font", "title_align", "pictures", "picture_fit", "picture_align"}},
        {"background.title_font", {"face", "size", "bold"}},
        {"background.pictures", {"width", "height", "file"}},
        {"finish", {"view", "launch", "restart"}},
        {"language.<id>", {"base", "name", "product", "folder", "licence", "information",
                           "strings", "uninstall_strings"}},
        {"files", {"source", "name", "into", "destination", "custom_folder", "options", "systems",
                   "compression", "external", "patch_base", "version", "language_id", "shortcut",
                   "desktop", "action", "languages"}},
        {"files.shortcut", {"folder", "name", "args", "icon", "icon_index", "show", "all_users"}},
        {"files.desktop", {"name", "args", "icon", "show", "all_users"}},
        {"files.action", {"stage", "kind", "wait", "delete_after", "ask", "after_restart", "args",
                          "dotnet"}},
        {"folders", {"path", "options", "languages"}},
        {"registry", {"root", "key", "value", "data", "type", "only_if_missing", "languages"}},
        {"ini", {"file", "section", "key", "value", "only_if_missing", "languages"}},
        {"text_edits", {"file", "text", "after", "offset", "append", "newline", "languages"}},
        {"sign", {"certificate", "key", "pkcs12", "password_env", "timestamp", "description",
                  "url"}},
        {"uninstall", {"enabled", "register", "append", "file", "command", "wait_for_command",
                       "document", "delete", "keys", "default_keys", "visual_styles",
                       "remove_earlier", "remove_other_languages"}},
        {"uninstall.keys", {"root", "key"}},
        {"associations", {"extension", "type", "description", "icon", "command"}},
    };
    return kTables;
}

// Matches by exact, case-sensitive comparison with each entry's name in list order, so the first
// entry with a given name is the one returned. A dotted child such as "files.shortcut" is found
// only through its own entry, never through its parent's.
const std::vector<std::string>& KeysOf(const char* table) {
    for (const TableKeys& t : ProjectTables())
        if (strcmp(t.table, table) == 0) return t.keys;
    // A name with no entry comes from a caller inside the tool, not from a project file. It is
    // printed to stderr and the process stops, rather than returning a list that would make every
    // key look unknown.
    fprintf(stderr, "mksetup: no key list for the table '%s'\n", table);
    abort();
}

}  // namespace mksetup
