// Build variables: ${name} in any string of a project stands for a value
// given on the command line (-D name=value), ${env:NAME} for the build
// environment's variable NAME, and $${ for a literal "${". They let a CI
// script pass a version or a source folder without editing the project.
#pragma once
#include <map>
#include <string>

namespace mksetup {

using BuildVariables = std::map<std::string, std::string>;

// Takes "name=value" into vars; false with *error set when the text is not
// of that form or the name is not made of letters, digits, '_' and '.'.
bool AddBuildVariable(const std::string& text, BuildVariables* vars, std::string* error);

// Replaces the references in text. False with *error set (the first
// problem: an unknown name, an unset environment variable, a "${" without
// its "}"); text is then left as it was.
bool ExpandBuildVariables(std::string* text, const BuildVariables& vars, std::string* error);

// SOURCE_DATE_EPOCH as a file time (100 ns units since 1601), the latest
// time a reproducible build may embed; 0 when it is not set or not a number.
uint64_t SourceDateLimit();

}  // namespace mksetup
