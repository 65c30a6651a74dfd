// Opens each file named on the command line for writing, letting others
// only read it, and keeps it open until killed; the last argument is a file
// it creates when ready. With /r first, opens them for reading only (others
// may read too, so a program file can still be started, but not deleted).
#include <windows.h>
#include <string.h>

int main(int argc, char** argv) {
    int first = 1;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    if (argc > 1 && strcmp(argv[1], "/r") == 0) {
        first = 2;
        access = GENERIC_READ;
    }
    for (int i = first; i + 1 < argc; ++i)
        CreateFileA(argv[i], access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (argc > first) {
        HANDLE ready = CreateFileA(argv[argc - 1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(ready);
    }
    Sleep(INFINITE);
    return 0;
}
