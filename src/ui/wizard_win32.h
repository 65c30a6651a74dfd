// The wizard on Windows: the page loop over the frame and the pages, the
// run of the install outside the wizard, and the wizard's hooks.
#pragma once
#include <windows.h>

#include "ui/pages_win32.h"
#include "ui/wizard_frame_win32.h"

// Installs the wizard into the hook tables of the main window and the core.
void InstallWizardHooks();

void RunWizard();
int RunPage(DLGPROC pageProcedure);
void PumpWizardMessagesWin32(bool wait);
void RunInstallOutsideWizard(int finishArgument);
