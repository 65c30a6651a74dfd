// probe.exe: a small program the Win32 tests start to check how they run
// programs.
//   probe exit N              exits with code N
//   probe sleep               waits forever (for time-limit tests)
//   probe args FILE A B ...   writes A, B, ... to FILE, one per line
//   probe version FILE        writes "platform major minor" from GetVersionExA
//   probe await READY GO      creates READY, then waits until GO exists (a
//                             program that keeps its caller waiting until the
//                             test lets it end); gives up after five minutes
//                             (exit 3) so that nothing waits for a test that died
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int WriteText(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (!f) return 2;
    fputs(text, f);
    return fclose(f) == 0 ? 0 : 2;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "exit") == 0) return (int)strtoul(argv[2], nullptr, 10);
    if (argc >= 2 && strcmp(argv[1], "sleep") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "args") == 0) {
        FILE* f = fopen(argv[2], "wb");
        if (!f) return 2;
        for (int i = 3; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
        return fclose(f) == 0 ? 0 : 2;
    }
    if (argc >= 3 && strcmp(argv[1], "version") == 0) {
        OSVERSIONINFOA info;
        ZeroMemory(&info, sizeof info);
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExA(&info)) return 3;
        char text[64];
        snprintf(text, sizeof text, "%lu %lu %lu", (unsigned long)info.dwPlatformId,
                 (unsigned long)info.dwMajorVersion, (unsigned long)info.dwMinorVersion);
        return WriteText(argv[2], text);
    }
    if (argc >= 4 && strcmp(argv[1], "await") == 0) {
        if (WriteText(argv[2], "") != 0) return 2;
        DWORD start = GetTickCount();
        while (GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount() - start > 300000) return 3;
            Sleep(20);
        }
        return 0;
    }
    fprintf(stderr, "usage: probe exit N | sleep | args FILE ... | version FILE | await READY GO\n");
    return 64;
}
