// Values of the install variables on Windows: special folders through the
// shell, program folders from the registry, the installation folder, the
// setup program's folder, the user entries and the local date.
#include <windows.h>
#include <shlobj.h>
#include "common/format.h"
#include <string.h>

#include "common/text.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "variables/destination.h"
#include "variables/variable_names.h"
#include "variables/variables.h"
#include "variables/user_entries.h"

static const char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Reads a CurrentVersion value into out (260 bytes); false when the key
// cannot be opened (*opened false) or the value cannot be read.
static bool CurrentVersionValue(const char* name, REGSAM extra, char* out, bool* opened) {
    HKEY key;
    *opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_READ | extra, &key) ==
              ERROR_SUCCESS;
    if (!*opened) return false;
    // One byte is held back so that a value stored without its terminating NUL can still be
    // terminated after its returned size.
    DWORD size = kPathSize - 1;
    LONG r = RegQueryValueExA(key, name, nullptr, nullptr, (BYTE*)out, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    out[size < kPathSize ? size : kPathSize - 1] = 0;
    return true;
}

// Windows folder with one trailing backslash, then suffix.
static void WindowsPlus(const char* suffix, char* out) {
    // When the Windows folder is unknown or too long, the result starts empty and becomes "\"
    // followed by suffix.
    UINT n = GetWindowsDirectoryA(out, kPathSize);
    if (n == 0 || n >= kPathSize) out[0] = 0;
    if (!EndsWithBackslash(out)) AppendBounded(out, kPathSize, "\\");
    AppendBounded(out, kPathSize, suffix);
}

// Replaces everything from the last backslash of path by tail; false when
// there is no backslash.
static bool ReplaceLastComponent(char* path, const char* tail) {
    // "C:\Users\Bob" with tail "\All Users" gives "C:\Users\All Users".
    int slash = LastBackslash(path);
    if (slash < 0) return false;
    path[slash] = 0;
    return AppendBounded(path, kPathSize, tail);
}

// The parent of the application data folder, or false.
static bool AppDataParent(char* out) {
    if (!SpecialFolder(out, CSIDL_APPDATA)) return false;
    int slash = LastBackslash(out);
    if (slash < 0) return false;
    out[slash] = 0;
    return true;
}

// The "All Users" folders: the special folder, else a path beside the
// user's profile, else one below the Windows folder.
static void AllUsersFolder(int csidl, const char* tail, char* out) {
    if (SpecialFolder(out, csidl)) return;
    char allUsers[kPathSize] = "All Users\\";
    AppendBounded(allUsers, sizeof allUsers, tail);
    // On the 9x family the fallback is Windows\All Users\tail. NT tries beside the profiles before
    // falling back to Windows\Profiles\All Users\tail.
    if (!gRun.ntFamily) {
        WindowsPlus(allUsers, out);
        return;
    }
    char replaced[kPathSize] = "\\All Users\\";
    AppendBounded(replaced, sizeof replaced, tail);
    // AppData "C:\Documents and Settings\Bob\Application Data" has parent "...\Bob", which becomes
    // "C:\Documents and Settings\All Users\Application Data".
    if (AppDataParent(out) && ReplaceLastComponent(out, replaced)) return;
    char profiles[kPathSize] = "Profiles\\";
    AppendBounded(profiles, sizeof profiles, allUsers);
    WindowsPlus(profiles, out);
}

// Copies the length-prefixed text and terminates it; out needs 256 bytes. A zero length byte gives
// an empty value.
static void UserEntry(int which, char* out) {
    const uint8_t* e = gUserEntries[which];
    memcpy(out, e + 1, e[0]);
    out[e[0]] = 0;
}

// On entry buffer holds the name, and on return its value. The name is copied first because out is
// the same memory. An unknown name gives an empty value. Branches that return early leave the name
// itself in place, so the text keeps "#Desktop#" and the like.
void ResolveVariableWin32(char* buffer) {
    char name[kVariableNameBuffer];
    CopyBounded(name, sizeof name, buffer);
    char* out = buffer;
    out[0] = 0;
    bool opened = false;
    SYSTEMTIME t;
    const int v = FindInstallVariable(name);

    if (v == kVarWindows) {
        if (GetWindowsDirectoryA(out, kPathSize) >= kPathSize) out[0] = 0;
    } else if (v == kVarSystem) {
        if (ProductSystemFolder(out) >= kPathSize) out[0] = 0;
    } else if (v == kVarTempDir) {
        if (!TempFolder(out)) out[0] = 0;
    } else if (v == kVarCommonFiles) {
        // A 64-bit product's folders are the 64-bit view's values.
        if (!CurrentVersionValue("CommonFilesDir", RegistryView(), out, &opened)) {
            // With the key missing the variable stays unexpanded. When only the value is missing,
            // the fallback is ProgramFilesDir plus "\Common Files", or just "\Common Files" when
            // that too is missing.
            if (!opened) {
                CopyBounded(out, kPathSize, name);
                return;
            }
            if (!CurrentVersionValue("ProgramFilesDir", RegistryView(), out, &opened)) out[0] = 0;
            AppendBounded(out, kPathSize, "\\Common Files");
        }
    } else if (v == kVarProgramFiles || v == kVarProgramFilesX64 ||
               (v == kVarPrograms && !gRun.perUser)) {
        // #Program Files (x64)# always reads the 64-bit registry view; the others read the view
        // the product uses.
        REGSAM extra = v == kVarProgramFilesX64 ? KEY_WOW64_64KEY : RegistryView();
        if (!CurrentVersionValue("ProgramFilesDir", extra, out, &opened)) {
            if (!opened) {
                CopyBounded(out, kPathSize, name);
                return;
            }
            out[0] = 0;
        }
    } else if (v == kVarMyDocuments || v == kVarDesktop) {
        if (!SpecialFolder(out, v == kVarDesktop ? CSIDL_DESKTOPDIRECTORY : CSIDL_PERSONAL)) {
            CopyBounded(out, kPathSize, name);
            return;
        }
    } else if (v == kVarAppData) {
        // Without the shell folder the path is built below the Windows folder.
        if (!SpecialFolder(out, CSIDL_APPDATA))
            WindowsPlus(gRun.ntFamily ? "Profiles\\Administrator\\Application Data"
                                      : "Application Data", out);
    } else if (v == kVarLocalAppData || v == kVarPrograms) {
        // #Programs# of a per-user install: the user's own programs folder.
        if (!SpecialFolder(out, CSIDL_LOCAL_APPDATA)) {
            // On NT the local folder is sought beside AppData: "...\Bob\Application Data" becomes
            // "...\Bob\Local Settings\Application Data".
            bool done = gRun.ntFamily && SpecialFolder(out, CSIDL_APPDATA) &&
                        ReplaceLastComponent(out, "\\Local Settings\\Application Data");
            if (!done)
                WindowsPlus(gRun.ntFamily
                                ? "Profiles\\Administrator\\Local Settings\\Application Data"
                                : "Application Data", out);
        }
        // #Programs# of a per-user install is the local application data folder followed by
        // "\Programs".
        if (v == kVarPrograms) AppendBounded(out, kPathSize, "\\Programs");
    } else if (v == kVarAllUsersAppData) {
        AllUsersFolder(CSIDL_COMMON_APPDATA, "Application Data", out);
    } else if (v == kVarAllUsersDocuments) {
        AllUsersFolder(CSIDL_COMMON_DOCUMENTS, "Documents", out);
    } else if (v == kVarAllUsersDesktop) {
        AllUsersFolder(CSIDL_COMMON_DESKTOPDIRECTORY, "Desktop", out);
    } else if (v == kVarUserDir) {
        if (!SpecialFolder(out, CSIDL_PROFILE)) {
            if (!gRun.ntFamily) {
                if (GetWindowsDirectoryA(out, kPathSize) >= kPathSize) out[0] = 0;
            } else if (!AppDataParent(out)) {
                // "c:\" is the last resort when the profile cannot be derived from AppData.
                CopyBounded(out, kPathSize, "c:\\");
            }
        }
    } else if (v == kVarAllUsersDir) {
        if (SpecialFolder(out, CSIDL_COMMON_DOCUMENTS)) {
            // "C:\Users\Public\Documents" gives "C:\Users\Public". A value with no backslash gives
            // "c:\".
            int slash = LastBackslash(out);
            if (slash < 0)
                CopyBounded(out, kPathSize, "c:\\");
            else if (slash > 0 && out[slash - 1] == ':')
                out[slash + 1] = 0;  // D:\Docs gives D:\ .
            else
                out[slash] = 0;
        } else if (!gRun.ntFamily) {
            WindowsPlus("All Users", out);
        } else if (!(AppDataParent(out) && ReplaceLastComponent(out, "\\All Users"))) {
            WindowsPlus("Profiles\\All Users", out);
        }
    } else if (v == kVarInstallDir) {
        CopyBounded(out, kPathSize, gRun.installFolder);
    } else if (v == kVarSourceDir) {
        CopyBounded(out, kPathSize, gRun.setupPath);
        // Drops the setup program's file name. A setup path without a backslash is kept whole.
        int slash = LastBackslash(out);
        if (slash >= 0) out[slash] = 0;
    } else if (v == kVarUserName) {
        UserEntry(kUserName, out);
    } else if (v == kVarUserCompany) {
        UserEntry(kUserCompany, out);
    } else if (v == kVarUserEmail) {
        UserEntry(kUserEmail, out);
    } else if (v == kVarUserInfo) {
        UserEntry(kUserInfo, out);
    } else if (v == kVarDate || v == kVarYear || v == kVarMonth || v == kVarDay) {
        GetLocalTime(&t);
        // Month and day take two decimal places each in #Date#, so month 3 and day 7 end the
        // number in 0307. #Month# and #Day# are written without padding.
        unsigned long value = v == kVarDate    ? t.wYear * 10000ul + t.wMonth * 100ul + t.wDay
                              : v == kVarYear  ? t.wYear
                              : v == kVarMonth ? t.wMonth
                                               : t.wDay;
        FormatText1(out, kPathSize, "%lu", NumberArg((int64_t)value));
    }
    // Applies to every branch that did not return early: a value longer than 3 characters loses
    // one trailing backslash.
    TrimValueBackslash(out);
}
