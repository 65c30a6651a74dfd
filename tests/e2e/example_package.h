// What the end-to-end tests of the notes example share: where scripts/e2e-packages
// put a package, the example's uninstall key and the system's folders.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "support/test_support.h"

namespace e2e {

const char kNotesUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes";

// BUILD/e2e/NAME/setup.exe as a Windows path.
inline std::string Package(const std::string& name) {
    return testsupport::HostToWindowsPath(std::string(E2E_DIR) + "/" + name + "/setup.exe");
}

inline std::string Folder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
    return path;
}

}  // namespace e2e
