// Packages made by the writer, loaded as the running program's own package.
#pragma once
#include <string>

#include "builder/writer.h"

namespace testsupport {

// Writes desc behind setup.exe to setupPath (and its volumes beside it),
// makes that file the program's setup file and loads it. "" on success,
// else what went wrong.
std::string LoadTestPackage(const builder::PackageSpec& desc, const std::string& setupPath);

}  // namespace testsupport
