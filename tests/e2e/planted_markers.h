// The markers that planted libraries and programs leave in their folder
// ("planted-<file name>.txt") when something loads or starts them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

inline std::vector<std::string> Markers(const std::string& folder) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\planted-*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return found;
    do found.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

inline std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += x + " ";
    return s;
}

}  // namespace e2e
