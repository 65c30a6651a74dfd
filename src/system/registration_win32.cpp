// Registering an installed component: .reg files through regedit, type
// libraries through the automation library (else regtlib), everything else
// through the file's own self-registration.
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

// Second flag word: what kind of component the file is.
static const uint32_t kRegFile = 0x2000;
static const uint32_t kTypeLibrary = 0x4000;

// "-s "file"" and the like: a switch and a quoted path.
static void QuotedArgument(const char* option, const char* path, char* out, size_t cap) {
    CopyBounded(out, cap, option);
    AppendBounded(out, cap, " \"");
    AppendBounded(out, cap, path);
    AppendBounded(out, cap, "\"");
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

// Registers the type library at path through the automation library; false
// when that library or the call fails.
static bool RegisterTypeLibrary(const char* path) {
    HMODULE oleaut = LoadSystemLibrary("oleaut32.dll");
    if (!oleaut) return false;
    bool done = false;
    LoadTypeLibExFn load = (LoadTypeLibExFn)(void*)GetProcAddress(oleaut, "LoadTypeLibEx");
    WCHAR wide[kPathSize + 1];
    if (load && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathSize + 1)) {
        ITypeLib* library = nullptr;
        if (SUCCEEDED(load(wide, REGKIND_REGISTER, &library)) && library) {
            library->Release();
            done = true;
        }
    }
    FreeLibrary(oleaut);
    return done;
}

int RegisterComponent(const uint8_t* e, uint32_t size, const char* path) {
    uint16_t result = LoadU16(e + entry::kState);
    uint32_t flags2 = FieldU32(e, size, entry::kFlags2);
    const char* file = path;
    if (result == kResultAtRestart) {
        const char* copy = PendingCopy(e);
        if (copy) file = copy;
    }
    char arguments[3 * kPathSize];

    if (flags2 & kRegFile) {
        QuotedArgument("-s", file, arguments, sizeof arguments);
        RunProgram("regedit", arguments, 1);
        return 1;
    }
    if (flags2 & kTypeLibrary) {
        if (RegisterTypeLibrary(file)) return 1;
        if (result != kResultAtRestart) {
            QuotedArgument("-q", path, arguments, sizeof arguments);
            RunProgram("regtlib", arguments, 1);
            return 1;
        }
        return 1;  // "regtlib -q" at the next start is not in the program yet
    }
    if (result == kResultUpdated || result == kResultInstalled) SelfRegister(1, path, 1);
    // Registration at the next start (result 500) is not in the program yet.
    return 1;
}
