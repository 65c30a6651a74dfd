// Self-registration of DLLs and controls: through regsvr32 on version 6 and
// later, by calling the file's own entry point on older systems.
#include <windows.h>
#include <string.h>

#include "common/text.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "system/system_entries.h"

// Runs the system folder's regsvr32 on path and waits for it; false when it
// did not start. *code receives its exit code.
static bool RunRegsvr32(int registerIt, const char* path, DWORD* code) {
    char program[kPathSize], command[3 * kPathSize];
    if (!ProductToolPath("regsvr32.exe", false, program, sizeof program)) return false;
    CopyBounded(command, sizeof command, "\"");
    AppendBounded(command, sizeof command, program);
    AppendBounded(command, sizeof command, registerIt ? "\" /s \"" : "\" /u /s \"");
    AppendBounded(command, sizeof command, path);
    if (!AppendBounded(command, sizeof command, "\"")) return false;

    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    *code = STILL_ACTIVE;
    while (GetExitCodeProcess(pi.hProcess, code) && *code == STILL_ACTIVE) Sleep(250);
    CloseHandle(pi.hProcess);
    return true;
}

// An exception frame of our own around the call into a foreign DLL: its
// handler unwinds the frames above it and jumps back behind the call.
struct GuardFrame {
    GuardFrame* previous;  // the two fields the system walks, in this order
    void* handler;
    void* jump[5];         // resume point for __builtin_longjmp
};

static EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                  void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    RtlUnwind(frame, nullptr, record, nullptr);
    __builtin_longjmp(((GuardFrame*)frame)->jump, 1);
    return ExceptionContinueSearch;  // not reached
}

typedef HRESULT(__stdcall* RegisterFn)();

// Calls entry and returns its result; an exception it raises ends the call
// and is swallowed (the result is then E_UNEXPECTED).
static __attribute__((noinline)) HRESULT CallGuarded(RegisterFn entry) {
    volatile HRESULT result = E_UNEXPECTED;
    GuardFrame frame;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(frame.previous));
    frame.handler = (void*)GuardHandler;
    if (__builtin_setjmp(frame.jump) == 0) {
        __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame) : "memory");
        result = entry();
    }
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(frame.previous) : "memory");
    return result;
}

// Loads the file from its own folder (its dependencies may lie beside it)
// and calls its registration entry point. Returns the entry point's result,
// or E_FAIL when the file does not load or has no such entry point.
static HRESULT RegisterInProcess(int registerIt, const char* path) {
    HRESULT result = E_FAIL;
    char previous[kPathSize], folder[kPathSize];
    DWORD got = GetCurrentDirectoryA(sizeof previous, previous);
    bool restore = got && got < sizeof previous;
    CopyBounded(folder, sizeof folder, path);
    int slash = LastBackslash(folder);
    if (slash >= 0) {
        folder[slash + (slash == 2 && folder[1] == ':' ? 1 : 0)] = 0;
        SetCurrentDirectoryA(folder);
    }
    // The component's own libraries are looked for beside it first: the
    // program's search is limited to the system folder.
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if ((UINT_PTR)module >= 32) {
        RegisterFn entry = (RegisterFn)(void*)GetProcAddress(
            module, registerIt ? "DllRegisterServer" : "DllUnregisterServer");
        if (entry) result = CallGuarded(entry);
        FreeLibrary(module);
    }
    if (restore) SetCurrentDirectoryA(previous);
    return result;
}

void SelfRegister(int registerIt, const char* path) {
    // No critical-error or missing-file boxes while a foreign file is loaded.
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const char* what = registerIt ? "registered" : "unregistered";
    DWORD code = 0;
    if (gRun.version6 && RunRegsvr32(registerIt, path, &code)) {
        LogLine("%s through regsvr32 (exit code %u): %s", what, (unsigned)code, path);
    } else {
        HRESULT result = RegisterInProcess(registerIt, path);
        LogLine("%s in process (result %8.8X): %s", what, (unsigned)result, path);
    }
    SetErrorMode(mode);
}
