// The uninstaller's decisions on text: which folders are protected, the
// path a file record names, the progress bar, the command run before
// removal and the self-deleting batch file (how a registry path splits is in
// package/uninstall_key.h). Plain text work, no system calls.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "package/uninstall_key.h"

// Folders never removed: the system's own and the shell's special folders.
const int kMaxProtectedFolders = 32;
struct ProtectedFolders {
    char paths[kMaxProtectedFolders][260];
    int count;
};

// Adds a folder (ignored when empty or when the list is full).
void AddProtectedFolder(ProtectedFolders* list, const char* path);
// True when the two paths name the same folder: ASCII case ignored and one
// trailing backslash on either side.
bool SamePath(const char* a, const char* b);
// True when the folder must never be removed: a path shorter than 4
// characters, one that is not absolute, a drive or share root, a path with
// "." or ".." components, or one of the list's folders.
bool IsProtectedFolder(const ProtectedFolders* list, const char* path);

// The folders already tried in the folder pass, so that each is removed (or
// found not empty) once however many file records name it. Paths are kept
// as 64-bit hashes (ASCII case ignored, one trailing backslash ignored).
struct TriedFolders {
    uint64_t* slots;  // 0 = free
    uint32_t mask;
};
// Room for `expected` folders; false (and every folder counts as new) when
// there is no memory for it.
bool InitTriedFolders(TriedFolders* set, uint32_t expected);
void FreeTriedFolders(TriedFolders* set);
// True the first time a folder is named, false after that.
bool FirstTry(TriedFolders* set, const char* path);

// Cuts path at its last backslash; false (path unchanged) when it has none.
bool CutLastComponent(char* path);
// Removes one trailing backslash.
void TrimTrailingBackslash(char* path);

// The folder a file record names: "." and ".\rest" stand for the
// uninstaller folder (and below it); any other folder is used as it is.
// out holds 260 bytes; false when the path does not fit.
bool RecordFolderPath(const char* folder, const char* uninstallerFolder, char* out);
// folder + "\" + name into out (260 bytes); false when it does not fit.
bool JoinRecordPath(const char* folder, const char* name, char* out);


// Progress: twice the file records (files, then folders) plus the shortcut
// records plus the registry keys.
uint32_t ProgressTotal(uint32_t files, uint32_t shortcuts, uint32_t keys);
// done * 100 / total, at most 100; 100 when there is nothing to do.
int ProgressPercent(uint32_t done, uint32_t total);

// The fifteen install variables the uninstaller knows: by their number in
// variables/variable_names.h (-1 for none), and by name.
bool UninstallerKnowsVariable(int variable);
bool IsUninstallerVariable(const char* name);

// The command run before removal, split into the program path and its
// arguments (260 and 520 bytes). A command starting (after an optional
// quote and spaces) with '#' has its install variables expanded; any other
// is taken relative to the uninstaller folder. false when nothing is left
// to run or a part does not fit.
bool PrepareRemovalCommand(const char* command, const char* uninstallerFolder, char* program,
                           size_t programCap, char* arguments, size_t argumentsCap);

// What the self-deleting batch file is made of.
struct SelfDeleteBatch {
    const char* ownPath;            // the uninstaller file
    const char* uninstallerFolder;  // removed once empty
    const char* batchPath;          // the batch file itself
    const char* pause;              // a command line that waits about a second; "" for none
    const char* forget;             // run once done (takes back the run at the next start); "" for none
    int tries;
};

// The batch file that deletes the uninstaller and its folder once the
// uninstaller has ended, then itself. It tries b.tries times with b.pause
// between two tries; then it gives up and ends, keeping itself so that a
// later run of it (at the next start of the system) can finish the work.
// Returns the length it needs (the text is cut to cap - 1 and terminated).
size_t BatchFileText(char* out, size_t cap, const SelfDeleteBatch& b);
