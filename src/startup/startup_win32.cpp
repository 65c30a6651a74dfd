// The start-up and cleanup routines of the installer process.
#include "startup/startup_win32.h"

#include <commctrl.h>
#include <ole2.h>
#include <string.h>

#include "common/checksum.h"
#include "common/format.h"
#include "install/install.h"
#include "package/stream.h"
#include "package/solid_blocks.h"
#include "startup/main_window_win32.h"
#include "run/run_control.h"
#include "run/system_win32.h"

StartupState gStartup;
const char kMainWindowClass[] = "DezaDiClass";

// Another instance of the same program file answers the instance query with
// the checksum of its path; bring it forward.
static bool ForwardToRunningInstance() {
    HWND other = FindWindowA(kMainWindowClass, nullptr);
    if (!other) return false;
    DWORD_PTR reply = 0;
    if (!SendMessageTimeoutA(other, kInstanceQueryMessage, 1, 2, SMTO_ABORTIFHUNG, 5000, &reply))
        return false;
    if ((uint32_t)reply != gRun.pathChecksum) return false;
    BringWindowToTop(other);
    SetForegroundWindow(other);
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    HWND popup = GetLastActivePopup(other);
    if (popup && popup != other) BringWindowToTop(popup);
    return true;
}

// The run's mark for every session and user: a mutex named after the
// checksum of the program path and a second, independent hash of it (the
// checksum alone is the same for many paths: "…75…" and "…83…" sum alike),
// in the global namespace on systems that have one (2000 and later). False when another run of the same program
// file holds it; a mutex that exists but may not be opened (another user's
// run) is held too. A mutex that cannot be made at all does not stop the
// run: the window test above still applies.
// FNV-1a over the path's bytes.
static uint32_t PathHash(const char* path) {
    uint32_t h = 2166136261u;
    for (const char* p = path; *p; ++p) h = (h ^ (uint8_t)*p) * 16777619u;
    return h;
}

static bool HoldInstanceMutex() {
    char name[48], second[16];
    FormatText1(name, sizeof name, "Global\\DezaDiRun%X", NumberArg(gRun.pathChecksum));
    FormatText1(second, sizeof second, "-%X", NumberArg(PathHash(gStartup.modulePath)));
    AppendBounded(name, sizeof name, second);
    const char* plain = name + 7;  // without "Global\"
    HANDLE mutex = CreateMutexA(nullptr, FALSE, gRun.systemMask >= kSystem2000 ? name : plain);
    DWORD error = GetLastError();
    if (!mutex) return error != ERROR_ACCESS_DENIED;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    gStartup.instanceMutex = mutex;
    return true;
}

int StartUp(HINSTANCE instance, bool windowless) {
    memset(&gStartup, 0, sizeof gStartup);
    memset(&gWindows, 0, sizeof gWindows);
    // Module path and its checksum; the package is read from it unless /S
    // named another file.
    DWORD n = GetModuleFileNameA(nullptr, gStartup.modulePath, sizeof gStartup.modulePath);
    if (n >= sizeof gStartup.modulePath) gStartup.modulePath[sizeof gStartup.modulePath - 1] = 0;
    if (!gRun.setupPath[0]) CopyBounded(gRun.setupPath, kPathSize, gStartup.modulePath);
    gRun.pathChecksum = ChecksumOfString(gStartup.modulePath);

    if (ForwardToRunningInstance()) return 0;
    DetectSystem();
    // A package for the highest rights the user has installs for the user
    // alone when the process runs without them. Without the shell's answer
    // (before Windows XP) the user counts as an administrator.
    typedef BOOL(WINAPI * IsAdminFn)();
    IsAdminFn isAdmin = (IsAdminFn)(void*)SystemLibraryProc("shell32.dll", "IsUserAnAdmin");
    gRun.limitedUser = gRun.ntFamily && isAdmin && !isAdmin();
    if (!HoldInstanceMutex()) return 0;

    gWindows.instance = instance;
    gStartup.oleInitialized = SUCCEEDED(OleInitialize(nullptr));
    // A run without windows draws no controls and no formatted text.
    if (windowless) return 1;

    // Visual styles (optional), common controls, rich edit.
    gStartup.uxtheme = LoadSystemLibrary("uxtheme.dll");
    if (gStartup.uxtheme)
        gStartup.setThemeAppProperties =
            (SetThemeAppPropertiesFn)(void*)GetProcAddress(gStartup.uxtheme, "SetThemeAppProperties");
    LoadCommonControls();
    gStartup.richEdit = LoadSystemLibrary("RICHED20.DLL");
    gRun.richEdit20 = gStartup.richEdit != nullptr;
    if (!gStartup.richEdit) gStartup.richEdit = LoadSystemLibrary("RICHED32.DLL");
    return 1;
}

void CleanUp() {
    RemoveExternalFolder();
    ReleaseDecoderMemory();
    ReleaseSolidBlock();
    if (gStartup.richEdit) FreeLibrary(gStartup.richEdit);
    if (gStartup.uxtheme) FreeLibrary(gStartup.uxtheme);
    if (gStartup.quietWindow) DestroyWindow(gStartup.quietWindow);
    gStartup.quietWindow = nullptr;
    if (gStartup.classRegistered) UnregisterClassA(kMainWindowClass, gWindows.instance);
    if (gStartup.oleInitialized) OleUninitialize();
    if (gStartup.instanceMutex) CloseHandle(gStartup.instanceMutex);
    gStartup.instanceMutex = nullptr;
    gStartup.richEdit = gStartup.uxtheme = nullptr;
    gStartup.setThemeAppProperties = nullptr;
    gStartup.oleInitialized = gStartup.classRegistered = false;
}

int RegisterMainWindowClass() {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = gWindows.instance;
    wc.hIcon = LoadIconA(gWindows.instance, MAKEINTRESOURCEA(800));
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    if (!RegisterClassA(&wc)) return 0;
    gStartup.classRegistered = true;
    return 1;
}

void CreateQuietWindow() {
    if (!RegisterMainWindowClass()) return;
    // Never shown, so the main window's painting and frame handling stay idle.
    gStartup.quietWindow = CreateWindowExA(0, kMainWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                           nullptr, gWindows.instance, nullptr);
}
