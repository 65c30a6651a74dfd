// `mksetup list`, `verify` and `extract` over an existing setup program.
// Each returns the program's exit code and writes its report to out and
// its complaints to err.
#pragma once
#include <ostream>
#include <string>

namespace mksetup {

int ListPackage(const std::string& setup, bool json, std::ostream& out, std::ostream& err);
int VerifyPackage(const std::string& setup, std::ostream& out, std::ostream& err);
// Writes each language's files under folder/<language slot>/<entry name>.
int ExtractPackage(const std::string& setup, const std::string& folder, std::ostream& out,
                   std::ostream& err);

}  // namespace mksetup
