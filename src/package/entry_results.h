// Result codes the install run stores in a file entry's state word: what
// became of the entry's file. The uninstall log, the registration and the
// finish page read them.
#pragma once
#include <stdint.h>

enum ResultCode : uint16_t {
    kResultNone = 0,
    kResultUpdated = 23,
    kResultInstalled = 25,
    kResultDenied = 27,
    kResultAtRestart = 500,
    kResultKept = 501,
    kResultDeferred = 502,
};
