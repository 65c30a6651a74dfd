/*
 * Keeps the process-wide run state and the user-interface hook table, and gives the core wrappers
 * that answer for an absent user when a hook is null. ClassifySystem turns one version answer into
 * the mask and family flags that DetectSystem stores in gRun.
 */
#include "run/run_control.h"

#include <string.h>

#include "run/ui_hooks.h"

RunControl gRun;
UiHooks gUi;

void ClearUserHooks() {
    // Starts from an all-null table, so every entry not copied below is emptied; the system
    // lookups, the variable resolver and the three progress entries survive.
    UiHooks kept = UiHooks();
    kept.queryRegistry = gUi.queryRegistry;
    kept.readIni = gUi.readIni;
    kept.isFolder = gUi.isFolder;
    kept.respell = gUi.respell;
    kept.expand = gUi.expand;
    kept.resolveVariable = gUi.resolveVariable;
    kept.setPercent = gUi.setPercent;
    kept.setFileName = gUi.setFileName;
    kept.restoreProgressTexts = gUi.restoreProgressTexts;
    gUi = kept;
}

void ResetRunControl() {
    memset(&gRun, 0, sizeof gRun);
    // These are defaults that zero would get wrong: /N clears the launch option, and the mask
    // matches ClassifySystem's answer for a failed call.
    gRun.launchOption = true;
    gRun.systemMask = kSystem95;
}

bool NextLaunchValueName(int* counter, char* name) {
    // Counter 7 gives "KVLaunch007" and leaves 8. A counter at 100 or below zero returns false and
    // leaves both the counter and the name untouched.
    if (*counter < 0 || *counter >= kLaunchNames) return false;
    int n = (*counter)++;
    memcpy(name, "KVLaunch", 8);
    name[8] = (char)('0' + n / 100);
    name[9] = (char)('0' + n / 10 % 10);
    name[10] = (char)('0' + n % 10);
    name[11] = 0;
    return true;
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

SystemInfo ClassifySystem(bool ok, uint32_t platformId, uint32_t major, uint32_t minor) {
    SystemInfo s = {kSystem95, false, false, false};
    if (!ok) return s;
    if (platformId == 1) {  // the 9x family
        // On the 9x family, 4.0 stays 95, 4.10 gives 98, and 4.90 or any major above 4 gives Me.
        if (major > 4 || (major == 4 && minor >= 90))
            s.mask = kSystemMe;
        else if (major == 4 && minor >= 1)
            s.mask = kSystem98;
        else
            s.mask = kSystem95;
    } else if (platformId == 2) {  // the NT family
        s.ntFamily = true;
        if (major <= 4) {
            s.mask = kSystemNT4;
            s.nt4 = major == 4;
        } else if (major == 5) {
            s.mask = minor == 0 ? kSystem2000 : kSystemXP;
        } else {
            s.mask = kSystemVista;
            s.version6 = true;
        }
    }
    return s;
}
