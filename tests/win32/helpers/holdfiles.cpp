// Opens each file named on the command line for writing, letting others
// only read it, and keeps it open until killed; the last argument is a file
// it creates when ready.
#include <windows.h>

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        CreateFileA(argv[i], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (argc > 1) {
        HANDLE ready = CreateFileA(argv[argc - 1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(ready);
    }
    Sleep(INFINITE);
    return 0;
}
