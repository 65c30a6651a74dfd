// Fonts: the system font table, the family's Fonts key and the broadcast
// that tells running programs the table changed.
#include <windows.h>
#include <string.h>

#include "common/text.h"
#include "run/run_control.h"
#include "system/font_name.h"
#include "system/system_entries.h"

static const char kFontsKeyNt[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
static const char kFontsKey9x[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
static const char kTrueTypeSuffix[] = " (TrueType)";

static HKEY OpenFontsKey() {
    HKEY key;
    const char* path = gRun.ntFamily ? kFontsKeyNt : kFontsKey9x;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

// The value name: the font's full name and " (TrueType)".
static void FontValueName(const char* fontName, char* out, size_t cap) {
    CopyBounded(out, cap, fontName);
    AppendBounded(out, cap, kTrueTypeSuffix);
}

static void BroadcastFontChange() {
    DWORD_PTR answer;
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_NORMAL, 5000, &answer);
}

void AddFont(const char* path) {
    char name[kFontNameSize];
    ReadFontName(path, name);
    // A file the font table refuses gets no value and no broadcast.
    if (!AddFontResourceA(path)) return;
    if (name[0]) {
        HKEY key = OpenFontsKey();
        if (key) {
            char value[kFontNameSize + sizeof kTrueTypeSuffix];
            FontValueName(name, value, sizeof value);
            int slash = LastBackslash(path);
            const char* file = path + slash + 1;
            // Stored without its terminating NUL.
            RegSetValueExA(key, value, 0, REG_SZ, (const BYTE*)file, (DWORD)strlen(file));
            RegCloseKey(key);
        }
    }
    BroadcastFontChange();
}

void RemoveFont(const char* path) {
    char name[kFontNameSize];
    ReadFontName(path, name);  // from the file still in place
    BOOL removed = RemoveFontResourceA(path);
    if (name[0]) {
        HKEY key = OpenFontsKey();
        if (key) {
            char value[kFontNameSize + sizeof kTrueTypeSuffix];
            FontValueName(name, value, sizeof value);
            RegDeleteValueA(key, value);
            RegCloseKey(key);
        }
    }
    if (removed) BroadcastFontChange();
}
