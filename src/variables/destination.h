// Destinations of file entries: the full path where a file goes, whether a
// file there is in use, and the installation folder's checks.
#pragma once
#include <stdint.h>

enum DestinationType : uint32_t {
    kDestInstallFolder = 0,
    kDestWindows = 1,
    kDestSharedSystem = 2,
    kDestFonts = 3,
    kDestInstallFolderFlat = 4,
    kDestDesktop = 5,
    kDestCommonDesktop = 6,
    kDestTemp = 7,
    kDestCustom = 8,
    kDestDocuments = 9,
    kDestAppData = 10,
};

// The shared result of ResolveDestination: the full path of the entry at hand.
const uint32_t kDestinationSize = 520;
extern char gDestination[kDestinationSize];

// Writes the entry's destination into gDestination. With askInUse, returns 1
// when a file is there and in use (asked for types 2 and 3 only: opening
// every destination would cost a look at each existing file); else 0.
int ResolveDestination(const uint8_t* entry, uint32_t size, bool askInUse = false);
// The destination of entry index: the one planned when the run started,
// else resolved now (into gDestination). Never null.
const char* EntryDestination(uint32_t index, const uint8_t* entry, uint32_t size);
// A file name of a list entry (INI file, text edit) into path (kPathSize
// bytes): the package name of a file entry stands for its destination;
// anything else is a path with install variables, expanded.
void ResolveEntryName(const char* name, char* path);
// The installation folder as the run uses it: a full path without a
// trailing backslash (a drive root keeps its own). The /D= folder, the folder
// page's entry and the run's folder check all go through it.
void NormaliseInstallFolder(char* folder);
// Takes folder (the /D= switch's) as the installation folder, normalised.
void SetInstallFolder(const char* folder);
// 0 when the installation folder exists or was created, 5 when empty or not
// creatable, -1 when the user declined to create it.
int CheckInstallFolder();
// Creates every missing folder of the folder part of path. 0, 1 on failure.
int CreateFolderChain(const char* path);
// 1 when path exists and cannot be opened for reading and writing.
int IsInUse(const char* path);
// Path of a special folder (CSIDL) into buffer (260 bytes); 1, or 0 when the
// system has none (buffer then undefined). The path is spelled in the ANSI
// code page: the folder's own name when the code page holds it, else its
// short (8.3) form. When neither is possible the path holds the code page's
// substitutes ('?') and the folder is noted in gRun.unspellableFolder (the
// first one only).
int SpecialFolder(char* buffer, int csidl);
// The temporary folder (with its trailing backslash) into out (260 bytes),
// spelled as SpecialFolder spells; false when the system gives none.
bool TempFolder(char* out);

// Portable helpers behind the Win32 operations.
// The last path component of a name (after its last backslash).
const char* LastComponent(const char* name);
// Temporary name: the extension of path replaced by ext (".$$A"), or ext
// appended when the last component has no dot. False when it does not fit.
bool ReplaceExtension(char* out, uint32_t cap, const char* path, const char* ext);
// The folder picked in the folder browser as the installation folder
// (folder, cap bytes): without its trailing backslash (a drive root keeps
// it); when displayName is given and the folder's last component is not
// already that name (any case), the name is added as a sub-folder.
void TakeBrowsedFolder(char* folder, uint32_t cap, const char* chosen, const char* displayName);
