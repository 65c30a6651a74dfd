// The uninstaller's text decisions: protected folders, record paths,
// registry paths, progress, the command before removal and the batch file.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../common/code_page_932.h"
#include "common/text.h"
#include "run/ui_hooks.h"
#include "uninstaller/uninstall_paths.h"
#include "variables/variables.h"

namespace {

// Only one trailing backslash per side is ignored, so "C:\\Windows\\\\" still differs from
// "C:\\Windows"; a mere prefix such as "C:\\Win" never matches.
TEST(UninstallPaths, SamePathIgnoresCaseAndOneTrailingBackslash) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"C:\\Windows", "c:\\WINDOWS", true},
        {"C:\\Windows\\", "C:\\Windows", true},
        {"C:\\Windows", "C:\\Windows\\", true},
        {"C:\\Windows\\\\", "C:\\Windows", false},
        {"C:\\Windows", "C:\\Windows2", false},
        {"C:\\Win", "C:\\Windows", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(UninstallPaths, ProtectedFolders) {
    // Zero-initialised so that the count starts at 0 before the first add.
    ProtectedFolders list = {};
    AddProtectedFolder(&list, "C:\\Windows");
    AddProtectedFolder(&list, "C:\\Program Files\\");
    // An empty folder is not stored, which is why three adds leave a count of 2.
    AddProtectedFolder(&list, "");
    EXPECT_EQ(list.count, 2);
    struct Case {
        const char* path;
        bool isProtected;
    } cases[] = {
        {"C:\\Windows", true},
        {"c:\\windows\\", true},
        {"C:\\PROGRAM FILES", true},
        {"C:\\Program Files\\Maker", false},
        {"D:\\App\\data", false},
        {"C:\\", true},
        {"C:", true},
        {"C:\\\\", true},
        {"abc", true},
        {"data\\logs", true},             // relative: depends on the current folder
        {"C:\\App\\..", true},            // would reach C:\ .
        {"C:\\App\\.\\x", true},
        {"C:\\Windows.", true},           // the system drops the dot
        {"C:\\Windows \\", true},
        {"C:\\App\\\\x", true},
        {"C:/Windows", true},
        {"\\\\server\\share", true},      // a share root
        {"\\\\server\\share\\", true},
        {"\\\\server\\share\\App", false},
    };
    // Besides the stored folders in any case and with or without a trailing backslash, the rows
    // expect protection for drive roots, relative paths, "." and ".." components, trailing dots or
    // spaces, empty components, forward slashes and share roots; a folder below a stored one, such
    // as "C:\\Program Files\\Maker", is not protected.
    for (const Case& c : cases) EXPECT_EQ(IsProtectedFolder(&list, c.path), c.isProtected) << c.path;
}

TEST(UninstallPaths, RecordFolders) {
    struct Case {
        const char *folder, *expected;
    } cases[] = {
        {".", "D:\\App"},
        {".\\data", "D:\\App\\data"},
        {".\\data\\deep", "D:\\App\\data\\deep"},
        {"D:\\Shared\\Lib", "D:\\Shared\\Lib"},
        {".\\", "D:\\App"},
    };
    // "." and ".\\" both map to the base folder with no trailing backslash, a ".\\" prefix is
    // joined to the base, and an absolute folder is copied unchanged.
    char out[260];
    for (const Case& c : cases) {
        ASSERT_TRUE(RecordFolderPath(c.folder, "D:\\App", out)) << c.folder;
        EXPECT_STREQ(out, c.expected) << c.folder;
    }
    // Joined to "D:\\App" this gives 6 + 1 + 258 = 265 characters, more than the 259 that fit in
    // out with its terminator, so the call must fail rather than cut.
    std::string longRest = ".\\" + std::string(258, 'x');
    EXPECT_FALSE(RecordFolderPath(longRest.c_str(), "D:\\App", out));
    // "D:\\App", a backslash and 254 characters make 261 characters, again too long for 260 bytes.
    EXPECT_FALSE(JoinRecordPath("D:\\App", std::string(254, 'n').c_str(), out));
}

TEST(UninstallPaths, RegistryPathSplit) {
    struct Case {
        const char* path;
        RegistryPathKind kind;
        const char *key, *value;
    } cases[] = {
        {"Software\\Maker\\Product", kRegistryKey, "Software\\Maker\\Product", ""},
        {"Software\\Maker\\\\Last", kRegistryValue, "Software\\Maker", "Last"},
        {"Software\\Maker\\\\", kRegistryValue, "Software\\Maker", ""},
        {"Software\\Maker\\Product\\", kRegistryKey, "Software\\Maker\\Product", ""},
        {"Software", kRegistrySkip, "", ""},
        {"SOFTWARE", kRegistrySkip, "", ""},
        {"Software\\", kRegistrySkip, "", ""},
        {"\\System\\", kRegistrySkip, "", ""},
        {"system", kRegistrySkip, "", ""},
        {"", kRegistrySkip, "", ""},
        {"\\", kRegistrySkip, "", ""},
        {"\\\\\\", kRegistrySkip, "", ""},
        {"\\\\Name", kRegistrySkip, "", ""},   // a value of the root itself
        {"Software\\Acme", kRegistryKey, "Software\\Acme", ""},
    };
    // A double backslash splits the key from the value name, which may be empty; a single trailing
    // backslash is dropped from a key. A bare top-level name such as Software or System in any
    // case, an empty path, only backslashes, or a value directly under the root is skipped.
    for (const Case& c : cases) {
        char key[260], value[260];
        EXPECT_EQ(SplitRegistryPath(c.path, key, value), c.kind) << c.path;
        // For skipped paths the key and value buffers are not checked.
        if (c.kind != kRegistrySkip) {
            EXPECT_STREQ(key, c.key) << c.path;
            EXPECT_STREQ(value, c.value) << c.path;
        }
    }
}

// The empty parents of a removed key are tried up to a key of two
// components; a top-level key is never one of them.
TEST(UninstallPaths, ParentKeysBelowTopLevel) {
    struct Case {
        const char* key;
        const char* parent;  // null: none to try
    } cases[] = {
        {"Software\\Acme\\Notes", "Software\\Acme"},
        {"Software\\Acme\\Notes\\Settings", "Software\\Acme\\Notes"},
        {"Software\\Acme", nullptr},
        {"Software", nullptr},
        {"\\Acme\\Notes", nullptr},
        {"Software\\\\Notes", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The call edits the key in place, so each row gets its own writable copy of the literal.
        char key[260];
        strcpy(key, c.key);
        EXPECT_EQ(ParentKeyBelowTopLevel(key), c.parent != nullptr) << c.key;
        // Where no parent is tried the key must come back unchanged: "Software\\Acme" has only two
        // components, and a leading backslash or an empty component also stops the cut.
        EXPECT_STREQ(key, c.parent ? c.parent : c.key) << c.key;
    }
}

// Each folder is tried once, whatever its case or trailing backslash; with
// no memory for the set every folder counts as new.
TEST(UninstallPaths, FoldersAreTriedOnce) {
    TriedFolders set;
    // The set starts with room for 3 folders; the 100 extra entries below push it well past that,
    // and "C:\\App" must still be found afterwards.
    ASSERT_TRUE(InitTriedFolders(&set, 3));
    EXPECT_TRUE(FirstTry(&set, "C:\\App\\Data"));
    EXPECT_FALSE(FirstTry(&set, "c:\\app\\data\\"));
    EXPECT_TRUE(FirstTry(&set, "C:\\App"));
    // A shorter name is a different folder: "C:\\App\\Dat" is new although "C:\\App\\Data" was
    // seen.
    EXPECT_TRUE(FirstTry(&set, "C:\\App\\Dat"));
    for (int i = 0; i < 100; ++i) FirstTry(&set, ("C:\\More\\" + std::to_string(i)).c_str());
    EXPECT_FALSE(FirstTry(&set, "C:\\App"));
    FreeTriedFolders(&set);

    TriedFolders none = {nullptr, 0};
    EXPECT_TRUE(FirstTry(&none, "C:\\App"));
    EXPECT_TRUE(FirstTry(&none, "C:\\App"));
}

// Code page 932: a letter whose second byte is a backslash (SO, HYO) is
// neither a separator nor a trailing backslash, and a letter whose second
// byte is an ASCII letter (A_KANA, DI_KANA) keeps that byte's case.
TEST(UninstallPaths, DoubleByteNames) {
    // Declared before the double-byte checks so that they run with code page 932 in effect.
    CodePage932 japanese;
    EXPECT_FALSE(SamePath("C:\\" SO, "C:\\\x83"));
    // The backslash after SO is a real separator and is ignored as a trailing one; only the byte
    // inside SO is not a separator.
    EXPECT_TRUE(SamePath("C:\\" SO "\\", "c:\\" SO));
    EXPECT_FALSE(SamePath("C:\\" A_KANA, "C:\\" DI_KANA));

    ProtectedFolders list = {};
    AddProtectedFolder(&list, "C:\\" HYO);
    EXPECT_TRUE(IsProtectedFolder(&list, "C:\\" HYO "\\"));
    // HYO one folder deeper, below SO, is a different path from the stored "C:\\" HYO.
    EXPECT_FALSE(IsProtectedFolder(&list, "C:\\" SO "\\" HYO));
    // The backslash byte inside SO does not end the share name, so this is a folder below a share
    // and not a share root.
    EXPECT_FALSE(IsProtectedFolder(&list, "\\\\server\\" SO "\\App"));
    EXPECT_TRUE(IsProtectedFolder(&list, "C:\\" SO "\\\\x"));  // an empty component

    char path[260] = "C:\\" SO "\\" HYO;
    // The cut removes HYO and the real backslash before it, and stops there rather than at the
    // byte inside SO.
    EXPECT_TRUE(CutLastComponent(path));
    EXPECT_STREQ(path, "C:\\" SO);
    // Trimming leaves SO whole because its second byte only looks like a backslash.
    TrimTrailingBackslash(path);
    EXPECT_STREQ(path, "C:\\" SO);

    TriedFolders set;
    ASSERT_TRUE(InitTriedFolders(&set, 4));
    EXPECT_TRUE(FirstTry(&set, "C:\\" A_KANA));
    // A_KANA and DI_KANA differ only in the case of their second byte, so they count as two
    // folders.
    EXPECT_TRUE(FirstTry(&set, "C:\\" DI_KANA));
    // Case folding applies to "c:" and the trailing backslash is ignored, but the second byte of
    // A_KANA is not folded, so this is the first entry again.
    EXPECT_FALSE(FirstTry(&set, "c:\\" A_KANA "\\"));
    FreeTriedFolders(&set);

    struct Case {
        const char* path;
        RegistryPathKind kind;
        const char *key, *value;
    } cases[] = {
        {"Software\\" SO, kRegistryKey, "Software\\" SO, ""},
        {"Software\\" SO "\\Name", kRegistryKey, "Software\\" SO "\\Name", ""},
        {"Software\\" SO "\\\\" HYO, kRegistryValue, "Software\\" SO, HYO},
        {"\\" HYO "\\", kRegistryKey, HYO, ""},
    };
    // SO followed by "\\Name" stays one key because only a real double backslash splits off a
    // value, and "\\" HYO "\\" loses both its leading and trailing backslash, leaving HYO as the
    // key.
    for (const Case& c : cases) {
        char key[260], value[260];
        EXPECT_EQ(SplitRegistryPath(c.path, key, value), c.kind) << c.path;
        EXPECT_STREQ(key, c.key) << c.path;
        EXPECT_STREQ(value, c.value) << c.path;
    }
    char top[260] = "Software\\" SO;
    EXPECT_FALSE(ParentKeyBelowTopLevel(top));  // its parent is Software itself
    EXPECT_STREQ(top, "Software\\" SO);
    char product[260] = "Software\\" SO "\\" HYO;
    // With three components the parent "Software\\" SO has two, so it is tried.
    EXPECT_TRUE(ParentKeyBelowTopLevel(product));
    EXPECT_STREQ(product, "Software\\" SO);
}

TEST(UninstallPaths, Progress) {
    // Counts of 3, 2 and 1 are expected to give a total of 9, and a total that would pass
    // 0xFFFFFFFF stays at 0xFFFFFFFF instead of wrapping.
    EXPECT_EQ(ProgressTotal(3, 2, 1), 9u);
    EXPECT_EQ(ProgressTotal(0, 0, 0), 0u);
    EXPECT_EQ(ProgressTotal(0xFFFFFFFFu, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(ProgressPercent(0, 9), 0);
    // The percentage is truncated, so 3 of 9, which is 33.3, shows as 33; progress beyond the
    // total is capped at 100, and a zero total counts as complete.
    EXPECT_EQ(ProgressPercent(3, 9), 33);
    EXPECT_EQ(ProgressPercent(9, 9), 100);
    EXPECT_EQ(ProgressPercent(12, 9), 100);
    EXPECT_EQ(ProgressPercent(0, 0), 100);
    // 0xFFFFFFFE times 100 does not fit in 32 bits, so the expected 99 needs a calculation that
    // does not wrap.
    EXPECT_EQ(ProgressPercent(0xFFFFFFFEu, 0xFFFFFFFFu), 99);
}

// Resolves only two names, in place; any other name empties the buffer.
void FakeResolver(char* buffer) {
    if (EqualsNoCase(buffer, "#InstallDir#")) CopyBounded(buffer, 261, "D:\\App");
    else if (EqualsNoCase(buffer, "#System#")) CopyBounded(buffer, 261, "C:\\Win\\System32");
    else buffer[0] = 0;
}

TEST(UninstallPaths, CommandBeforeRemoval) {
    // gUi is global, so the real resolver is saved here and restored at the end of the test.
    VariableResolver saved = gUi.resolveVariable;
    gUi.resolveVariable = FakeResolver;
    struct Case {
        const char *command, *program, *arguments;
    } cases[] = {
        {"cleanup.exe", "D:\\Dir\\cleanup.exe", ""},
        {"\"cleanup.exe\" /all", "D:\\Dir\\cleanup.exe", "/all"},
        {"\"#InstallDir#\\bin\\c.exe\"   /q /r", "D:\\App\\bin\\c.exe", "/q /r"},
        {"#System#\\tool.exe", "C:\\Win\\System32\\tool.exe", ""},
        {"\" #InstallDir#\\x.exe\"", " D:\\App\\x.exe", ""},
        {"\"unclosed.exe", "D:\\Dir\\unclosed.exe", ""},
    };
    // A bare name is joined to "D:\\Dir"; quotes are removed, spaces before the arguments are
    // dropped, a variable inside the path is replaced, a space inside the quotes is kept, and an
    // unclosed quote runs to the end.
    for (const Case& c : cases) {
        char program[260], arguments[520];
        ASSERT_TRUE(PrepareRemovalCommand(c.command, "D:\\Dir", program, sizeof program, arguments,
                                          sizeof arguments))
            << c.command;
        EXPECT_STREQ(program, c.program) << c.command;
        EXPECT_STREQ(arguments, c.arguments) << c.command;
    }
    char program[260], arguments[520];
    // FakeResolver empties "#Nothing#", so no program can be prepared and the call fails.
    EXPECT_FALSE(PrepareRemovalCommand("#Nothing#", "D:\\Dir", program, sizeof program, arguments,
                                       sizeof arguments));
    // 300 characters cannot fit in the 260-byte program buffer, so the call fails rather than
    // cutting.
    std::string tooLong = std::string(300, 'a');
    EXPECT_FALSE(PrepareRemovalCommand(tooLong.c_str(), "D:\\Dir", program, sizeof program, arguments,
                                       sizeof arguments));
    gUi.resolveVariable = saved;
}

// Names match in any case; one that only begins like a listed name, such as "#Program Files
// (x64)#", is rejected, and so is "##".
TEST(UninstallPaths, UninstallerVariables) {
    EXPECT_TRUE(IsUninstallerVariable("#InstallDir#"));
    EXPECT_TRUE(IsUninstallerVariable("#program files#"));
    EXPECT_TRUE(IsUninstallerVariable("#Windows#"));
    EXPECT_FALSE(IsUninstallerVariable("#SourceDir#"));
    EXPECT_FALSE(IsUninstallerVariable("#Date#"));
    EXPECT_FALSE(IsUninstallerVariable("#UserName#"));
    EXPECT_FALSE(IsUninstallerVariable("#Program Files (x64)#"));
    EXPECT_FALSE(IsUninstallerVariable("##"));
}

TEST(UninstallPaths, BatchFileTriesABoundedNumberOfTimesWithAPause) {
    char text[1024];
    // The fields are the program to delete, its folder, the batch file itself, the pause command,
    // a line run after the folder is removed, and the number of tries.
    size_t n = BatchFileText(text, sizeof text,
                             {"D:\\App\\uninst.exe", "D:\\App", "C:\\Temp\\delme1.bat",
                              "\"C:\\W\\ping.exe\" -n 2 127.0.0.1 >nul", "forget it", 2});
    // Each try deletes the program and jumps to Done once it is gone, with the pause only between
    // tries. If every try fails the script jumps to Kept and leaves the folder and the batch file;
    // at Done it removes the folder, runs the added line and deletes its own batch file.
    EXPECT_EQ(std::string(text),
              "@echo off\r\n"
              "del \"D:\\App\\uninst.exe\"\r\n"
              "if not exist \"D:\\App\\uninst.exe\" goto Done\r\n"
              "\"C:\\W\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
              "del \"D:\\App\\uninst.exe\"\r\n"
              "if not exist \"D:\\App\\uninst.exe\" goto Done\r\n"
              "goto Kept\r\n"
              ":Done\r\n"
              "rmdir \"D:\\App\"\r\n"
              "forget it\r\n"
              "del \"C:\\Temp\\delme1.bat\"\r\n"
              ":Kept\r\n");
    // The return value is the length of the text written.
    EXPECT_EQ(n, strlen(text));
    // Without a pause command the tries follow each other; the count holds.
    BatchFileText(text, sizeof text, {"a", "b", "c", "", "", 3});
    std::string t(text);
    size_t tries = 0;
    // Counts each delete line by searching again from one past the previous match.
    for (size_t at = t.find("del \"a\""); at != std::string::npos; at = t.find("del \"a\"", at + 1)) ++tries;
    EXPECT_EQ(tries, 3u);
    char small[16];
    // A 16-byte buffer takes 15 characters and a terminator, while the return value still reports
    // the full length, larger than 15, so a caller can tell the script was cut.
    EXPECT_GT(BatchFileText(small, sizeof small, {"a", "b", "c", "", "", 1}), sizeof small - 1);
    EXPECT_EQ(strlen(small), sizeof small - 1);
}

}  // namespace
