// The saved inputs of the project-loader and resource-section fuzz targets,
// replayed natively.
#include <gtest/gtest.h>

#include "../fuzz/fuzz_project.h"
#include "../fuzz/fuzz_resources.h"
#include "../fuzz/regressions.h"

TEST(FuzzRegressions, Project) { ReplayFuzzRegressions("fuzz_project", FuzzOneProject); }

TEST(FuzzRegressions, Resources) { ReplayFuzzRegressions("fuzz_resources", FuzzOneResources); }
