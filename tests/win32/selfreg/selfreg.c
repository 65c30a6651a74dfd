/* selfreg.dll: a self-registering DLL for the registration tests. Its
   entry points write "register <current folder>" or "unregister <current
   folder>" to "<its own path>.marker"; DllRegisterServer also sets the value
   named by its own path under HKEY_CURRENT_USER\Software\setupkit-tests\selfreg
   and DllUnregisterServer deletes it, as a COM server registers its class.
   When "<its own path>.raise" exists they then raise an access violation. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static HINSTANCE gSelf;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) gSelf = instance;
    return TRUE;
}

static const char kRegisteredKey[] = "Software\\setupkit-tests\\selfreg";

/* Sets (registerIt 1) or deletes (0) the value named by path. */
static void MarkRegistry(const char* path, int registerIt) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegisteredKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    if (registerIt)
        RegSetValueExA(key, path, 0, REG_SZ, (const BYTE*)"registered", 11);
    else
        RegDeleteValueA(key, path);
    RegCloseKey(key);
}

static HRESULT Mark(const char* what) {
    char path[MAX_PATH + 16], folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(gSelf, path, MAX_PATH);
    if (!n || n >= MAX_PATH) return E_FAIL;
    MarkRegistry(path, what[0] == 'r');
    size_t base = strlen(path);
    strcpy(path + base, ".marker");
    if (!GetCurrentDirectoryA(sizeof folder, folder)) folder[0] = 0;
    FILE* f = fopen(path, "wb");
    if (!f) return E_FAIL;
    fprintf(f, "%s %s", what, folder);
    fclose(f);
    strcpy(path + base, ".raise");
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) *(volatile int*)0 = 1;
    return S_OK;
}

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) { return Mark("register"); }
__declspec(dllexport) HRESULT __stdcall DllUnregisterServer(void) { return Mark("unregister"); }
