// What an install registers, through whole builds: the Add/Remove entry's
// values from the product's identity, the file associations' classes
// entries and uninstaller record, and the scope [setup] privileges asks for.
#include <gtest/gtest.h>

#include "build.h"
#include "package/format.h"
#include "package/package.h"
#include "reader.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

// A language's registry list as "ROOT key [name] = data" lines (root by index).
std::vector<std::string> RegistryLines(const LanguageView& l) {
    const char* const roots[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM-or-HKCU"};
    std::vector<std::string> lines;
    for (const builder::RegistryEntry& e : l.registry)
        lines.push_back(std::string(e.root < 5 ? roots[e.root] : "?") + " " + e.key + " [" +
                        e.valueName + "] = " + e.data + ((e.flags & 0x02) ? " (dword)" : ""));
    return lines;
}

}  // namespace

// What an install registers: the Add/Remove values the identity gives, the
// associations' classes entries, all under the root of the scope, and the
// scope record; shortcuts for all users unless the package is per-user.
TEST(MksetupRegistration, IdentityAssociationsAndScopeReachThePackage) {
    const std::string kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P";
    const char kProduct[] =
        "[product]\nname = \"P\"\nversion = \"2.1\"\npublisher = \"Acme\"\n"
        "url = \"https://acme.example/\"\n";
    const char kFiles[] =
        "[[files]]\nsource = \"readme.txt\"\n"
        "[[files]]\nsource = \"big.bin\"\nname = \"bin/p.exe\"\n"
        "shortcut = { folder = \"P\", name = \"P\" }\n";
    struct Case {
        const char* name;
        std::string extra;
        uint32_t privileges;
        const char* root;           // of the registration values
        uint16_t registrationFlags;
        bool allUsersShortcut;
        const char* icon;
    } cases[] = {
        {"admin by default", "", scope::kAdmin, "HKLM-or-HKCU",
         lang::kUninstallRegistration | lang::kAllUsersRegistration, true, "#InstallDir#\\bin\\p.exe"},
        {"per user", "[setup]\nprivileges = \"user\"\n", scope::kUser, "HKCU",
         lang::kUninstallRegistration, false, "#InstallDir#\\bin\\p.exe"},
        {"highest, finish page's program", "[setup]\nprivileges = \"highest\"\n[finish]\nlaunch = \"readme.txt\"\n",
         scope::kHighest, "HKLM-or-HKCU", lang::kUninstallRegistration | lang::kAllUsersRegistration, true,
         "#InstallDir#\\readme.txt"},
        {"admin registering per user", "[uninstall]\nregister = \"per-user\"\n", scope::kAdmin, "HKCU",
         lang::kUninstallRegistration, true, "#InstallDir#\\bin\\p.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("readme.txt", "hello");
        dir.Write("big.bin", std::string(3000, 'x'));
        dir.Write("project.toml", std::string(kProduct) + kFiles + c.extra +
                                      "[[associations]]\nextension = \".pnote\"\ntype = \"P.Note\"\n"
                                      "description = \"P note\"\ncommand = '\"#InstallDir#\\bin\\p.exe\" \"%1\"'\n");
        BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
        PackageView v;
        std::string why;
        ASSERT_TRUE(OpenPackage(dir / "setup.exe", &v, &why)) << why;
        ClosePackage();
        EXPECT_EQ(v.privileges, c.privileges);
        EXPECT_TRUE(v.associations);
        ASSERT_EQ(v.languages.size(), 1u);
        const LanguageView& l = v.languages[0];
        EXPECT_EQ(l.defaultFolder, "#Programs#\\P");
        EXPECT_EQ(l.flags & (lang::kUninstallRegistration | lang::kAllUsersRegistration),
                  c.registrationFlags);
        std::string r = std::string(c.root) + " " + kKey + " [";
        std::vector<std::string> want = {
            "HKLM-or-HKCU Software\\Classes\\.pnote [] = P.Note",
            "HKLM-or-HKCU Software\\Classes\\P.Note [] = P note",
            "HKLM-or-HKCU Software\\Classes\\P.Note\\shell\\open\\command [] = \"#InstallDir#\\bin\\p.exe\" \"%1\"",
            r + "DisplayVersion] = 2.1", r + "Publisher] = Acme",
            r + "URLInfoAbout] = https://acme.example/", r + "DisplayIcon] = " + c.icon,
            r + "InstallLocation] = #InstallDir#",
            r + "EstimatedSize] = 3 (dword)",   // 3005 bytes, rounded up
            r + "NoModify] = 1 (dword)", r + "NoRepair] = 1 (dword)"};
        EXPECT_EQ(RegistryLines(l), want);
        ASSERT_EQ(l.uninstall.associations.size(), 1u);
        EXPECT_EQ(l.uninstall.associations[0].first, "P.Note");
        EXPECT_EQ(l.uninstall.associations[0].second, ".pnote");
        ASSERT_EQ(l.files.size(), 3u);
        EXPECT_EQ((l.files[2].flags & entry::kAllUsersStartMenu) != 0, c.allUsersShortcut);
    }
}

// Without an uninstaller there is no entry to fill; a package of neither
// privileges nor associations has no scope record.
TEST(MksetupRegistration, NoUninstallerNoEntryValues) {
    TempDir dir;
    PackageView v = BuildAndOpen(dir, "[uninstall]\nenabled = false\n");
    ClosePackage();
    EXPECT_EQ(v.privileges, scope::kAdmin);
    EXPECT_FALSE(v.associations);
    for (const LanguageView& l : v.languages) EXPECT_TRUE(l.registry.empty());
}
