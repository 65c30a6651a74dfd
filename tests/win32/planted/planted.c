/* A library planted beside a program under the name of a system library
   (version.dll, uxtheme.dll, ...): when anything loads it, it leaves
   "planted-<its file name>.txt" in its own folder, so a test sees that the
   program took the planted copy instead of the system's. */
#include <windows.h>
#include <string.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(instance, path, sizeof path);
    if (n == 0 || n >= sizeof path) return TRUE;
    char* name = strrchr(path, '\\');
    if (!name) return TRUE;
    char marker[MAX_PATH + 16];
    memcpy(marker, path, (size_t)(name - path) + 1);
    marker[name - path + 1] = 0;
    if (strlen(marker) + strlen(name + 1) + 13 >= sizeof marker) return TRUE;
    strcat(marker, "planted-");
    strcat(marker, name + 1);
    strcat(marker, ".txt");
    HANDLE h = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return TRUE;
}
