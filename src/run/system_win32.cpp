// System services every program of the system uses: libraries from the
// system folder and the running Windows version.
#include "run/system_win32.h"

#include <string.h>

#include "run/run_control.h"

HMODULE LoadSystemLibrary(const char* name) {
    char path[kPathSize];
    UINT n = GetSystemDirectoryA(path, sizeof path);
    if (n == 0 || n >= sizeof path) return nullptr;
    if (!AppendBounded(path, sizeof path, "\\") || !AppendBounded(path, sizeof path, name))
        return nullptr;
    return LoadLibraryA(path);
}

void DetectSystem() {
    OSVERSIONINFOA v;
    memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    BOOL ok = GetVersionExA(&v);
    SystemInfo s = ClassifySystem(ok != 0, v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
    gRun.systemMask = s.mask;
    gRun.ntFamily = s.ntFamily;
    gRun.nt4 = s.nt4;
    gRun.version6 = s.version6;
}
