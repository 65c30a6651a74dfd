// uninst.exe: the run state and the Win32 procedures of the uninstaller
// program. The decisions on bytes and text live in uninstall_records.h and
// uninstall_paths.h.
#pragma once
#include <windows.h>

#include "common/text.h"
#include "uninstaller/uninstall_paths.h"

// Read-only policy for files whose deletion is refused.
enum ReadOnlyPolicy { kAskReadOnly = 0, kAlwaysReadOnly = 1, kNeverReadOnly = 2 };

struct UninstallerState {
    HINSTANCE instance;
    char ownPath[kPathSize];
    char folder[kPathSize];          // own path up to its last backslash
    bool quiet, silent, forInstaller;  // /Q, /S, /X
    HWND mainWindow;
    HWND progressWindow;
    uint32_t progressDone, progressTotal;
    int progressShown;         // the bar's percentage
    DWORD progressServedAt;    // tick count when the window was last served
    ReadOnlyPolicy readOnlyPolicy;
    ProtectedFolders protectedFolders;
    uint8_t* file;                   // the own file, read whole
};

extern UninstallerState gUninstaller;

void ResetUninstallerState();

// The whole run; returns the exit code (0, or -1 when the record stream
// cannot be read or the main window cannot be created).
int RunUninstaller(HINSTANCE instance, const char* commandLine);

// Switches /Q /S /X ('-' or '/', any case) into the state.
void ParseUninstallerSwitches(const char* commandLine);

// --- Windows (windows_win32.cpp) ---
bool CreateUninstallerWindow();
void DestroyUninstallerWindows();
// A message box owned by the main window, captioned with text 0.
int UninstallerMessage(const char* text, unsigned type);
// Text index formatted with one path (%s), shown unless the text is empty;
// empty returns defaultAnswer.
int UninstallerQuestion(int textIndex, const char* path, unsigned type, int defaultAnswer);
void PumpUninstallerMessages();
// Dialog 109 for a read-only file: returns the pressed button's id.
int AskReadOnly(const char* path);
void OpenProgressWindow();
void CloseProgressWindow();
void SetProgressText(int textIndex);
// Counts one step done and moves the bar.
void ProgressStep();

// --- Removal (remove_files_win32.cpp, remove_entries_win32.cpp) ---
// True when the file exists and cannot be opened for writing.
bool FileInUse(const char* path);
// True when some record with flag 0x08 names a file in use.
bool AnyRequiredFileInUse();
void RemoveFiles();
void RemoveExtraPatterns();
void RemoveShortcutFiles();
void RemoveShortcutFolders();
void RemoveFolders();
void RemoveRegistryKeys();
// Removes the file associations the install registered, from the classes
// key of the scope it ran in, and tells the shell.
void RemoveAssociations();
// Removes the folder when it is empty and not protected.
bool RemoveFolderIfAllowed(const char* path);

// --- Start-up pieces ---
void CollectProtectedFolders();
void ResolveUninstallerVariable(char* buffer);
// Deletes the uninstaller file and its folder through a batch file.
void DeleteSelfLater();

// Dialog and control ids (uninst.rc).
const int kReadOnlyDialog = 109;
const int kProgressDialog = 110;
const int kProgressTextId = 1000;
const int kProgressBarId = 1009;
const int kReadOnlyTextId = 1000;
const int kReadOnlyYes = 1001;
const int kReadOnlyYesToAll = 1002;
const int kReadOnlyNo = 1003;
const int kReadOnlyNoToAll = 1004;
