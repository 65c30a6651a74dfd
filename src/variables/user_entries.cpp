/*
 * The user entries' storage; a global, it starts zeroed, so each entry reads empty.
 */
#include "variables/user_entries.h"

uint8_t gUserEntries[kUserEntryCount][256];
