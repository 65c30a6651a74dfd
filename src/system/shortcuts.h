// Shortcuts of the selected language's file entries: start-menu shortcuts
// (one per folder of the entry's list) and a desktop shortcut, all pointing
// at the installed file.
#pragma once
#include "common/file_io.h"
#include "system/shortcut_paths.h"

// Creates every shortcut; with a log file, records them in its shortcut
// section (log kNoFile: created, not recorded). With placesOnly it only
// resolves the folder of each shortcut and creates nothing: a folder the
// code page cannot spell is then noted before the install run begins.
void ShortcutPass(FileHandle log, bool placesOnly = false);

struct ShortcutRequest {
    const char* target;
    const char* folderText;
    const char* linkName;
    const char* arguments;
    const char* iconPath;     // "" for none
    int iconIndex;
    int showCommand;          // 1 minimised, 2 maximised, other normal
    bool allUsers;
    bool placeOnly;           // resolve the folder, create nothing
};

// 1 when the link exists afterwards (and was recorded when the section is
// open and logging), else 0.
int CreateShortcut(const ShortcutRequest& r, ShortcutSection* section, bool logIt);
