// Deleting the uninstaller file and its folder once the program has ended:
// a batch file in the temporary folder tries the deletion for a bounded
// time, pausing between tries, then removes the folder and itself. Should
// the file stay locked all that time, the batch gives up and keeps itself,
// and a launch-at-restart command runs it again at the next start of the
// system (the command does nothing once the batch is gone).
#include <string.h>

#include "common/format.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "uninstaller/uninstaller_win32.h"

// About a second between two tries, fifteen tries in all.
static const int kDeleteTries = 15;

// Creates the first free "delme%d.bat" in folder; its path in batch.
static HANDLE CreateBatchFile(const char* folder, char* batch) {
    for (int i = 1; i <= 998; ++i) {
        char name[32];
        FormatText1(name, sizeof name, "delme%d.bat", NumberArg(i));
        if (!CopyBounded(batch, kPathSize, folder) || !AppendBounded(batch, kPathSize, name))
            return INVALID_HANDLE_VALUE;
        HANDLE h = CreateFileA(batch, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

// The pause between two tries: the system's ping, by its full path, waiting
// for one echo of the own machine. Empty when there is no ping.
static void PauseCommand(char* out, size_t cap) {
    char ping[kPathSize];
    out[0] = 0;
    if (!SystemProgramPath("ping.exe", false, ping, sizeof ping)) return;
    FormatText1(out, cap, "\"%s\" -n 2 127.0.0.1 >nul", TextArg(ping));
}

// The command that takes back the run at the next start once the batch has
// done its work: the system's reg, by its full path. Empty without it (the
// command left behind then finds no batch and does nothing).
static void ForgetCommand(const LaunchValue& value, char* out, size_t cap) {
    char reg[kPathSize];
    out[0] = 0;
    if (!SystemProgramPath("reg.exe", false, reg, sizeof reg)) return;
    FormatText1(out, cap, "\"%s\" delete \"", TextArg(reg));
    AppendBounded(out, cap, value.machine ? "HKLM\\" : "HKCU\\");
    AppendBounded(out, cap, kLaunchAtRestartKey);
    AppendBounded(out, cap, "\" /v ");
    AppendBounded(out, cap, value.name);
    if (!AppendBounded(out, cap, " /f >nul 2>nul")) out[0] = 0;
}

void DeleteSelfLater() {
    char folder[kPathSize], batch[kPathSize], processor[kPathSize];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return;
    if (folder[n - 1] != '\\' && !AppendBounded(folder, sizeof folder, "\\")) return;
    // The command processor by its full path: by bare name the system would
    // look in the uninstaller's own folder first.
    const char* processorName = gRun.ntFamily ? "cmd.exe" : "command.com";
    if (!SystemProgramPath(processorName, !gRun.ntFamily, processor, sizeof processor)) return;

    HANDLE h = CreateBatchFile(folder, batch);
    if (h == INVALID_HANDLE_VALUE) return;

    // The same batch again at the next start, only while it still exists.
    char atRestart[3 * kPathSize], forget[2 * kPathSize];
    FormatText1(atRestart, sizeof atRestart, "\"%s\" /C if exist \"", TextArg(processor));
    AppendBounded(atRestart, sizeof atRestart, batch);
    AppendBounded(atRestart, sizeof atRestart, "\" \"");
    AppendBounded(atRestart, sizeof atRestart, batch);
    LaunchValue value;
    forget[0] = 0;
    if (AppendBounded(atRestart, sizeof atRestart, "\"") && AddLaunchAtRestart(atRestart, &value) == 1)
        ForgetCommand(value, forget, sizeof forget);

    char pause[kPathSize + 40];
    PauseCommand(pause, sizeof pause);
    SelfDeleteBatch b = {gUninstaller.ownPath, gUninstaller.folder, batch, pause, forget, kDeleteTries};
    static char text[kDeleteTries * (2 * kPathSize + 2 * 40 + sizeof pause) + 4 * kPathSize + 128];
    size_t length = BatchFileText(text, sizeof text, b);
    if (length >= sizeof text) length = 0;  // cut lines could delete the wrong thing
    CharToOemBuffA(text, text, (DWORD)length);
    DWORD written = 0;
    BOOL ok = length && WriteFile(h, text, (DWORD)length, &written, nullptr) && written == length;
    CloseHandle(h);

    char command[3 * kPathSize];
    FormatText1(command, sizeof command, "\"%s\" /C \"", TextArg(processor));
    AppendBounded(command, sizeof command, batch);
    ok = ok && AppendBounded(command, sizeof command, "\"");

    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi;
    // Started in the temporary folder: a command processor whose current
    // folder is the uninstaller folder could not remove it.
    if (ok && CreateProcessA(processor, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder,
                             &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return;
    }
    DeleteFileA(batch);
}
