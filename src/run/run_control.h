// Run-control state: what the command line and start-up set, and what the
// subsystems report back (run error, restart request, cancellation). One
// process-wide struct; tests reset it with ResetRunControl().
#pragma once
#include <stdint.h>

#include "common/text.h"

// System mask bits (one names the running Windows version).
enum SystemMask : uint32_t {
    kSystem95 = 0x2000,
    kSystem98 = 0x4000,
    kSystemMe = 0x8000,
    kSystemNT4 = 0x10000,
    kSystem2000 = 0x20000,
    kSystemXP = 0x40000,
    kSystemVista = 0x80000,
};

// Restart request values.
const int kRestartNone = 0;
const int kRestartNeeded = 1;
const int kRestartNow = 16;

// Run error codes: the index of the message in string group 7; 1000 is a
// system error whose number is kept beside it.
enum RunError {
    kErrDeclinedFolder = -1,
    kErrNoFolder = 5,
    kErrFileInUse = 10,
    kErrDiskSpace = 11,
    kErrNoMemory = 12,
    kErrVolumeGivenUp = 15,
    kErrCannotOpen = 16,
    kErrCannotCreate = 17,
    kErrCannotRead = 18,
    kErrCannotWrite = 19,
    kErrDiskFull = 20,
    kErrChecksum = 21,
    kErrCannotReplace = 22,
    kErrInvalidData = 31,
    kErrRequiredFile = 35,
    kErrSystem = 1000,
};

// Exit codes of a run that never reached the install: a switch names
// something the package does not have (a language slot). The number is the
// system's own for an invalid parameter, which administrators' tools know.
const int kExitBadSwitch = 87;
// A 64-bit product on a system that is not 64-bit: nothing installed. The
// system's own number for a program made for another machine type.
const int kExitNot64Bit = 216;

struct RunControl {
    // Command line.
    bool conditional;        // /A
    int stageNumber;         // /B<n>: nonzero = stage run for slot n - 1
    bool deleteSelf;         // /DEL
    bool force;              // /F
    bool stay;               // /H
    bool launchOption;       // cleared by /N
    bool acceptDamaged;      // /R
    char setupPath[kPathSize];  // module path, or /S
    bool quiet;              // /Q: no window, every question takes its unattended answer
    int languageNumber;      // /L<n>: nonzero = language slot n - 1
    bool folderGiven;        // /D=<folder> (the rest of the line)
    char folderSwitch[kPathSize];
    char logPath[kPathSize]; // /LOG=<file>: the administrator's install log

    // Start-up.
    int screenWidth, screenHeight;
    uint32_t pathChecksum;
    bool ntFamily, nt4, version6;
    bool limitedUser;        // NT family, not elevated: "highest" installs for the user
    // The package installs for the user alone (its scope record, read with
    // the package): the user's folders, registry and shortcuts.
    bool perUser;
    uint32_t systemMask;
    bool richEdit20;
    // A 64-bit product on a 64-bit system: the 64-bit registry view and
    // program and system folders (package mark, or the uninstall log's).
    bool native64;

    // Reported by the subsystems.
    int restartRequest;
    int runError;
    char runErrorArg[kPathSize];
    uint32_t systemErrorNumber;
    // A shell folder the ANSI code page cannot spell (its name has letters
    // the code page lacks, and it has no short name): the first one met.
    char unspellableFolder[kPathSize];
    bool aborted;
    bool requiredFileFound;  // the required file was found in this program run
    int launchCounter;       // next launch-at-restart value number; only grows

    // The installation folder the wizard edits; destinations resolve below it.
    char installFolder[kPathSize];
};

extern RunControl gRun;

void ResetRunControl();

// Launch-at-restart value names: "KVLaunch" and three digits, 000 to 099.
const int kLaunchNames = 100;
// Forms the name for the counter's number into name (12 bytes) and advances
// the counter; false once all 100 numbers are used.
bool NextLaunchValueName(int* counter, char* name);

// Result of the system detection for one GetVersionExA answer.
struct SystemInfo {
    uint32_t mask;
    bool ntFamily, nt4, version6;
};

// Maps a version answer (platform id 1 = 9x family, 2 = NT family) to the
// system mask and family flags. ok = false (the call failed) keeps 0x2000.
SystemInfo ClassifySystem(bool ok, uint32_t platformId, uint32_t major, uint32_t minor);
