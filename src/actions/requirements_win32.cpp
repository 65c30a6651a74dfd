#include <windows.h>

#include "actions/requirements.h"
#include "package/format.h"
#include "package/package.h"
#include "run/run_control.h"
#include "variables/variables.h"

int RequiredFilePresent() {
    if (gRun.requiredFileFound) return 1;
    const char* required = ConfigString(config::kRequiredFile);
    if (!required || !*required) return 1;
    char path[kPathSize];
    ExpandVariables(path, required, sizeof path);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    bool present = search != INVALID_HANDLE_VALUE;
    if (present) FindClose(search);
    // A drive root has no entry of its own to find.
    else present = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    gRun.requiredFileFound = present;
    return present ? 1 : 0;
}
