// Splitting registered uninstall commands into path and arguments.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "uninstall/uninstall_command.h"

namespace {

// Names that count as existing files in these tests; Exists answers from this set, so each row
// decides whether its whole unquoted command is one file.
std::set<std::string> gExisting;

bool Exists(const char* path) { return gExisting.count(path) != 0; }

TEST(UninstallCommand, SplitsPathAndArguments) {
    // One row: the raw command, the one file Exists should report, and the expected path,
    // arguments and plain flag; in every row plain is true exactly when the expected arguments are
    // empty.
    struct Case {
        const char* command;
        const char* existing;  // a file that exists, or null
        const char* path;
        const char* arguments;
        bool plain;
    } cases[] = {
        {"\"C:\\App\\uninst.exe\" /x  y", nullptr, "C:\\App\\uninst.exe", "/x  y", false},
        {"\"C:\\App\\uninst.exe\"   ", nullptr, "C:\\App\\uninst.exe", "", true},
        {"\"C:\\My App\\uninst.exe\"", nullptr, "C:\\My App\\uninst.exe", "", true},
        {"\"C:\\My App\\uninst.exe", nullptr, "C:\\My App\\uninst.exe", "", true},
        {"C:\\App\\uninst.exe", "C:\\App\\uninst.exe", "C:\\App\\uninst.exe", "", true},
        // Unquoted with arguments: cut after the extension.
        {"C:\\App\\uninst.exe /S  extra", nullptr, "C:\\App\\uninst.exe", "/S  extra", false},
        {"C:\\APP\\UNINST.EXE -q", nullptr, "C:\\APP\\UNINST.EXE", "-q", false},
        {"C:\\App\\uninst.exe   ", nullptr, "C:\\App\\uninst.exe", "", true},
        // A whole text that names a file is never cut.
        {"C:\\Prog.exe Files\\u.exe", "C:\\Prog.exe Files\\u.exe", "C:\\Prog.exe Files\\u.exe", "", true},
        {"C:\\Prog.exe Files\\u.exe", nullptr, "C:\\Prog.exe", "Files\\u.exe", false},
        // Only the first ".exe" counts, and ".EXE" only when there is none.
        {"C:\\a.exe\\b.EXE -q", nullptr, "C:\\a.exe\\b.EXE -q", "", true},
        {"C:\\App\\un.Exe -q", nullptr, "C:\\App\\un.Exe -q", "", true},
        {"C:\\App\\u.exe.bak", nullptr, "C:\\App\\u.exe.bak", "", true},
        {"", nullptr, "", "", true},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that a file named by an earlier row cannot make a later unquoted
        // command count as one whole file.
        gExisting.clear();
        if (c.existing) gExisting.insert(c.existing);
        UninstallCommand out;
        SplitUninstallCommand(c.command, Exists, &out);
        EXPECT_STREQ(c.path, out.path) << c.command;
        EXPECT_STREQ(c.arguments, out.arguments) << c.command;
        EXPECT_EQ(c.plain, out.plain) << c.command;
    }
}

TEST(UninstallCommand, LongCommandStaysInItsBuffers) {
    // A quoted 400-character path followed by 400 characters of arguments, both longer than the
    // fixed buffers of UninstallCommand.
    std::string command = "\"" + std::string(400, 'p') + "\" " + std::string(400, 'a');
    UninstallCommand out;
    SplitUninstallCommand(command.c_str(), Exists, &out);
    // Both parts are cut to kUninstallCommandSize - 1 characters plus a terminator; plain stays
    // false because arguments were present.
    EXPECT_EQ(kUninstallCommandSize - 1, strlen(out.path));
    EXPECT_EQ(kUninstallCommandSize - 1, strlen(out.arguments));
    EXPECT_FALSE(out.plain);
}

}  // namespace
