// The action pass. Not in the program yet: no action of any stage runs, and
// no stage is left for after a restart.
#include "actions/actions.h"

void RunActions(uint32_t, int, int) {}
int ActionsAfterRestartNeeded() { return 0; }
