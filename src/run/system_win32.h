// Win32 services below every subsystem: system libraries, the Windows
// version, work scheduled for the next restart and temporary files.
#pragma once
#include <windows.h>

// Loads a DLL from the system folder only, never from the program's folder.
HMODULE LoadSystemLibrary(const char* name);
// A function of a system library, loaded as LoadSystemLibrary does; null
// when the library or the function is missing. The library stays loaded.
FARPROC SystemLibraryProc(const char* library, const char* name);
// Loads the common controls (the version the program's manifest names, else
// the system folder's) and registers their window classes. Loaded at run
// time, after RestrictLibrarySearch: as an import it would be loaded before
// the program's first line, together with what it loads by name.
void LoadCommonControls();
// Limits where the process looks for libraries it loads by name to the
// system folder (where the system offers that) and drops the current folder
// from the search. Called first thing by both programs.
void RestrictLibrarySearch();

// The full path of a program that comes with the system ("msiexec.exe",
// "regsvr32.exe", "cmd.exe", ...), looked for in the system folder and then
// the Windows folder (the Windows folder first when windowsFirst is set, as
// for regedit). Never started by bare name: the system would look in the
// starting program's own folder first, where anyone may have put a program
// of that name. False when the program is in neither folder.
bool SystemProgramPath(const char* name, bool windowsFirst, char* out, size_t cap);
// The same for the tools that register the product's components: for a
// 64-bit product the 64-bit system folder's tool first.
bool ProductToolPath(const char* name, bool windowsFirst, char* out, size_t cap);

// Detects the running Windows version into gRun.
void DetectSystem();

// The registry view of the run's product: KEY_WOW64_64KEY for a 64-bit
// product (gRun.native64), else 0 (the program's own view).
REGSAM RegistryView();
// Deletes a key without subkeys in the product's view.
LONG DeleteRegistryKey(HKEY root, const char* path);
// The system folder of the run's product into out (260 bytes): for a 64-bit
// product the 64-bit one, which this 32-bit program reaches by the Windows
// folder's "Sysnative" (its "System32" leads to the 32-bit folder). The
// length, 0 on failure.
UINT ProductSystemFolder(char* out);
// True when this program runs on a 64-bit Windows (under its 32-bit layer).
bool On64BitWindows();

// Replacement at the next restart: source replaces target, or with a null
// target source is deleted. 1 on success (always on the 9x family).
int ScheduleAtRestart(const char* target, const char* source);

// The launch-at-restart key: the system runs each of its values once at its
// next start and removes it (HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER).
extern const char kLaunchAtRestartKey[];
// The system runs no more of such a command than this many characters.
const size_t kLaunchCommandSize = 260;
// Where a launch-at-restart command was written.
struct LaunchValue {
    bool machine;   // under HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
    char name[12];  // "KVLaunch%3.3d"
};
// Writes command as the first free "KVLaunch%3.3d" value of that key, taking
// numbers from gRun.launchCounter; where in written, when given. 1 when
// written; 0 when the key could not be opened or created, the write failed
// or the command is longer than the system would run (nothing written);
// -1 when all 100 names were used.
int AddLaunchAtRestart(const char* command, LaunchValue* written = nullptr);

// Creates the first free temporary file named by nameFormat (one %d, 1 to
// 998) for writing; leaves its path in path (260 bytes). -1 when none.
HANDLE MakeTempFile(char* path, const char* nameFormat);
