/*
 * Builds Snapshot maps by walking a folder tree with FindFirstFileA/FindNextFileA and a registry
 * subtree with RegEnumValueA/RegEnumKeyExA. Both walks recurse depth first and write into one map
 * passed down by pointer. File entries hold "dir" or the decimal size. Registry entries hold an
 * empty string for a key and "type:hexbytes" for a value. Differences compares two such maps by
 * key, so both snapshots must be taken from the same root. Ignored applies one case-insensitive
 * prefix test both to registry skipping and to filtering differences.
 */
#include "support/snapshot.h"

#include <stdio.h>

namespace testsupport {

static void WalkFiles(const std::string& root, const std::string& relative, Snapshot* out) {
    // For root "C:\t" and relative "a\b" the pattern is "C:\t\a\b\*". At the top level relative is
    // empty and the pattern is "C:\t\*".
    std::string pattern = root + (relative.empty() ? "" : "\\" + relative) + "\\*";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    // A folder that cannot be listed adds nothing below the "dir" entry its parent already wrote.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        // Paths stay relative to root and are joined with backslashes, e.g. "a\b.txt", so
        // snapshots taken at different times line up entry for entry.
        std::string path = relative.empty() ? name : relative + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*out)[path] = "dir";
            // The recursion runs while h is still open, so the number of open search handles grows
            // with the depth of the tree.
            WalkFiles(root, path, out);
        } else {
            (*out)[path] = std::to_string(((unsigned long long)fd.nFileSizeHigh << 32) | fd.nFileSizeLow);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

Snapshot SnapshotFiles(const std::string& folder) {
    Snapshot s;
    // An empty name would walk the root of the current drive.
    if (!folder.empty()) WalkFiles(folder, "", &s);
    return s;
}

// Case-insensitive prefix test over the prefix's length. An empty prefix matches every path, and
// an empty list matches none.
static bool Ignored(const std::string& path, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes)
        if (_strnicmp(path.c_str(), p.c_str(), p.size()) == 0) return true;
    return false;
}

static void WalkKey(HKEY root, const std::string& key, const std::vector<std::string>& skipped,
                    Snapshot* out) {
    // Appending the backslash lets a prefix "A\B\" skip key "A\B" and its subtree but not a
    // sibling such as "A\BC".
    if (Ignored(key + "\\", skipped)) return;
    HKEY h;
    // A key that cannot be opened for reading is left out of the snapshot together with its
    // subtree.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
    (*out)[key + "\\"] = "";
    // Buffers of the sizes the key reports: a large buffer on every call
    // costs the system a conversion of its whole length.
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values,
                     &maxName, &maxData, nullptr, nullptr);
    std::vector<char> name(2 * maxName + 2), data(2 * maxData + 2);
    for (DWORD i = 0; i < values; ++i) {
        // All three sizes are reset on each pass, because RegEnumValueA overwrites them with the
        // lengths it returned.
        DWORD nameLen = (DWORD)name.size(), type = 0, size = (DWORD)data.size();
        if (RegEnumValueA(h, i, name.data(), &nameLen, nullptr, &type, (BYTE*)data.data(), &size) !=
            ERROR_SUCCESS)
            continue;
        // A REG_DWORD of 1 (type 4) is stored as "4:01000000": the type, a colon, then each raw
        // byte as two hex digits.
        std::string text = std::to_string(type) + ":";
        for (DWORD b = 0; b < size; ++b) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", (unsigned char)data[b]);
            text += hex;
        }
        (*out)[key + "\\:" + std::string(name.data(), nameLen)] = text;
    }
    // Subkey names are gathered first and walked only after RegCloseKey, so no handle stays open
    // during the recursion.
    std::vector<std::string> children;
    std::vector<char> child(maxSubkey + 2);
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD len = (DWORD)child.size();
        if (RegEnumKeyExA(h, i, child.data(), &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            children.push_back(std::string(child.data(), len));
    }
    RegCloseKey(h);
    for (const std::string& child : children) WalkKey(root, key + "\\" + child, skipped, out);
}

Snapshot SnapshotRegistry(HKEY root, const std::string& key,
                          const std::vector<std::string>& skippedPrefixes) {
    Snapshot s;
    WalkKey(root, key, skippedPrefixes, &s);
    return s;
}

std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after,
                                     const std::vector<std::string>& ignoredPrefixes) {
    std::vector<std::string> lines;
    // A path in before that is missing from after is listed as "-", and one with another value as
    // "~". The second loop adds "+" for paths only in after. The output therefore lists removed
    // and changed entries in map order, followed by added ones.
    for (const auto& [path, value] : before) {
        if (Ignored(path, ignoredPrefixes)) continue;
        auto it = after.find(path);
        if (it == after.end()) lines.push_back("- " + path);
        else if (it->second != value) lines.push_back("~ " + path);
    }
    for (const auto& [path, value] : after)
        if (!before.count(path) && !Ignored(path, ignoredPrefixes)) lines.push_back("+ " + path);
    return lines;
}

}  // namespace testsupport
