// The installer's command line.
#pragma once
#include "run/run_control.h"

// Parses the installer's command line into gRun-style fields of run.
// Only the switches are read; the first token not starting with '-' or '/'
// ends parsing.
void ParseCommandLine(const char* line, RunControl* run);
