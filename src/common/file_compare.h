// Comparing the contents of two open files.
#pragma once
#include <stdint.h>

#include "common/file_io.h"

// True when the next count bytes of a and b are the same (read in 8 KiB
// blocks from both files' current positions). False also when either
// cannot be read that far or no buffer can be had.
bool SameNextBytes(FileHandle a, FileHandle b, uint32_t count);
