// Starting programs and opening documents.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "common/text.h"
#include "run/command_text.h"
#include "run/install_log.h"
#include "run/process.h"
#include "run/ui_hooks.h"

int RunProgram(const char* path, const char* arguments, int wait) {
    char command[kCommandLineSize];
    FormatCommandLine(command, sizeof command, path, arguments);
    // The program starts in its own folder; ours is put back at once.
    char previous[kPathSize];
    DWORD got = GetCurrentDirectoryA(sizeof previous, previous);
    int slash = LastBackslash(path);
    if (slash >= 0) {
        char folder[kPathSize];
        size_t n = (size_t)slash;
        if (n < sizeof folder) {
            memcpy(folder, path, n);
            folder[n] = 0;
            // A drive root such as "C:" gets its backslash back, since "C:" alone names the
            // drive's current folder rather than its root.
            if (n == 2 && folder[1] == ':') AppendBounded(folder, sizeof folder, "\\");
            SetCurrentDirectoryA(folder);
        }
    }
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    BOOL created = CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                                  nullptr, nullptr, &si, &pi);
    // Put back whether or not the start worked, but only when the earlier folder was read whole:
    // got is 0 on failure and at least sizeof previous when it did not fit.
    if (got && got < sizeof previous) SetCurrentDirectoryA(previous);
    if (!created) {
        LogSystemError("program: %s: cannot start: %s", command, GetLastError());
        return 0;
    }
    LogLine("program started: %s", command);
    if (wait) {
        // The wizard takes no input while the program runs, but keeps painting.
        if (gUi.enableWizard) gUi.enableWizard(0);
        // The loop ends when the program exits or its exit code can no longer be read; in the
        // latter case the logged code may still be STILL_ACTIVE.
        DWORD code = STILL_ACTIVE;
        do {
            PumpWizardMessages();
            Sleep(200);
        } while (GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE);
        if (gUi.enableWizard) gUi.enableWizard(1);
        LogLine("program ended with exit code %d: %s", code, command);
    }
    // Closing the handles does not end the program; without wait it simply runs on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 1;
}

// Reads a key's default value under HKEY_CLASSES_ROOT; passing cap - 1 as the size and storing the
// last byte keep out terminated even when the stored value has no NUL.
static bool ReadDefaultValue(const char* keyPath, char* out, DWORD cap) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = cap - 1, type = 0;
    memset(out, 0, cap);
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, (BYTE*)out, &size);
    RegCloseKey(key);
    out[cap - 1] = 0;
    return r == ERROR_SUCCESS;
}

void OpenDocument(const char* path, const char* extension) {
    char folder[kPathSize] = "";
    const char* directory = nullptr;
    if (!IsWebAddress(path)) {
        int slash = LastBackslash(path);
        size_t n = slash >= 0 ? (size_t)slash : 0;
        // A path without a backslash, or a web address, gets no working folder; n + 2 leaves room
        // for a root's backslash and the terminator.
        if (slash >= 0 && n + 2 <= sizeof folder) {
            memcpy(folder, path, n);
            folder[n] = 0;
            if (n == 2 && folder[1] == ':') AppendBounded(folder, sizeof folder, "\\");
            directory = folder;
        }
    }
    // ShellExecuteA reports success with a value above 32.
    if ((INT_PTR)ShellExecuteA(nullptr, "open", path, nullptr, directory, SW_SHOWNORMAL) > 32) {
        LogLine("document opened: %s", path);
        return;
    }
    // The shell could not: the command registered for the file type.
    char type[kPathSize], command[2 * kPathSize];
    // For ".txt", the extension's default value names the file type, whose shell\open\command
    // default value holds the command template.
    if (!ReadDefaultValue(extension, type, sizeof type)) return;
    if (!AppendBounded(type, sizeof type, "\\shell\\open\\command")) return;
    char registered[2 * kPathSize];
    if (!ReadDefaultValue(type, registered, sizeof registered)) return;
    FormatOpenCommand(command, sizeof command, registered, path);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi;
    // Unlike the shell path, a failure here is not logged, and the started process is not waited
    // for.
    if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        LogLine("document opened: %s", command);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}
