// fakeuninst.exe: stands in for an earlier installation's uninstaller. It
// writes its whole command line to "<its own path>.args" and exits, so a
// test can read the switches it was started with after its file is gone.
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main() {
    char path[MAX_PATH + 8];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (!n || n >= MAX_PATH) return 2;
    strcat(path, ".args");
    FILE* f = fopen(path, "wb");
    if (!f) return 2;
    fputs(GetCommandLineA(), f);
    return fclose(f) == 0 ? 0 : 2;
}
