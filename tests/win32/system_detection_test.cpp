// System detection under each Windows version that Wine can pretend to be,
// set for the helper program alone through Wine's per-program defaults.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "run/run_control.h"

namespace {

std::string HelperPath(const char* name) {
    // SETUP_EXE_PATH is a host path; prefixing "Z:" and turning slashes gives its Windows form, so
    // "/b/src/startup/setup.exe" becomes "Z:\b\src\startup\setup.exe".
    std::string p = "Z:" + std::string(SETUP_EXE_PATH);
    for (char& c : p)
        if (c == '/') c = '\\';
    // setup.exe lives in <build>\src\startup; helpers in <build>\tests.
    size_t at = p.rfind("\\src\\startup\\");
    // Cutting at the last "\src\startup\" and appending "\tests\" turns that example into
    // "Z:\b\tests\sysinfo.exe".
    return p.substr(0, at) + "\\tests\\" + name;
}

// Returns the exit code, 0xBAD when the program cannot start, or 0xDEAD when it has not ended
// within 60 s, in which case it is terminated.
DWORD RunAndWait(const std::string& commandLine) {
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // CreateProcessA may write into its command-line buffer, so it gets a modifiable copy.
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xBAD;
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 0xDEAD);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// sysinfo.exe reports its detected mask as its exit code; the Wine per-program key makes only that
// program see each version, and win7 is expected to give the same mask as vista.
TEST(SystemDetectionWin32, EachPretendedVersionGivesItsMask) {
    const char* key = "Software\\Wine\\AppDefaults\\sysinfo.exe";
    const struct { const char* version; DWORD expected; } cases[] = {
        {"win95", kSystem95},
        {"win98", kSystem98},
        {"winme", kSystemMe},
        {"nt40", kSystemNT4 | 1 | 2},
        {"win2k", kSystem2000 | 1},
        {"winxp", kSystemXP | 1},
        {"vista", kSystemVista | 1 | 4},
        {"win7", kSystemVista | 1 | 4},
    };
    for (const auto& c : cases) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, key, &k), ERROR_SUCCESS);
        // The size includes the terminating zero, as REG_SZ data requires.
        RegSetValueExA(k, "Version", 0, REG_SZ, (const BYTE*)c.version, (DWORD)strlen(c.version) + 1);
        RegCloseKey(k);
        EXPECT_EQ(RunAndWait("\"" + HelperPath("sysinfo.exe") + "\""), c.expected) << c.version;
    }
    // The key is removed once, after the last case, so the next case simply overwrites "Version".
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

}  // namespace
