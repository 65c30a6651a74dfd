/*
 * Turns a shortcut folder specification into a place, a sub-path and a depth, splits ';'-separated
 * lists of such specifications, and writes the uninstall log's shortcut section. The section is
 * written in three steps: OpenShortcutSection writes a header and count as placeholders,
 * WriteShortcutRecord appends records while the section is open, and CloseShortcutSection seeks
 * back to fill in the real length and count.
 */
#include "system/shortcut_paths.h"

#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "package/format.h"
#include "system/uninstall_log.h"

// ASCII letters only; every other byte compares as it is.
static char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

static bool StartsNoCase(const char* text, const char* head) {
    for (; *head; ++text, ++head)
        if (!*text || Lower(*text) != Lower(*head)) return false;
    return true;
}

// Example: "#Start Menu#\Tools\Sub" gives the start menu, sub-path "Tools\Sub" and depth 1.
// "#Startup#" and "#QuickLaunch#" must match whole, so "#Startup#\X" falls through to a Programs
// sub-folder named by the whole text.
ShortcutFolder ReadShortcutFolder(const char* where) {
    ShortcutFolder f = {kPlacePrograms, where, 0};
    const char* rest = nullptr;
    if (StartsNoCase(where, "#Start Menu#")) {
        f.place = kPlaceStartMenu;
        rest = where + 12;
    } else if (EqualsNoCase(where, "#Startup#")) {
        f.place = kPlaceStartup;
        f.subPath = "";
    } else if (EqualsNoCase(where, "#QuickLaunch#")) {
        f.place = kPlaceQuickLaunch;
        f.subPath = "";
    } else if (StartsNoCase(where, "#Desktop#")) {
        f.place = kPlaceDesktop;
        rest = where + 9;
    }
    if (rest) f.subPath = *rest == '\\' ? rest + 1 : rest;
    for (const char* p = f.subPath; *p; p = NextChar(p))
        if (*p == '\\') ++f.depth;
    return f;
}

bool NextShortcutFolder(const char** list, char* out, uint32_t cap) {
    const char* p = *list;
    if (!p || !*p) return false;
    const char* end = strchr(p, ';');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (cap) {
        // A longer specification is cut to cap-1 bytes, but *list still moves past all of it. With
        // "A;B" the calls give "A", then "B", then false.
        size_t m = n < cap - 1 ? n : cap - 1;
        memcpy(out, p, m);
        out[m] = 0;
    }
    *list = end ? end + 1 : p + n;
    return true;
}

void ActualFolder(const char* requested, const char* saved, const char* fileName, bool version6,
                  char* out) {
    out[0] = 0;
    if (!version6 || !saved || !*saved || EqualsNoCase(saved, requested)) return;
    size_t n = strlen(saved), m = strlen(fileName);
    if (m == 0 || m + 1 > n || LastBackslash(saved) != (int)(n - m - 1) || !EqualsNoCase(saved + n - m, fileName))
        return;
    CopyBounded(out, 260, saved);
    // Example: saved "C:\Menu\App.pif" with fileName "App.pif" gives "C:\Menu".
    out[n - m - 1 < 260 ? n - m - 1 : 259] = 0;
}

void OpenShortcutSection(ShortcutSection* s) {
    if (s->log == kNoFile || s->open) return;
    s->open = true;
    s->start = FileTell(s->log);
    s->count = 0;
    WriteLogHeader(s->log, kLogShortcutSection, 0, 0);
    // The count starts as a placeholder, and the header's length is 0 until CloseShortcutSection
    // rewrites both.
    uint8_t zero[4] = {0};
    WriteLogBytes(s->log, zero, 4);
}

void WriteShortcutRecord(ShortcutSection* s, int depth, const char* folder, const char* actualFolder,
                         const char* linkName) {
    if (s->log == kNoFile || !s->open) return;
    uint8_t d = (uint8_t)depth;
    WriteLogBytes(s->log, &d, 1);
    WriteLogString(s->log, folder);
    WriteLogString(s->log, actualFolder);
    WriteLogString(s->log, linkName);
    ++s->count;
}

void CloseShortcutSection(ShortcutSection* s) {
    if (s->log == kNoFile || !s->open) return;
    s->open = false;
    uint32_t end = FileTell(s->log);
    // Counts the bytes after the 8 that start at start: the count field and the records.
    uint32_t length = end - 8 - s->start;
    FileSeek(s->log, s->start);
    if (length) {
        WriteLogHeader(s->log, kLogShortcutSection, 0, length);
        uint8_t count[4];
        StoreU32(count, s->count);
        WriteLogBytes(s->log, count, 4);
    }
    // Seeking back to the end lets later log writes follow the section.
    FileSeek(s->log, end);
}
