// Run stages whose subsystems are not in the program yet: no actions run,
// no copy is made, and a normal run ends after the package was loaded.
#include "startup/run_stages.h"

void RunActions(uint32_t, int, int) {}
int ActionsAfterRestartNeeded() { return 0; }
int RelaunchFromCopy(int, int) { return 0; }
int RunWizardStage(int) { return 1; }
void EndOfRun() {}
