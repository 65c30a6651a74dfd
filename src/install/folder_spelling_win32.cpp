// The folders an install run writes to outside the installation folder,
// checked before anything changes: one the ANSI code page cannot spell
// would fail at its first file, half way through the run.
#include <windows.h>

#include "common/bytes.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "system/shortcuts.h"
#include "variables/destination.h"

int CheckFolderSpelling() {
    gRun.unspellableFolder[0] = 0;
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (!e || !(LoadU32(e + entry::kFlags) & gRun.systemMask)) continue;
        // The shell's folders and those named by install variables; the
        // installation folder and the system's own folders are known.
        uint32_t type = LoadU32(e + entry::kDestType);
        if (type != kDestInstallFolder && type != kDestInstallFolderFlat && type != kDestWindows &&
            type != kDestSharedSystem)
            ResolveDestination(e, size);
    }
    ShortcutPass(kNoFile, true);
    if (!gRun.unspellableFolder[0]) return 1;
    // The system's own text says why: no character of the code page for
    // some letter of the folder's name.
    SetRunError(kErrSystem, gRun.unspellableFolder);
    gRun.systemErrorNumber = ERROR_NO_UNICODE_TRANSLATION;
    return 0;
}
