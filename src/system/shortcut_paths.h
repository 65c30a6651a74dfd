// The portable side of shortcuts: reading a folder specification of a file
// entry ("#Start Menu#\Sub", "#Startup#", "#QuickLaunch#", "#Desktop#",
// or a Programs sub-folder), and the shortcut section of the uninstall log.
#pragma once
#include <stdint.h>

#include "common/file_io.h"

enum ShortcutPlace { kPlaceStartMenu, kPlaceStartup, kPlaceQuickLaunch, kPlaceDesktop, kPlacePrograms };

struct ShortcutFolder {
    ShortcutPlace place;
    const char* subPath;   // into the specification; "" for none
    int depth;             // backslashes in the sub-path
};

// Reads one specification (a NUL-terminated text).
ShortcutFolder ReadShortcutFolder(const char* where);

// Splits a ";"-separated list: copies the next specification from *list
// into out (cap bytes) and moves *list past it. False at the end of the
// list (an empty remainder after a final ";" ends it too).
bool NextShortcutFolder(const char** list, char* out, uint32_t cap);

// The folder a link was really saved in, for the log: empty unless the
// saved path differs (any case) from the requested one and ends with the
// link's file name; then the saved path without that name and its
// backslash. out holds 260 bytes.
void ActualFolder(const char* requested, const char* saved, const char* fileName, bool version6,
                  char* out);

// The shortcut section of an uninstall log (record type 0x1236): opened at
// the first entry with a shortcut, one record per logged shortcut, its
// header and count rewritten when the pass ends.
struct ShortcutSection {
    FileHandle log;        // kNoFile: nothing is logged
    bool open;
    uint32_t start;        // position of the section header
    uint32_t count;
};

void OpenShortcutSection(ShortcutSection* s);
void WriteShortcutRecord(ShortcutSection* s, int depth, const char* folder, const char* actualFolder,
                         const char* linkName);
void CloseShortcutSection(ShortcutSection* s);
