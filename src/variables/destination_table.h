// The destinations of the run's file entries, resolved once when the run
// starts: the install steps, the deferred placement, the uninstall log, the
// shortcuts and the file names of list entries all read the same path.
#pragma once
#include <stdint.h>

// Starts an empty table for count entries, planned for installFolder. False
// when out of memory (the table is then empty and every lookup resolves).
bool BeginDestinations(uint32_t count, const char* installFolder);
// Records the destination of entry index ("" for none). False when out of
// memory.
bool SetDestination(uint32_t index, const char* path);
// The planned destination of entry index, or null when none was planned or
// the installation folder changed since (the plan is then out of date).
const char* PlannedDestination(uint32_t index, const char* installFolder);
void ClearDestinations();
