// The folders the uninstaller never removes, read from the running system:
// the Windows and System folders, the shell's special folders and the
// program folders of the registry.
#include <shlobj.h>

#include "run/run_control.h"
#include "run/system_win32.h"
#include "uninstaller/uninstaller_win32.h"
#include "variables/destination.h"

// Spelled as the install variables spell them, so that the paths of the log
// (short names where the code page lacks a letter) compare equal.
static void AddSpecialFolder(int csidl, const char* below = nullptr) {
    char path[kPathSize];
    if (!SpecialFolder(path, csidl) || !path[0]) return;
    if (below && !(AppendBounded(path, sizeof path, "\\") && AppendBounded(path, sizeof path, below)))
        return;
    AddProtectedFolder(&gUninstaller.protectedFolders, path);
}

// view: the 32-bit program's own registry view, or the 64-bit one.
static void AddCurrentVersionFolder(const char* name, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_READ | view, &key) != ERROR_SUCCESS)
        return;
    char path[kPathSize];
    DWORD size = sizeof path - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE*)path, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        path[size < sizeof path ? size : sizeof path - 1] = 0;
        AddProtectedFolder(&gUninstaller.protectedFolders, path);
    }
    RegCloseKey(key);
}

void CollectProtectedFolders() {
    ProtectedFolders* list = &gUninstaller.protectedFolders;
    list->count = 0;
    char path[kPathSize];
    UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n && n < sizeof path) AddProtectedFolder(list, path);
    n = GetSystemDirectoryA(path, sizeof path);
    if (n && n < sizeof path) AddProtectedFolder(list, path);
    // A 64-bit product's: the 64-bit system folder as this program reaches it.
    n = ProductSystemFolder(path);
    if (gRun.native64 && n && n < sizeof path) AddProtectedFolder(list, path);

    static const char kQuickLaunch[] = "Microsoft\\Internet Explorer\\Quick Launch";
    AddSpecialFolder(CSIDL_DESKTOP);
    AddSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    AddSpecialFolder(CSIDL_FONTS);
    AddSpecialFolder(CSIDL_PROGRAMS);
    AddSpecialFolder(CSIDL_STARTMENU);
    AddSpecialFolder(CSIDL_STARTUP);
    AddSpecialFolder(CSIDL_APPDATA);
    AddSpecialFolder(CSIDL_APPDATA, kQuickLaunch);
    AddSpecialFolder(CSIDL_COMMON_APPDATA);
    AddSpecialFolder(CSIDL_COMMON_APPDATA, kQuickLaunch);
    AddSpecialFolder(CSIDL_COMMON_DOCUMENTS);
    if (gRun.ntFamily) {
        AddSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
        AddSpecialFolder(CSIDL_COMMON_PROGRAMS);
        AddSpecialFolder(CSIDL_COMMON_STARTMENU);
        AddSpecialFolder(CSIDL_COMMON_STARTUP);
    }
    // The program folders of both views: a 64-bit product's lie in the 64-bit one.
    for (REGSAM view = 0;; view = KEY_WOW64_64KEY) {
        AddCurrentVersionFolder("ProgramFilesDir", view);
        AddCurrentVersionFolder("CommonFilesDir", view);
        if (view) break;
    }

    // The user's own folders, which an emptied parent walk could otherwise
    // reach: documents, profile, local application data, temporary files.
    AddSpecialFolder(CSIDL_PERSONAL);
    AddSpecialFolder(CSIDL_PROFILE);
    AddSpecialFolder(CSIDL_LOCAL_APPDATA);
    if (TempFolder(path)) AddProtectedFolder(list, path);
}
