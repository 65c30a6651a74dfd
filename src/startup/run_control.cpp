/*
 * Holds the run state and the interface hooks; each wrapper calls its hook when set, otherwise
 * ShowMessage answers Cancel, AskThenInform answers 1 and pumping does nothing.
 */
#include "startup/run_control.h"

#include <string.h>

#include "startup/ui_hooks.h"

RunControl gRun;
UiHooks gUi;

void ResetRunControl() {
    memset(&gRun, 0, sizeof gRun);
    gRun.launchOption = true;
    gRun.systemMask = kSystem95;
}

int ShowMessage(const char* text, unsigned type) {
    return gUi.showMessage ? gUi.showMessage(text, type) : kIdCancel;
}

int AskThenInform(int question, int inform) {
    return gUi.askThenInform ? gUi.askThenInform(question, inform) : 1;
}

void PumpWizardMessages() {
    if (gUi.pumpMessages) gUi.pumpMessages();
}
