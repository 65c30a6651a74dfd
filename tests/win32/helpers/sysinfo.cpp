// Reports the installer's system detection as the exit code: the system
// mask, plus 1 for the NT family, 2 for NT 4 and 4 for version 6 or later.
#include "run/run_control.h"
#include "startup/startup_win32.h"

int main() {
    ResetRunControl();
    DetectSystem();
    return (int)(gRun.systemMask | (gRun.ntFamily ? 1 : 0) | (gRun.nt4 ? 2 : 0) |
                 (gRun.version6 ? 4 : 0));
}
