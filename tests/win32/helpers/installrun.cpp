// Runs the install of a setup program's package into a folder without the
// wizard, and stops in the middle of the first file whose temporary file has
// grown to at least MIN_BYTES: it then creates READY_FILE and waits there
// until it is killed, so that a test can end it while the file is half
// written.
//   installrun SETUP.EXE INSTALL_FOLDER MIN_BYTES READY_FILE
// Exits with 0 when the whole run ended first, 2 when the package does not
// load, 3 when the run fails.
#include <windows.h>
#include <stdlib.h>

#include "common/text.h"
#include "install/install.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "startup/startup_win32.h"
#include "support/package_loader.h"

static DWORD gMinBytes;
static const char* gReadyFile;

// Called between reads of the package while a file is unpacked.
static void StopWhenHalfWritten() {
    if (!gInstallRun.tempPath[0]) return;
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(gInstallRun.tempPath, GetFileExInfoStandard, &a)) return;
    if (a.nFileSizeHigh == 0 && a.nFileSizeLow < gMinBytes) return;
    HANDLE ready = CreateFileA(gReadyFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(ready);
    Sleep(INFINITE);
}

int main(int argc, char** argv) {
    if (argc != 5) return 1;
    gMinBytes = (DWORD)strtoul(argv[3], nullptr, 10);
    gReadyFile = argv[4];
    testsupport::StartFreshRun();
    gUi.pumpMessages = StopWhenHalfWritten;
    CopyBounded(gRun.setupPath, kPathSize, argv[1]);
    if (LoadPackage() != 1) return 2;
    CopyBounded(gRun.installFolder, kPathSize, argv[2]);
    if (!PrepareInstall()) return 3;
    while (InstallStep()) {
    }
    return gRun.runError ? 3 : 0;
}
