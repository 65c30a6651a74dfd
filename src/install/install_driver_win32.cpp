// The one driver of an install run: PrepareInstall, then InstallStep until
// the run is over, then the finish step. The wizard's install page takes the
// steps from its own page loop; the run outside the wizard and the quiet run
// pass the message pump to call between two steps.
#include "install/finish_step.h"
#include "install/install.h"

int ContinueInstall(int finishArgument) {
    if (InstallStep()) return 1;
    FinishStep(finishArgument);
    return 0;
}

bool RunInstall(void (*pump)(), int finishArgument, bool finishIfNotStarted) {
    if (!PrepareInstall()) {
        if (finishIfNotStarted) FinishStep(finishArgument);
        return false;
    }
    while (ContinueInstall(finishArgument))
        if (pump) pump();
    return true;
}
