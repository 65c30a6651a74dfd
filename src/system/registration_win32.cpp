// Registering an installed component: .reg files through regedit, type
// libraries through the automation library (else regtlib), everything else
// through the file's own self-registration. A component whose file waits
// for the next restart is registered then, by a command in the
// launch-at-restart key.
#include <windows.h>
#include <oleauto.h>
#include <string.h>

#include "actions/actions.h"
#include "common/bytes.h"
#include "common/text.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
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

// The temporary copy of an entry whose placement waits for a restart: the
// one kept for it as a deferred entry, else the run's current one.
static const char* PendingCopy(const uint8_t* e) {
    const InstallRunState& r = gInstallRun;
    for (uint32_t i = 0; r.deferred && i < r.deferredCount; ++i)
        if (r.deferred[i] && FileEntryAt(i, nullptr) == e) return r.deferred[i];
    return r.tempPath[0] ? r.tempPath : nullptr;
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

// Writes "<command> "<path>"" as the next free launch-at-restart value.
// 0 when the key cannot be had or the write fails; 1 when written or when
// every value name is taken (nothing written, nothing reported).
static int RegisterAtRestart(const char* command, const char* path, bool* written) {
    char line[3 * kPathSize];
    if (!QuotedArgument(command, path, line, sizeof line)) return 0;
    int added = AddLaunchAtRestart(line);
    *written = added == 1;
    return added == 0 ? 0 : 1;
}

int RegisterComponent(const uint8_t* e, uint32_t size, const char* path) {
    uint16_t result = LoadU16(e + entry::kState);
    uint32_t flags2 = FieldU32(e, size, entry::kFlags2);
    bool atRestart = result == kResultAtRestart;
    const char* file = path;
    if (atRestart) {
        const char* copy = PendingCopy(e);
        if (copy) file = copy;
    }
    char arguments[3 * kPathSize];

    if (flags2 & kComponentRegFile) {
        if (QuotedArgument("-s", file, arguments, sizeof arguments)) RunProgram("regedit", arguments, 1);
        return 1;
    }
    const char* command = "regsvr32 /s";
    if (flags2 & kComponentTypeLibrary) {
        if (RegisterTypeLibrary(file, path)) return 1;
        if (!atRestart) {
            if (QuotedArgument("-q", path, arguments, sizeof arguments)) RunProgram("regtlib", arguments, 1);
            return 1;
        }
        command = "regtlib -q";
    } else if (result == kResultUpdated || result == kResultInstalled) {
        SelfRegister(1, path, 1);
        return 1;
    }
    // Kept files (501) and anything else registers nothing.
    if (!atRestart) return 1;

    bool written = false;
    int done = RegisterAtRestart(command, path, &written);
    // The new file registers at the next start; the old one, still in
    // place, gives up its registration now.
    if (written && !(flags2 & kComponentTypeLibrary)) SelfRegister(0, path, 1);
    return done;
}
