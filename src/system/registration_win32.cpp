// Registering an installed component: .reg files through regedit, type
// libraries through the automation library (else regtlib), everything else
// through the file's own self-registration. A component whose file waits
// for the next restart is registered then, by a command in the
// launch-at-restart key.
#include <windows.h>
#include <oleauto.h>
#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "package/entry_results.h"
#include "package/format.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/process.h"
#include "run/system_win32.h"
#include "system/system_entries.h"

bool IsSelfRegistering(const uint8_t* e, uint32_t size) {
    if (!(FieldU32(e, size, entry::kFlags) & entry::kRegister)) return false;
    return !(FieldU32(e, size, entry::kFlags2) & (kComponentRegFile | kComponentTypeLibrary));
}

// "-s "file"" and the like: a switch and a quoted path. False when cut.
static bool QuotedArgument(const char* option, const char* path, char* out, size_t cap) {
    CopyBounded(out, cap, option);
    AppendBounded(out, cap, " \"");
    AppendBounded(out, cap, path);
    return AppendBounded(out, cap, "\"");
}

// ""program" option "file"". False when cut.
static bool CommandLine(const char* program, const char* option, const char* file, char* out, size_t cap) {
    char quoted[kPathSize + 2];
    CopyBounded(quoted, sizeof quoted, "\"");
    AppendBounded(quoted, sizeof quoted, program);
    if (!AppendBounded(quoted, sizeof quoted, "\"")) return false;
    CopyBounded(out, cap, quoted);
    AppendBounded(out, cap, " ");
    char argument[3 * kPathSize];
    return QuotedArgument(option, file, argument, sizeof argument) && AppendBounded(out, cap, argument);
}

typedef HRESULT(WINAPI* LoadTypeLibExFn)(LPCOLESTR, REGKIND, ITypeLib**);
typedef HRESULT(WINAPI* RegisterTypeLibFn)(ITypeLib*, LPCOLESTR, LPCOLESTR);

// Registers the type library in file through the automation library; false
// when that library or the call fails. When the file is a temporary copy
// that replaces target at the next restart, the library is registered
// under target's path, where it will be found after the restart (the copy's
// own path is gone by then).
static bool RegisterTypeLibrary(const char* file, const char* target) {
    HMODULE oleaut = LoadSystemLibrary("oleaut32.dll");
    if (!oleaut) return false;
    bool done = false;
    LoadTypeLibExFn load = (LoadTypeLibExFn)(void*)GetProcAddress(oleaut, "LoadTypeLibEx");
    RegisterTypeLibFn enter = (RegisterTypeLibFn)(void*)GetProcAddress(oleaut, "RegisterTypeLib");
    WCHAR wide[kPathSize + 1], wideTarget[kPathSize + 1];
    bool elsewhere = target && strcmp(file, target) != 0;
    if (load && MultiByteToWideChar(CP_ACP, 0, file, -1, wide, kPathSize + 1) &&
        (!elsewhere || (enter && MultiByteToWideChar(CP_ACP, 0, target, -1, wideTarget, kPathSize + 1)))) {
        ITypeLib* library = nullptr;
        HRESULT hr = load(wide, elsewhere ? REGKIND_NONE : REGKIND_REGISTER, &library);
        if (SUCCEEDED(hr) && library) {
            done = !elsewhere || SUCCEEDED(enter(library, wideTarget, nullptr));
            library->Release();
        }
    }
    FreeLibrary(oleaut);
    return done;
}

// ""<system program>" <option> "<file>"": a program that comes with the
// system, by its full path, with one switch and a quoted file. False when
// the program is missing or the line is cut.
static bool SystemCommand(const char* program, bool windowsFirst, const char* option, const char* file,
                          char* out, size_t cap) {
    char path[kPathSize];
    if (!SystemProgramPath(program, windowsFirst, path, sizeof path)) {
        LogLine("program: %s is in neither the system nor the Windows folder", program);
        return false;
    }
    return CommandLine(path, option, file, out, cap);
}

// Starts a program that comes with the system on file and waits for it.
static void RunSystemCommand(const char* program, bool windowsFirst, const char* option, const char* file) {
    char path[kPathSize], arguments[3 * kPathSize];
    if (!ProductToolPath(program, windowsFirst, path, sizeof path)) {
        LogLine("program: %s is in neither the system nor the Windows folder", program);
        return;
    }
    if (QuotedArgument(option, file, arguments, sizeof arguments)) RunProgram(path, arguments, 1);
}

// Writes "<program> <option> "<path>"" as the next free launch-at-restart
// value. 0 when the key cannot be had or the write fails; 1 when written or
// when every value name is taken (nothing written, nothing reported).
static int RegisterAtRestart(const char* program, const char* option, const char* path, bool* written) {
    char line[3 * kPathSize];
    if (!SystemCommand(program, false, option, path, line, sizeof line)) return 0;
    if (strlen(line) >= kLaunchCommandSize) {
        // The system would cut a longer command: the short forms of both
        // paths, where the system has them; refused when still too long.
        char tool[kPathSize], shortTool[kPathSize], shortPath[kPathSize];
        SystemProgramPath(program, false, tool, sizeof tool);
        DWORD a = GetShortPathNameA(tool, shortTool, sizeof shortTool);
        DWORD b = GetShortPathNameA(path, shortPath, sizeof shortPath);
        if (a == 0 || a >= sizeof shortTool) CopyBounded(shortTool, sizeof shortTool, tool);
        if (b == 0 || b >= sizeof shortPath) CopyBounded(shortPath, sizeof shortPath, path);
        if (!CommandLine(shortTool, option, shortPath, line, sizeof line) || strlen(line) >= kLaunchCommandSize) {
            LogLine("registration at restart: the command for %s is too long for the system", path);
            return 0;
        }
    }
    int added = AddLaunchAtRestart(line);
    *written = added == 1;
    if (added == 1) LogLine("registration at the next restart: %s", line);
    return added == 0 ? 0 : 1;
}

int RegisterComponent(const uint8_t* e, uint32_t size, const char* path, const char* pendingCopy) {
    uint16_t result = LoadU16(e + entry::kState);
    uint32_t flags2 = FieldU32(e, size, entry::kFlags2);
    bool atRestart = result == kResultAtRestart;
    const char* file = path;
    if (atRestart && pendingCopy && *pendingCopy) file = pendingCopy;

    if (flags2 & kComponentRegFile) {
        RunSystemCommand("regedit.exe", true, "-s", file);
        return 1;
    }
    const char* program = "regsvr32.exe";
    const char* option = "/s";
    if (flags2 & kComponentTypeLibrary) {
        if (RegisterTypeLibrary(file, path)) {
            LogLine("type library registered: %s", path);
            return 1;
        }
        if (!atRestart) {
            RunSystemCommand("regtlib.exe", false, "-q", path);
            return 1;
        }
        program = "regtlib.exe";
        option = "-q";
    } else if (result == kResultUpdated || result == kResultInstalled) {
        SelfRegister(1, path);
        return 1;
    }
    // Kept files (501) and anything else registers nothing.
    if (!atRestart) return 1;

    bool written = false;
    int done = RegisterAtRestart(program, option, path, &written);
    // The new file registers at the next start; the old one, still in
    // place, gives up its registration now.
    if (written && !(flags2 & kComponentTypeLibrary)) SelfRegister(0, path);
    return done;
}
