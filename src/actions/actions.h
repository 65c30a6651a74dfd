// Programs and documents: the action pass at the run's fixed stages.
#pragma once
#include <stdint.h>

// Action stages (the stage field of a file entry's flags).
const uint32_t kStage1 = 0x1000000, kStage2 = 0x2000000, kStage3 = 0x3000000,
               kStage4 = 0x4000000;

// Runs the actions of one stage (kind filter 0: programs and documents,
// 1: programs only, 2: documents only; run flag 1 in a normal run, 0 in the
// stage run after a restart).
void RunActions(uint32_t stage, int kindFilter, int runFlag);
// 1 when actions are left for the stages after a restart.
int ActionsAfterRestartNeeded();

