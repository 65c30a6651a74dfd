// A 64-bit product (arch = "x64"). In a 64-bit Wine prefix (ctest's Win64
// test, which runs these tests there) it installs into the 64-bit program
// and system folders and writes its registry values, folder value and
// uninstall registration in the 64-bit registry view only; its uninstaller
// removes them from there and leaves both views as they were. In the 32-bit
// prefix of the other tests it is refused before anything is installed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "example_package.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const char kProductKey[] = "Software\\Acme\\Wide";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Wide";

bool On64BitWindows() {
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

// A string value of HKLM in one registry view; "" when it is not there.
std::string ViewValue(REGSAM view, const char* key, const char* name) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return "";
    char value[MAX_PATH] = "";
    DWORD size = sizeof value - 1;
    LONG r = RegQueryValueExA(h, name, nullptr, nullptr, (BYTE*)value, &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? value : "";
}

bool ViewKeyExists(REGSAM view, const char* key) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

void ForgetInView(REGSAM view) {
    for (const char* key : {kUninstallKey, kProductKey, "Software\\Acme"}) {
        HKEY parent;
        std::string path = key;
        size_t cut = path.rfind('\\');
        std::string above = path.substr(0, cut);
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, above.c_str(), 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS)
            continue;
        RegDeleteKeyExA(parent, path.substr(cut + 1).c_str(), view, 0);
        RegCloseKey(parent);
    }
}

std::string Windows() {
    char path[MAX_PATH] = "";
    GetWindowsDirectoryA(path, sizeof path);
    return path;
}

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

TEST(Win64, InstallsAndRemovesInTheSixtyFourBitPlaces) {
    if (!On64BitWindows()) GTEST_SKIP() << "runs in the 64-bit prefix (ctest's Win64 test)";
    std::string setup = e2e::Package("wide");
    ASSERT_TRUE(FileExists(setup)) << "run scripts/e2e-packages first";
    ForgetInView(KEY_WOW64_64KEY);
    ForgetInView(KEY_WOW64_32KEY);
    const std::string programFiles64 =
        ViewValue(KEY_WOW64_64KEY, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    const std::string programFiles32 =
        ViewValue(KEY_WOW64_32KEY, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    ASSERT_FALSE(programFiles64.empty());
    ASSERT_NE(programFiles64, programFiles32);
    const std::string folder = programFiles64 + "\\Acme Wide";
    const std::string system64 = Windows() + "\\Sysnative\\acme-wide.txt";
    const std::string system32 = Windows() + "\\System32\\acme-wide.txt";  // redirected: the 32-bit folder
    RemoveTree(folder);
    RemoveTree(programFiles32 + "\\Acme Wide");
    DeleteFileA(system64.c_str());
    DeleteFileA(system32.c_str());

    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string log = dir.Path("install.log");
    ProcessResult r = RunProcess(setup, {"/Q", "/N", "/LOG=" + log}, 120000);
    ASSERT_TRUE(r.started && !r.timed_out);
    ASSERT_EQ(r.exit_code, 0u) << Contents(log);
    EXPECT_TRUE(FileExists(folder + "\\hello.txt")) << Contents(log);
    EXPECT_FALSE(DirectoryExists(programFiles32 + "\\Acme Wide"));
    EXPECT_TRUE(FileExists(system64)) << Contents(log);
    EXPECT_FALSE(FileExists(system32));
    EXPECT_EQ(ViewValue(KEY_WOW64_64KEY, kProductKey, "Version"), "1.0");
    EXPECT_EQ(ViewValue(KEY_WOW64_64KEY, kProductKey, "InstallDir"), folder);
    EXPECT_FALSE(ViewKeyExists(KEY_WOW64_32KEY, kProductKey));
    const std::string uninstall = ViewValue(KEY_WOW64_64KEY, kUninstallKey, "UninstallString");
    EXPECT_EQ(uninstall, "\"" + folder + "\\uninst.exe\"");
    EXPECT_FALSE(ViewKeyExists(KEY_WOW64_32KEY, kUninstallKey));

    // The registered uninstaller, quietly: both views as before the install.
    ProcessResult u = RunProcess(folder + "\\uninst.exe", {"/S"}, 120000);
    ASSERT_TRUE(u.started && !u.timed_out);
    EXPECT_EQ(u.exit_code, 0u);
    ASSERT_TRUE(WaitForProcessesStartedBy(u.pid));
    EXPECT_FALSE(FileExists(folder + "\\hello.txt"));
    EXPECT_FALSE(FileExists(system64));
    for (REGSAM view : {(REGSAM)KEY_WOW64_64KEY, (REGSAM)KEY_WOW64_32KEY}) {
        EXPECT_FALSE(ViewKeyExists(view, kUninstallKey)) << view;
        EXPECT_FALSE(ViewKeyExists(view, kProductKey)) << view;
        EXPECT_FALSE(ViewKeyExists(view, "Software\\Acme")) << view;
    }
    RemoveTree(folder);
}

// On a 32-bit system the package is refused: exit code 216, nothing installed.
TEST(Win64, ASixtyFourBitProductIsRefusedOnAThirtyTwoBitSystem) {
    if (On64BitWindows()) GTEST_SKIP() << "runs in the 32-bit prefix";
    std::string setup = e2e::Package("wide");
    ASSERT_TRUE(FileExists(setup)) << "run scripts/e2e-packages first";
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string log = dir.Path("install.log"), target = dir.Path("Wide");
    ProcessResult r = RunProcess(setup, {"/Q", "/LOG=" + log, "/D=" + target}, 120000);
    ASSERT_TRUE(r.started && !r.timed_out);
    EXPECT_EQ(r.exit_code, 216u) << Contents(log);
    EXPECT_FALSE(DirectoryExists(target));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_NE(Contents(log).find("This program needs a 64-bit Windows."), std::string::npos)
        << Contents(log);
}

}  // namespace
