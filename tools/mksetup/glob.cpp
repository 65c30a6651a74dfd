/*
 * Expands a path pattern into the regular files it matches. ExpandGlob splits the pattern on '/'
 * and joins the leading components that have no wildcards into a fixed starting folder. It hands
 * the remaining components to Walk, which recurses through sorted folder listings and matches one
 * component per level with fnmatch. Walk treats '**' as any depth of non-hidden folders. Each
 * match carries its full path and its path below the fixed folder, and ExpandGlob sorts the
 * matches by the latter and drops repeats.
 */
#include "glob.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

namespace mksetup {

bool HasWildcards(const std::string& pattern) {
    // A backslash is not looked at, so a pattern with an escaped '*' still counts as having
    // wildcards.
    return pattern.find_first_of("*?[") != std::string::npos;
}

static std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty components are dropped, so "/a//b/" gives ["a", "b"] and the leading '/' is lost,
    // which is why ExpandGlob checks for it first. For "a/b" the loop takes "a" with end 1, then
    // "b" with end set to 3, and stops at start 4.
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

static bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
static bool IsFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    // An empty dir means the current folder, and a folder that cannot be opened yields no names.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // Sorting makes the walk order, and so the result, the same on every run whatever order
    // readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

static std::string Join(const std::string& a, const std::string& b) {
    // An empty prefix adds nothing, and a prefix already ending in '/' (the root "/") gets no
    // second slash.
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// Matches parts[i..] below dir; rel is the path below the fixed prefix.
static void Walk(const std::string& dir, const std::string& rel,
                 const std::vector<std::string>& parts, size_t i, std::vector<GlobMatch>* out) {
    if (i == parts.size()) return;
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == "**") {
        // Zero folders, then one more folder and '**' again.
        Walk(dir, rel, parts, i + 1, out);
        for (const std::string& n : ListDir(dir)) {
            std::string p = Join(dir, n);
            // Hidden folders are never entered through '**', so files below them are only reached
            // by a pattern that names the dotted folder.
            if (n[0] != '.' && IsDir(p)) Walk(p, Join(rel, n), parts, i, out);
        }
        return;
    }
    for (const std::string& n : ListDir(dir)) {
        // Hidden names only match a pattern that starts with a dot.
        if (fnmatch(part.c_str(), n.c_str(), FNM_PERIOD) != 0) continue;
        std::string p = Join(dir, n);
        // The last component must name a regular file and matching folders are skipped there,
        // while every earlier component must name a folder.
        if (last) {
            if (IsFile(p)) out->push_back({p, Join(rel, n)});
        } else if (IsDir(p)) {
            Walk(p, Join(rel, n), parts, i + 1, out);
        }
    }
}

std::vector<GlobMatch> ExpandGlob(const std::string& base, const std::string& pattern) {
    std::vector<GlobMatch> out;
    bool absolute = !pattern.empty() && pattern[0] == '/';
    std::vector<std::string> parts = Split(pattern);
    if (parts.empty()) return out;
    // The leading components without wildcards form the fixed folder.
    std::string dir = absolute ? "/" : base;
    size_t i = 0;
    while (i + 1 < parts.size() && !HasWildcards(parts[i])) dir = Join(dir, parts[i++]);
    if (!HasWildcards(parts[i])) {
        std::string p = Join(dir, parts[i]);
        // With no wildcard at all the pattern names one file, and its relative path is just that
        // last component.
        if (IsFile(p)) out.push_back({p, parts[i]});
        return out;
    }
    Walk(dir, "", parts, i, &out);
    std::sort(out.begin(), out.end(),
              [](const GlobMatch& a, const GlobMatch& b) { return a.relative < b.relative; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const GlobMatch& a, const GlobMatch& b) {
                              return a.relative == b.relative;
                          }),
              out.end());
    return out;
}

}  // namespace mksetup
