// Packages made by the writer, loaded as the running program's own package.
#pragma once
#include <string>

#include "builder/writer.h"

namespace testsupport {

// Writes desc behind setup.exe to setupPath (and its volumes beside it),
// makes that file the program's setup file and loads it. "" on success,
// else what went wrong.
std::string LoadTestPackage(const builder::PackageSpec& desc, const std::string& setupPath);

// A run as the program starts it: package, run control, stream and install
// run reset, the system's hooks in place (a test then swaps the ones it
// answers itself) and the system detected.
void StartFreshRun();

}  // namespace testsupport
