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

// A string of a program's version resource (table 040904B0); "" when the
// program has none.
inline std::wstring VersionText(const std::string& program, const wchar_t* key) {
    std::wstring path(program.begin(), program.end());
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::wstring data(size / 2 + 1, L'\0');
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, &data[0]) ||
        !VerQueryValueW(&data[0], query.c_str(), (void**)&value, &length) || !value)
        return L"";
    return value;
}

}  // namespace e2e
