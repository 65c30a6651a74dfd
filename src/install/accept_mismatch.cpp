// The question asked when written contents differ from the entry's size or
// checksum.
#include <stddef.h>

#include "common/format.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"

const size_t kMismatchTextSize = 1024;

int AcceptMismatch() {
    // /R: damaged data is taken as it is.
    if (gRun.acceptDamaged) return 1;
    // Nobody answers in a quiet run: damaged data is refused.
    if (gRun.quiet) {
        SetRunError(kErrChecksum, gDestination);
        return 0;
    }
    char* text = (char*)AllocBlock(kMismatchTextSize);
    bool yes = false;
    if (text) {
        FormatText1(text, kMismatchTextSize, LookupString(kDamagedDataQuestion),
                    TextArg(gDestination));
        yes = ShowMessage(text, kMbYesNo | kMbIconQuestion) == kIdYes;
        FreeBlock(text);
    }
    if (yes) return 1;
    SetRunError(kErrChecksum, gDestination);
    return 0;
}
