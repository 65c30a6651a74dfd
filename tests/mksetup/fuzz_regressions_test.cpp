// The saved inputs of the project-loader fuzz target, replayed natively.
#include <gtest/gtest.h>

#include "../fuzz/fuzz_project.h"
#include "../fuzz/regressions.h"

TEST(FuzzRegressions, Project) { ReplayFuzzRegressions("fuzz_project", FuzzOneProject); }
