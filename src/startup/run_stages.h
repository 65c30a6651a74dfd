// The stages of a run that other subsystems provide. Each is called by the
// run sequence at its fixed place.
#pragma once
#include <stdint.h>

// Action stages (the stage field of a file entry's flags).
const uint32_t kStage1 = 0x1000000, kStage2 = 0x2000000, kStage3 = 0x3000000,
               kStage4 = 0x4000000;

// Runs the actions of one stage (kind filter 0: programs and documents,
// 1: programs only; run flag 1 at the end of a normal run).
void RunActions(uint32_t stage, int kindFilter, int runFlag);
// 1 when actions are left for the stages after a restart.
int ActionsAfterRestartNeeded();
// Copies the program part of the package source file to a temporary file
// and starts it (stage 0) or registers it to run after the restart
// (stage 1). 1 when done, 0 when no copy could be made.
int RelaunchFromCopy(int showCommand, int stage);
// Creates the main window and runs the wizard; 0 when the window could not
// be created.
int RunWizardStage(int showCommand);
// Screen saver, restart question, final message loop and stage 3 and 4
// actions after the wizard.
void EndOfRun();
