// File globbing for the sources of a project: '*', '?' and '[...]' within a
// path component, '**' for any number of folders. Results are sorted so that
// the same tree always gives the same package.
#pragma once
#include <string>
#include <vector>

namespace mksetup {

struct GlobMatch {
    std::string path;       // full path of the file
    std::string relative;   // path below the pattern's fixed leading folders, '/' separated
};

// Files (not folders) matching pattern, which is relative to base unless it
// is absolute. A pattern without wildcards names one file. Sorted by
// relative path.
std::vector<GlobMatch> ExpandGlob(const std::string& base, const std::string& pattern);

bool HasWildcards(const std::string& pattern);

}  // namespace mksetup
