// docs/project.md against the loader: every key a table takes is listed
// under that table's heading, and nothing is listed that the loader refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "project_keys.h"

using namespace mksetup;

namespace {

// The keys of the reference, by table. A heading names its table by its
// first `...` part without the brackets ("### `[[files]].shortcut`" is
// files.shortcut; a heading without one is the top level). A key is the
// first `...` of a row of a markdown table whose header begins "| key |".
std::map<std::string, std::set<std::string>> ReadReference(const std::string& path) {
    std::map<std::string, std::set<std::string>> tables;
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::string line, table;
    bool inKeys = false;
    auto firstQuoted = [](const std::string& s) -> std::string {
        size_t a = s.find('`');
        size_t b = a == std::string::npos ? a : s.find('`', a + 1);
        return b == std::string::npos ? "" : s.substr(a + 1, b - a - 1);
    };
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            table.clear();
            for (char c : firstQuoted(line))
                if (c != '[' && c != ']') table += c;
            inKeys = false;
        } else if (line.rfind("| key |", 0) == 0) {
            inKeys = true;
        } else if (line.rfind("|", 0) != 0) {
            inKeys = false;
        } else if (inKeys && line.rfind("| `", 0) == 0) {
            tables[table].insert(firstQuoted(line));
        }
    }
    return tables;
}

std::string TableName(const std::string& table) {
    return table.empty() ? "the top level" : "[" + table + "]";
}

TEST(ProjectReference, ListsEveryKeyTheLoaderTakes) {
    std::map<std::string, std::set<std::string>> doc = ReadReference(DOCS_DIR "/project.md");
    std::set<std::string> loaderTables;
    for (const TableKeys& t : ProjectTables()) {
        loaderTables.insert(t.table);
        const std::set<std::string>& listed = doc[t.table];
        for (const std::string& key : t.keys)
            EXPECT_TRUE(listed.count(key))
                << "docs/project.md does not list the key '" << key << "' of "
                << TableName(t.table) << ": add a row for it under the heading `"
                << (t.table[0] ? std::string("[") + t.table + "]" : "") << "`";
        for (const std::string& key : listed) {
            bool taken = false;
            for (const std::string& k : t.keys) taken = taken || k == key;
            EXPECT_TRUE(taken) << "docs/project.md lists the key '" << key << "' under "
                               << TableName(t.table) << ", which the loader does not take";
        }
    }
    for (const auto& [table, keys] : doc)
        EXPECT_TRUE(keys.empty() || loaderTables.count(table))
            << "docs/project.md lists keys under " << TableName(table)
            << ", a table the loader does not read";
}

}  // namespace
