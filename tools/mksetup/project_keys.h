// The keys each table of a project takes, as data: the loader checks every
// table against it, and the reference page (docs/project.md) is tested
// against it, so the two cannot drift apart.
#pragma once
#include <string>
#include <vector>

namespace mksetup {

struct TableKeys {
    // The table as a project writes its path: "product", "files.shortcut",
    // "language.<id>"; "" is the top level, whose keys are the tables.
    const char* table;
    std::vector<std::string> keys;
};

// Every table of a project and its keys.
const std::vector<TableKeys>& ProjectTables();
// The keys of one table of ProjectTables(); an unknown table name is a
// fault of the loader and aborts.
const std::vector<std::string>& KeysOf(const char* table);

}  // namespace mksetup
