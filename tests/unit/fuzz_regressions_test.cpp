// The saved inputs of the fuzz targets over the program's readers (package,
// patch data, formatted text, uninstaller record stream), replayed natively.
#include <gtest/gtest.h>

#include "../fuzz/fuzz_formatted_text.h"
#include "../fuzz/fuzz_package.h"
#include "../fuzz/fuzz_patch.h"
#include "../fuzz/fuzz_uninstall_log.h"
#include "../fuzz/regressions.h"

TEST(FuzzRegressions, Package) {
    UiHooks saved = gUi;
    ReplayFuzzRegressions("fuzz_package", FuzzOnePackage);
    gUi = saved;
}

TEST(FuzzRegressions, Patch) { ReplayFuzzRegressions("fuzz_patch", FuzzOnePatch); }

TEST(FuzzRegressions, FormattedText) {
    ReplayFuzzRegressions("fuzz_formatted_text", FuzzOneFormattedText);
}

TEST(FuzzRegressions, UninstallLog) {
    ReplayFuzzRegressions("fuzz_uninstall_log", FuzzOneUninstallLog);
}
