// The program part of the package source file, copied to "_inst%d.exe" in
// the temporary folder: started at once when setup runs from removable
// media (so that the disk can be changed for later volumes), or registered
// to run once after the restart for the actions that wait for it.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/file_io.h"
#include "common/format.h"
#include "common/memory.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "startup/run_stages.h"

// Copies the first length bytes of source into copy; false when not all of
// them arrived.
static bool CopyHead(FileHandle source, HANDLE copy, uint32_t length) {
    uint8_t* block = (uint8_t*)AllocBlock(length);
    if (!block) return false;
    uint32_t got = 0;
    DWORD written = 0;
    bool ok = FileSeek(source, 0) && FileRead(source, block, length, &got) && got == length;
    // A signed setup.exe ends with its certificate table, which the copy
    // leaves out: the copy's headers name none (the table's entry in the
    // PE32 data directories, 8 bytes at 152 after "PE\0\0", cleared).
    uint32_t pe = ok ? LoadU32(block + 0x3C) : 0;
    if (ok && pe < length && length - pe > 160) memset(block + pe + 152, 0, 8);
    ok = ok && WriteFile(copy, block, length, &written, nullptr) && written == length;
    FreeBlock(block);
    return ok;
}

// Replaces path (kPathSize bytes) by its short form when it has one.
static void UseShortPath(char* path) {
    char shortPath[kPathSize];
    DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
    if (n && n < sizeof shortPath) CopyBounded(path, kPathSize, shortPath);
}

// The command of the stage run after the restart: the copy, its switches
// and the installation folder as /D=, last because it takes the rest of the
// line, spaces and all.
// The system runs no longer command than kLaunchCommandSize - 1: the short
// forms of the copy and the folder then, and without the folder (the stage
// run takes the package's default) when even those do not fit.
static void StageCommand(char* copyPath, const char* switches, char* command, size_t cap) {
    char folder[kPathSize];
    CopyBounded(folder, sizeof folder, gRun.installFolder);
    size_t fixed = strlen(switches) + 2 + 4;  // the quotes and " /D="
    if (fixed + strlen(copyPath) + strlen(folder) >= kLaunchCommandSize) UseShortPath(copyPath);
    if (fixed + strlen(copyPath) + strlen(folder) >= kLaunchCommandSize) UseShortPath(folder);
    if (fixed + strlen(copyPath) + strlen(folder) >= kLaunchCommandSize) {
        LogLine("stage run after restart: the folder does not fit its command: %s", folder);
        folder[0] = 0;
    }
    FormatText1(command, cap, "\"%s\"", TextArg(copyPath));
    AppendBounded(command, cap, switches);
    if (!folder[0]) return;
    AppendBounded(command, cap, " /D=");
    AppendBounded(command, cap, folder);
}

int RelaunchFromCopy(int showCommand, int stage) {
    char copyPath[kPathSize];
    HANDLE copy = MakeTempFile(copyPath, "_inst%d.exe");
    if (copy == INVALID_HANDLE_VALUE) return 0;
    FileHandle source = FileOpenRead(gRun.setupPath);
    uint32_t length = 0;
    if (source != kNoFile) length = stage == 1 ? gPackage.dataStart : PackageHeadLength(source);
    // A copy that is not whole would start as a broken program: it is
    // removed and the run goes on from the original file.
    bool copied = length != 0 && CopyHead(source, copy, length);
    if (source != kNoFile) FileClose(source);
    CloseHandle(copy);
    if (!copied) {
        DeleteFileA(copyPath);
        return 0;
    }

    // The copy's path is quoted: the temporary folder may have spaces in
    // its name, and an unquoted one would let the system try its parts.
    char command[3 * kPathSize];
    if (stage == 1) {
        char switches[32];
        FormatText1(switches, sizeof switches, " /B%d /DEL", NumberArg(gPackage.currentSlot + 1));
        if (!gRun.launchOption) AppendBounded(switches, sizeof switches, " /N");
        StageCommand(copyPath, switches, command, sizeof command);
        // A full key (-1) is not an error; a command the system cannot take
        // leaves no copy behind.
        if (AddLaunchAtRestart(command) == 0) {
            LogLine("stage run after restart: cannot be registered: %s", command);
            DeleteFileA(copyPath);
            return 0;
        }
        return 1;
    }
    // The copy reads its package from the original file and deletes itself
    // at the next restart.
    FormatText1(command, sizeof command, "\"%s\"", TextArg(copyPath));
    AppendBounded(command, sizeof command, " /S\"");
    AppendBounded(command, sizeof command, gRun.setupPath);
    AppendBounded(command, sizeof command, "\" /DEL");
    WinExec(command, (UINT)showCommand);
    return 1;
}
