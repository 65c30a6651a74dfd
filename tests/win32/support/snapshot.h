// Snapshots of what an installation touches, to show that an uninstall
// leaves the machine as it was: a folder tree (paths and sizes) and a
// registry subtree (keys, values, types and data), each as a sorted map
// whose differences can be listed.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

using Snapshot = std::map<std::string, std::string>;

// Every file and folder below folder: relative path -> "dir" or the size.
Snapshot SnapshotFiles(const std::string& folder);
// Every key and value below root\key: "key\" -> "", "key\:name" -> type and data.
// Keys whose path followed by a backslash starts with one of the skipped
// prefixes are left out with everything below them.
Snapshot SnapshotRegistry(HKEY root, const std::string& key,
                          const std::vector<std::string>& skippedPrefixes = {});
// One line per entry that was added (+), removed (-) or changed (~), for
// paths not starting with any of the ignored prefixes.
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after,
                                     const std::vector<std::string>& ignoredPrefixes = {});

}  // namespace testsupport
