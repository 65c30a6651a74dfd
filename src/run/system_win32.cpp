// System services every program of the system uses: libraries from the
// system folder and the running Windows version.
#include "run/system_win32.h"

#include <string.h>

#include "run/run_control.h"

HMODULE LoadSystemLibrary(const char* name) {
    char path[kPathSize];
    UINT n = GetSystemDirectoryA(path, sizeof path);
    if (n == 0 || n >= sizeof path) return nullptr;
    if (!AppendBounded(path, sizeof path, "\\") || !AppendBounded(path, sizeof path, name))
        return nullptr;
    // The library's own imports are then looked for in the system folder
    // first too, not in the program's folder.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC SystemLibraryProc(const char* library, const char* name) {
    HMODULE module = LoadSystemLibrary(library);
    return module ? GetProcAddress(module, name) : nullptr;
}

REGSAM RegistryView() { return gRun.native64 ? KEY_WOW64_64KEY : 0; }

LONG DeleteRegistryKey(HKEY root, const char* path) {
    if (!gRun.native64) return RegDeleteKeyA(root, path);
    // Not imported: the systems without a 64-bit view lack it.
    typedef LONG(WINAPI * DeleteKeyEx)(HKEY, LPCSTR, REGSAM, DWORD);
    DeleteKeyEx deleteKey = (DeleteKeyEx)(void*)SystemLibraryProc("advapi32.dll", "RegDeleteKeyExA");
    return deleteKey ? deleteKey(root, path, KEY_WOW64_64KEY, 0) : ERROR_CALL_NOT_IMPLEMENTED;
}

UINT ProductSystemFolder(char* out) {
    if (!gRun.native64) return GetSystemDirectoryA(out, kPathSize);
    UINT n = GetWindowsDirectoryA(out, kPathSize);
    if (n == 0 || n >= kPathSize) return 0;
    if (!AppendBounded(out, kPathSize, out[n - 1] == '\\' ? "Sysnative" : "\\Sysnative")) return 0;
    return (UINT)strlen(out);
}

bool On64BitWindows() {
    typedef BOOL(WINAPI * IsWow64)(HANDLE, PBOOL);
    IsWow64 isWow64 = (IsWow64)(void*)SystemLibraryProc("kernel32.dll", "IsWow64Process");
    BOOL wow = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow) && wow;
}

// "<folder>\\<name>" when that file exists; folder 0: the system folder, 1:
// the Windows folder, 2: the product's system folder.
static bool ProgramIn(int where, const char* name, char* out, size_t cap) {
    char folder[kPathSize];
    UINT n = where == 1 ? GetWindowsDirectoryA(folder, sizeof folder)
             : where == 2 ? ProductSystemFolder(folder)
                          : GetSystemDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return false;
    if (!CopyBounded(out, cap, folder)) return false;
    if (folder[n - 1] != '\\' && !AppendBounded(out, cap, "\\")) return false;
    if (!AppendBounded(out, cap, name)) return false;
    DWORD attributes = GetFileAttributesA(out);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SystemProgramPath(const char* name, bool windowsFirst, char* out, size_t cap) {
    if (ProgramIn(windowsFirst, name, out, cap) || ProgramIn(!windowsFirst, name, out, cap)) return true;
    if (cap) out[0] = 0;
    return false;
}

bool ProductToolPath(const char* name, bool windowsFirst, char* out, size_t cap) {
    if (gRun.native64 && ProgramIn(2, name, out, cap)) return true;
    return SystemProgramPath(name, windowsFirst, out, cap);
}

void LoadCommonControls() {
    // By name: the manifest's activation context redirects it to version 6.
    HMODULE module = LoadLibraryA("comctl32.dll");
    if (!module) return;
    typedef void(WINAPI * InitControls)();
    InitControls init = (InitControls)(void*)GetProcAddress(module, "InitCommonControls");
    if (init) init();
}

void RestrictLibrarySearch() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return;
    typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
    typedef BOOL(WINAPI * SetDirectory)(LPCSTR);
    SetDefaultDirectories setDefault =
        (SetDefaultDirectories)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories");
    SetDirectory setDirectory = (SetDirectory)(void*)GetProcAddress(kernel, "SetDllDirectoryA");
    const DWORD kSearchSystem32 = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    if (setDefault) setDefault(kSearchSystem32);
    // Where that is missing, at least the current folder leaves the search.
    if (setDirectory) setDirectory("");
}

void DetectSystem() {
    OSVERSIONINFOA v;
    memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    BOOL ok = GetVersionExA(&v);
    SystemInfo s = ClassifySystem(ok != 0, v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
    gRun.systemMask = s.mask;
    gRun.ntFamily = s.ntFamily;
    gRun.nt4 = s.nt4;
    gRun.version6 = s.version6;
}
