// The stages of a run that other subsystems provide. Each is called by the
// run sequence at its fixed place.
#pragma once
#include <stdint.h>

#include "actions/actions.h"

// Copies the program part of the package source file to a temporary file
// and starts it (stage 0) or registers it to run after the restart
// (stage 1). 1 when done, 0 when no copy could be made.
int RelaunchFromCopy(int showCommand, int stage);
// Creates the main window and runs the wizard; 0 when the window could not
// be created.
int RunWizardStage(int showCommand);
// Screen saver, restart question, final message loop and stage 3 and 4
// actions after the wizard. A quiet run opens no control panel and asks
// nothing: a pending restart is left to the caller.
void EndOfRun(bool quiet);
// The whole install without a window (/Q): language, folder, install run,
// finish step and the finish page's decisions. Returns 0, or an exit code
// when a switch names what the package lacks.
int RunQuietInstall();
// Replaces the message-box and confirmation hooks with the unattended
// answers; before the package is loaded, which may show a notice.
void InstallQuietHooks();
