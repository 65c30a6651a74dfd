// Replacing or deleting files at the next restart: MoveFileExA on the NT
// family, the "Rename" section of WININIT.INI on the 9x family.
#include <string.h>

#include "common/format.h"
#include "common/memory.h"
#include "run/run_control.h"
#include "run/system_win32.h"

static void WininiPath(char* path) {
    UINT n = GetWindowsDirectoryA(path, kPathSize);
    if (n == 0 || n >= kPathSize) path[0] = 0;
    if (path[0] && path[strlen(path) - 1] != '\\') AppendBounded(path, kPathSize, "\\");
    AppendBounded(path, kPathSize, "WININIT.INI");
}

// Deleting on the 9x family: the entry is written with the key "xyz" (the
// profile functions keep one value per key) and the key is then rewritten
// to "NUL" in the file itself.
static void RenameXyzEntryToNul(const char* wininit, const char* source) {
    HANDLE f = CreateFileA(wininit, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD size = GetFileSize(f, nullptr);
    char* text = size != INVALID_FILE_SIZE ? (char*)AllocBlock((size_t)size + 512) : nullptr;
    DWORD got = 0;
    if (text && ReadFile(f, text, size, &got, nullptr) && got == size) {
        size_t sourceLen = strlen(source);
        for (DWORD i = 0; i + 4 + sourceLen <= size; ++i) {
            if ((text[i] == 'x' || text[i] == 'X') && (text[i + 1] == 'y' || text[i + 1] == 'Y') &&
                (text[i + 2] == 'z' || text[i + 2] == 'Z') && text[i + 3] == '=' &&
                memcmp(text + i + 4, source, sourceLen) == 0) {
                memcpy(text + i, "NUL", 3);
                DWORD written = 0;
                SetFilePointer(f, 0, nullptr, FILE_BEGIN);
                WriteFile(f, text, size, &written, nullptr);
                break;
            }
        }
    }
    FreeBlock(text);
    CloseHandle(f);
}

int ScheduleAtRestart(const char* target, const char* source) {
    if (target) SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    if (gRun.ntFamily) {
        DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (target ? MOVEFILE_REPLACE_EXISTING : 0);
        return MoveFileExA(source, target, flags) ? 1 : 0;
    }
    char shortSource[kPathSize], shortTarget[kPathSize], wininit[kPathSize];
    if (!GetShortPathNameA(source, shortSource, sizeof shortSource))
        CopyBounded(shortSource, sizeof shortSource, source);
    WininiPath(wininit);
    if (target) {
        // The target may not exist yet; then its long name is its short name.
        if (!GetShortPathNameA(target, shortTarget, sizeof shortTarget))
            CopyBounded(shortTarget, sizeof shortTarget, target);
        WritePrivateProfileStringA("Rename", shortTarget, shortSource, wininit);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, wininit);
        return 1;
    }
    WritePrivateProfileStringA("Rename", "xyz", shortSource, wininit);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, wininit);
    RenameXyzEntryToNul(wininit, shortSource);
    return 1;
}

// RunOnce: its values run once, at the next start of the system (at the
// next logon for the user's key), and the system deletes each before it
// runs it, so a command is never run twice.
const char kLaunchAtRestartKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

int AddLaunchAtRestart(const char* command, LaunchValue* written) {
    // A longer value would be cut by the system and run as another command.
    if (strlen(command) >= kLaunchCommandSize) return 0;
    HKEY key;
    bool machine = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!machine && RegCreateKeyA(HKEY_CURRENT_USER, kLaunchAtRestartKey, &key) != ERROR_SUCCESS) return 0;
    int result = -1;
    char name[12];
    while (NextLaunchValueName(&gRun.launchCounter, name)) {
        if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) continue;
        // Stored with its terminating NUL, so that every reader finds the end.
        LONG r = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)command, (DWORD)strlen(command) + 1);
        result = r == ERROR_SUCCESS ? 1 : 0;
        if (result == 1 && written) {
            written->machine = machine;
            CopyBounded(written->name, sizeof written->name, name);
        }
        break;
    }
    RegCloseKey(key);
    return result;
}

HANDLE MakeTempFile(char* path, const char* nameFormat) {
    for (int n = 1; n <= 998; ++n) {
        char folder[kPathSize];
        DWORD len = GetTempPathA(sizeof folder, folder);
        if (len == 0 || len >= sizeof folder) return INVALID_HANDLE_VALUE;
        if (folder[len - 1] != '\\') AppendBounded(folder, sizeof folder, "\\");
        char name[kPathSize];
        FormatText1(name, sizeof name, nameFormat, NumberArg(n));
        CopyBounded(path, kPathSize, folder);
        AppendBounded(path, kPathSize, name);
        HANDLE existing = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            CloseHandle(existing);
            continue;
        }
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
    }
    return INVALID_HANDLE_VALUE;
}
