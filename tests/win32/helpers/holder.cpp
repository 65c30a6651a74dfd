// holder.exe: keeps Wine's desktop alive while a test run starts many short
// programs. It owns one hidden window and waits for messages until it is
// closed or its process is killed.
//   holder [READY_FILE]   creates READY_FILE once its window exists
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    HWND window = CreateWindowA("STATIC", "setupkit holder", WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, instance, nullptr);
    if (commandLine && *commandLine) {
        char path[MAX_PATH];
        lstrcpynA(path, commandLine, sizeof path);
        // Drop surrounding quotes and trailing blanks.
        char* p = path;
        if (*p == '"') ++p;
        int n = lstrlenA(p);
        while (n > 0 && (p[n - 1] == '"' || p[n - 1] == ' ')) p[--n] = '\0';
        HANDLE f = CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    if (!window) {
        Sleep(INFINITE);
        return 0;
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
