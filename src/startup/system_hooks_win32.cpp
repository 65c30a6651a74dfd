// The real system behind the hook tables of the portable core.
#include <string.h>

#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "variables/variables.h"

void ResolveVariableWin32(char* buffer);

// Message boxes are owned by the wizard frame, else the main window, and
// captioned with the program's title (string 7/0).
static int ShowMessageBox(const char* text, unsigned type) {
    HWND owner = gWindows.wizardWindow ? gWindows.wizardWindow : gWindows.mainWindow;
    return MessageBoxA(owner, text, LookupString(kProgramTitle), type);
}

static HKEY RootKey(uint32_t index) {
    switch (index) {
    case 0: return HKEY_CLASSES_ROOT;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    default: return HKEY_CURRENT_USER;
    }
}

static bool QueryRegistry(uint32_t rootIndex, const char* subkey, const char* value, char* out,
                          uint32_t cap) {
    HKEY key;
    if (RegOpenKeyExA(RootKey(rootIndex), subkey, 0, KEY_READ | RegistryView(), &key) != ERROR_SUCCESS)
        return false;
    DWORD size = cap - 1, type = 0;
    LONG r = RegQueryValueExA(key, value, nullptr, &type, (BYTE*)out, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    out[size < cap ? size : cap - 1] = 0;  // values need not be terminated
    return true;
}

static bool ReadIni(const char* file, const char* section, const char* key, char* out,
                    uint32_t cap) {
    return GetPrivateProfileStringA(section, key, "", out, cap, file) != 0;
}

// A folder exists when it can be made the current directory.
static bool IsFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

// Rewrites each component of a folder with the spelling the file system
// stores (FindFirstFileA); any failed lookup leaves the folder unchanged, and
// so does a wildcard ('?' stands where the code page lacked a character),
// which would let the look-up answer with another folder's name.
static bool Respell(char* path, uint32_t cap) {
    if (strpbrk(path, "?*")) return false;
    char in[kPathSize], out[kPathSize];
    CopyBounded(in, sizeof in, path);
    size_t len = strlen(in);
    if (len > 3 && EndsWithBackslash(in)) in[--len] = 0;  // no trailing backslash before the lookup
    size_t pos;
    if (in[0] && in[1] == ':') {
        pos = in[2] == '\\' ? 3 : 2;
    } else if (in[0] == '\\' && in[1] == '\\') {
        // \\server\share stays as it is.
        const char* share = FindBackslash(in + 2);
        share = share ? FindBackslash(share + 1) : nullptr;
        pos = share ? (size_t)(share - in) + 1 : len;
    } else {
        pos = 0;
    }
    memcpy(out, in, pos);
    out[pos] = 0;
    while (pos < len) {
        const char* end = FindBackslash(in + pos);
        size_t n = end ? (size_t)(end - (in + pos)) : len - pos;
        char probe[kPathSize];
        CopyBounded(probe, sizeof probe, out);
        size_t used = strlen(probe);
        if (used + n >= sizeof probe) return false;
        memcpy(probe + used, in + pos, n);
        probe[used + n] = 0;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(probe, &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        if (!AppendBounded(out, sizeof out, fd.cFileName)) return false;
        pos += n;
        if (end) {
            if (!AppendBounded(out, sizeof out, "\\")) return false;
            ++pos;
        }
    }
    return CopyBounded(path, cap, out);
}

static void ExpandInPlace(char* text, uint32_t cap) { ExpandVariables(text, text, cap); }

void InstallSystemHooks() {
    gUi.showMessage = ShowMessageBox;
    gUi.queryRegistry = QueryRegistry;
    gUi.readIni = ReadIni;
    gUi.isFolder = IsFolder;
    gUi.respell = Respell;
    gUi.expand = ExpandInPlace;
    gUi.resolveVariable = ResolveVariableWin32;
}
