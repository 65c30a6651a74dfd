// Deleting the uninstaller file and its folder once the program has ended:
// a batch file in the system's folder repeats the deletion until the
// program's file is free, removes the folder and then itself.
#include <string.h>

#include "common/format.h"
#include "run/run_control.h"
#include "uninstaller/uninstaller_win32.h"

void DeleteSelfLater() {
    // The 9x family keeps it in the Windows folder, the NT family in System.
    char folder[kPathSize], batch[kPathSize];
    UINT n = gRun.ntFamily ? GetSystemDirectoryA(folder, sizeof folder)
                           : GetWindowsDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return;
    if (folder[n - 1] != '\\') AppendBounded(folder, sizeof folder, "\\");

    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 1; i <= 998 && h == INVALID_HANDLE_VALUE; ++i) {
        char name[32];
        FormatText1(name, sizeof name, "delme%d.bat", NumberArg(i));
        if (!CopyBounded(batch, sizeof batch, folder) || !AppendBounded(batch, sizeof batch, name)) return;
        h = CreateFileA(batch, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
    if (h == INVALID_HANDLE_VALUE) return;

    char text[4 * kPathSize + 128];
    size_t length = BatchFileText(text, sizeof text, gUninstaller.ownPath, gUninstaller.folder, batch);
    if (length >= sizeof text) length = 0;  // cut lines could delete the wrong thing
    CharToOemBuffA(text, text, (DWORD)length);
    DWORD written = 0;
    BOOL ok = length && WriteFile(h, text, (DWORD)length, &written, nullptr) && written == length;
    CloseHandle(h);

    char command[kPathSize + 32];
    CopyBounded(command, sizeof command, gRun.ntFamily ? "cmd.exe /C \"" : "command.com /C \"");
    AppendBounded(command, sizeof command, batch);
    ok = ok && AppendBounded(command, sizeof command, "\"");
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi;
    if (ok && CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return;
    }
    DeleteFileA(batch);
}
