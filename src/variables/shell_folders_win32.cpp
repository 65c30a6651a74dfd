// The shell's folders in the ANSI code page. The system keeps them as wide
// text; a user name or folder the code page cannot hold (Cyrillic letters
// on a Western system) comes back from the ANSI calls with '?' in place of
// each missing character, a name no file can have, and a wildcard to a
// search. Such a folder is spelled by its short (8.3) name where the system
// has one.
#include <windows.h>
#include <shlobj.h>

#include "run/run_control.h"
#include "variables/destination.h"

// Converts wide to the ANSI code page into out (260 bytes); true when the
// text converts back to the very same wide text. That test catches a
// substitute for a missing character (what lpUsedDefaultChar reports) and
// also a look-alike chosen by the "best fit" rules (another name all the
// same), and works where the code page is UTF-8, which refuses
// lpUsedDefaultChar.
static bool ConvertsExactly(const WCHAR* wide, char* out) {
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, out, kPathSize, nullptr, nullptr)) {
        out[0] = 0;
        return false;
    }
    WCHAR back[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, out, -1, back, MAX_PATH)) return false;
    const WCHAR* a = wide;
    const WCHAR* b = back;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A wide call of a system library the program imports; null on the 9x
// family, which lacks them (and never needs them: its names are ANSI).
static FARPROC WideCall(const char* library, const char* name) {
    return GetProcAddress(GetModuleHandleA(library), name);
}

// The folder's ANSI spelling into out (260 bytes): its name, else its short
// form. When neither holds, out keeps the substitutes and the folder is
// noted for the install run, which stops before its first file. False when
// out is left empty (a name too long for it).
static bool SpellFolder(const WCHAR* wide, char* out) {
    if (ConvertsExactly(wide, out)) return true;
    typedef DWORD(WINAPI * ShortPathFn)(LPCWSTR, LPWSTR, DWORD);
    ShortPathFn shortPath = (ShortPathFn)(void*)WideCall("kernel32.dll", "GetShortPathNameW");
    WCHAR shortForm[MAX_PATH];
    char spelled[kPathSize];
    DWORD n = shortPath ? shortPath(wide, shortForm, MAX_PATH) : 0;
    if (n && n < MAX_PATH && ConvertsExactly(shortForm, spelled)) return CopyBounded(out, kPathSize, spelled);
    if (!gRun.unspellableFolder[0]) CopyBounded(gRun.unspellableFolder, kPathSize, out);
    return out[0] != 0;
}

int SpecialFolder(char* buffer, int csidl) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return 0;
    typedef BOOL(WINAPI * WidePathFn)(LPCITEMIDLIST, LPWSTR);
    WidePathFn widePath = (WidePathFn)(void*)WideCall("shell32.dll", "SHGetPathFromIDListW");
    WCHAR wide[MAX_PATH];
    bool ok = widePath && widePath(list, wide) ? SpellFolder(wide, buffer) : SHGetPathFromIDListA(list, buffer) != 0;
    IMalloc* shellMalloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&shellMalloc)) && shellMalloc) {
        shellMalloc->Free(list);
        shellMalloc->Release();
    }
    return ok;
}

bool TempFolder(char* out) {
    typedef DWORD(WINAPI * TempPathFn)(DWORD, LPWSTR);
    TempPathFn tempPath = (TempPathFn)(void*)WideCall("kernel32.dll", "GetTempPathW");
    WCHAR wide[MAX_PATH];
    DWORD n = tempPath ? tempPath(MAX_PATH, wide) : 0;
    if (n && n < MAX_PATH) return SpellFolder(wide, out);
    n = GetTempPathA(kPathSize, out);
    return n && n < kPathSize;
}
