// The install plan: what the run does with each file entry, decided once
// when the run starts (PrepareInstall) and read by the steps that follow.
// The destinations themselves are in the destination table.
#pragma once
#include <stdint.h>

enum Placement : uint8_t {
    kPlaceNothing = 0,    // no destination: the entry is passed over
    kPlaceProgressOnly,   // stays beside setup.exe, or not for this system
    kPlaceFolder,         // a folder entry: the folder is made
    kPlaceKeep,           // the file there stays
    kPlaceNow,            // written, and put in place at once
    kPlaceAtRestart,      // written, and put in place at the next restart
    kPlaceAtEnd,          // written, and put in place at the end of the run
};

// What the run knows of one entry and its destination when it plans.
struct EntryFacts {
    uint32_t flags;        // the entry's flags (after the system filter)
    uint32_t type;         // destination type
    bool forThisSystem;    // the entry's system bits include this system
    bool hasDestination;
    bool exists;           // a file is at the destination
    bool inUse;            // ... and cannot be opened for writing
    bool sameContents;     // ... and already holds the entry's contents
    bool versionKeeps;     // the overwrite rules keep the file there
};

Placement PlanPlacement(const EntryFacts& facts);
// A write placement for a file whose in-use answer changed (a font given
// back by the system before its file is replaced).
Placement WritePlacement(uint32_t flags, uint32_t type, bool inUse);
inline bool IsWritePlacement(Placement p) { return p >= kPlaceNow; }
