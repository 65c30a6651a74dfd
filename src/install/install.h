// The install run: PrepareInstall once, then InstallStep until it answers 0.
// Each step installs at most one file entry (or fetches one external data
// file), so the caller can dispatch window messages between steps.
#pragma once
#include <stdint.h>

#include "common/file_io.h"
#include "common/text.h"
#include "package/entry_results.h"
#include "run/run_control.h"
#include "variables/destination.h"


struct InstallRunState {
    int lastIndex = -1;                // -1 before the first entry
    char tempPath[kPathSize];
    char uninstallerPath[kPathSize];
    char uninstallerFolder[kPathSize];
    bool restartNeeded;
    bool noCancel;
    int screenSaverIndex = -1;         // -1: none
    bool inProgress;
    bool requiredFileChecked;          // the required-file check ran in this program run
    bool folderChecksDone;             // folder and disk checks ran in this program run
    bool readOnlyFound;                // disk check: an existing destination is read-only
    FileHandle tempFile = kNoFile;     // the finished temporary file, still open for its rename

    // The plan: one Placement per entry of the current list.
    uint8_t* placements;

    // Download queue: entry indexes of the current list, fetched before the files.
    uint32_t* queue;
    uint32_t queueCount;
    uint32_t queueBytes;
    uint32_t queueFetched;
    uint32_t queuePos;
    bool downloadPhase;
    char externalFolder[kPathSize];    // folder for external data files, made on first use

    // Deferred entries (result 502): heap copies of their temporary paths,
    // by entry index of the current list.
    char** deferred;
    uint32_t deferredCount;

    int progress;                      // last reported percentage
};

extern InstallRunState gInstallRun;

void ResetInstallRunState();

// Sets the run error code and its argument (a path or name, may be null).
void SetRunError(int code, const char* argument);
// Reports the stream's own failure (a missing volume, a disk the user gave
// up on) as the run error and clears it. False when the stream has none.
bool TakeStreamError();
// A file waits for the next restart: the run asks for one at its end.
void NoteRestartNeeded();

// 1 when the run may start; 0 with the run error code set.
int PrepareInstall();
// Resolves every folder the run writes to outside the installation folder
// (file destinations, shortcut places); 0 with run error 1000 (the system's
// "no mapping for the Unicode character") and the folder as its argument
// when the code page cannot spell one of them, else 1.
int CheckFolderSpelling();
// 1: something was done, call again; 0: the run is over (finished, failed
// or cancelled).
int InstallStep();
// Cancels the run: closes the package file, releases the download library,
// deletes every deferred temporary file.
void AbortInstall();
// True when the user cancelled (the wizard's page result says cancel).
bool CancelRequested();

// Overwrite rules for one entry whose destination is in gDestination (the
// texts of their messages name it).
int CheckVersion(const uint8_t* entry, uint32_t size);        // 1 install, 0 keep
int AcceptMismatch();                                          // 1 go on, 0 stop (error 21)
// Puts tempPath in the place of dest; returns the result code.
// A temporary file the run still holds open (tempFile) is renamed through
// its handle when nothing is in the way, and closed in any case.
int ReplaceFile(const uint8_t* entry, const char* dest, const char* tempPath);
// Closes the temporary file the run still holds open, if any.
void CloseTemporary();
// Gives the placed file the read-only and hidden attributes that the
// entry's second flag word asks for (nothing when it asks for neither).
void ApplyEntryAttributes(const uint8_t* entry, const char* placed);
int CopyFromSetupFolder(const char* tempPath, const char* name);  // 1, or 0 with error 1000
// Opens the entry's external data file (fetching it when needed) with
// progress from..to. Returns the handle, or kNoFile with the run error set.
FileHandle OpenExternalData(const uint8_t* entry, int progressFrom, int progressTo);
// Fetches remoteName ("file://" path or web address) into localPath with
// progress from..to. 1 when the whole file arrived; 0 on failure, also when
// a web server answers with a status other than success (2xx), which goes
// to the install log.
int Download(const char* localPath, const char* remoteName, uint32_t expectedSize,
             int progressFrom, int progressTo);
// Releases the connection of the internet library, if one was opened.
void ReleaseDownloads();

// Rebuilds the patch entry's file from the base file in tempPath; 1 when
// tempPath now holds the new file, 0 with the run error set.
int ApplyPatch(const uint8_t* entry, uint32_t size, const char* tempPath, int progressFrom,
               int progressTo);

// Disk space and progress.
const uint32_t kSpaceUnknown = 0xFFFFFFFFu;
const uint32_t kSpaceHuge = 0xFFFFFFFEu;
uint32_t FreeSpaceKB(const char* folder, uint32_t* clusterKB);
// Bit 0: not enough space; bit 1: a file that must not be in use is in use.
int DiskCheck();
void ReportProgress(int percent);
void ShowFileName(const char* path);
// Shortens a path in place to about limit characters with "..." in the middle.
void ShortenPath(char* text, int limit);


// Checksum of an existing file (16 KiB blocks); 0 when it cannot be read.
uint32_t FileChecksum(const char* path, uint32_t* size);

// Removes this run's folder of external data files (at the end of the program).
void RemoveExternalFolder();
