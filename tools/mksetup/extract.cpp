// Extracting a package: each language's files under <folder>/<language>/,
// as the entries name them below their destination folder. Entry names come
// from strangers: a name that could reach outside the language folder, or
// that Windows would take for something other than a plain file, is
// refused, and nothing is written through a symbolic link found in the
// output folder.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "commands.h"
#include "decode.h"
#include "json.h"
#include "reader.h"
#include "texts.h"

namespace mksetup {

namespace {

// The folder of each language slot: the code of the language mksetup knows
// by the name the package shows on its language page ("English" gives "en"),
// or the slot number when the name is another or two slots share a code.
// The package keeps no code of its own, only that name.
std::vector<std::string> LanguageFolders(const PackageView& v) {
    std::vector<std::string> folders;
    for (const LanguageView& l : v.languages) {
        std::string code = std::to_string(l.slot);
        for (const std::string& id : TextSetIds())
            if (FindTextSet(id)->name == PackageTextToUtf8(l.languageName)) code = id;
        folders.push_back(code);
    }
    for (size_t i = 0; i < folders.size(); ++i)
        for (size_t k = i + 1; k < folders.size(); ++k)
            if (folders[i] == folders[k]) {
                folders[i] = std::to_string(v.languages[i].slot);
                folders[k] = std::to_string(v.languages[k].slot);
            }
    return folders;
}

// Creates every folder of path up to its last '/'.
bool MakeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// True when part names a device on Windows whatever its extension: CON,
// PRN, AUX, NUL, COM1-9, LPT1-9 (the superscript digits count too), CONIN$
// and CONOUT$, in any case and with trailing spaces before the extension.
bool IsDeviceName(const std::string& part) {
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = (char)toupper((unsigned char)c);
    static const char* const plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* p : plain)
        if (stem == p) return true;
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0))
        return false;
    std::string digit = stem.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Splits an entry name (UTF-8) into the folders and file below the
// language folder. Empty and "." parts are dropped. Returns why the name is
// refused, or "" with *parts set.
std::string SplitName(const std::string& name, std::vector<std::string>* parts) {
    parts->clear();
    for (char c : name)
        if ((unsigned char)c < 0x20) return "holds a control character";
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return "is an absolute path";
    if (name.size() >= 2 && isalpha((unsigned char)name[0]) && name[1] == ':')
        return "carries a drive letter";
    if (name.find(':') != std::string::npos) return "names a data stream (':')";
    std::string part;
    std::string why;
    auto flush = [&] {
        if (part.empty() || part == ".") {
        } else if (part.find_first_not_of(". ") == std::string::npos) {
            if (why.empty()) why = "has a '" + part + "' part that leaves its folder";
        } else if (IsDeviceName(part)) {
            if (why.empty()) why = "has a reserved device name ('" + part + "')";
        } else {
            parts->push_back(part);
        }
        part.clear();
    };
    for (char c : name) {
        if (c == '\\' || c == '/') flush();
        else part += c;
    }
    flush();
    return why;
}

// Opens (creating when missing) the folder name inside the folder at, never
// through a symbolic link. -1 with *why set when that fails, and *linked
// set when a symbolic link stood in the way.
int OpenFolderIn(int at, const std::string& name, std::string* why, bool* linked) {
    int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = "cannot create the folder '" + name + "': " + strerror(errno);
            return -1;
        }
        fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        struct stat st;
        *linked = fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (*linked)
            *why = "refused: the output folder holds a symbolic link '" + name +
                   "' on its way; nothing is written through it";
        else
            *why = "cannot open the folder '" + name + "': " + strerror(errno);
    }
    return fd;
}

// Walks to the folder that holds the last of parts (or, with folderOnly,
// the folder parts name), from the output folder root. The returned
// descriptor is the caller's to close.
int OpenParent(const std::string& root, const std::vector<std::string>& parts, bool folderOnly,
               std::string* why, bool* linked) {
    *linked = false;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot open the output folder " + root + ": " + strerror(errno);
        return -1;
    }
    size_t n = folderOnly ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < n && fd >= 0; ++i) {
        int next = OpenFolderIn(fd, parts[i], why, linked);
        close(fd);
        fd = next;
    }
    return fd;
}

// Creates (or truncates) the file name in the folder at. A symbolic link
// of that name is removed and replaced by the file, so that whatever it
// pointed at stays as it was.
int CreateFileIn(int at, const std::string& name, std::string* why) {
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(at, name.c_str(), flags, 0644);
    if (fd < 0 && errno == ELOOP && unlinkat(at, name.c_str(), 0) == 0)
        fd = openat(at, name.c_str(), flags | O_EXCL, 0644);
    if (fd < 0) *why = "cannot create '" + name + "': " + strerror(errno);
    return fd;
}

}  // namespace

int ExtractPackage(const std::string& setup, const std::string& folder, std::ostream& out,
                   std::ostream& err) {
    PackageView v;
    std::string why;
    if (!OpenPackage(setup, &v, &why)) {
        err << setup << ": " << why << "\n";
        return 1;
    }
    const std::vector<std::string> languageFolders = LanguageFolders(v);
    auto where = [&](const EntryView& e) {
        return setup + ": language " + std::to_string(e.slot) + " '" +
               PackageTextToUtf8(e.name()) + "': ";
    };
    // The entry's path below the output folder: its language's folder, then the
    // parts of its name. "" with *refusal set when the name is refused.
    auto partsOf = [&](const EntryView& e, std::vector<std::string>* parts, std::string* refusal) {
        std::vector<std::string> name;
        std::string bad = SplitName(PackageTextToUtf8(e.name()), &name);
        if (!bad.empty()) {
            *refusal = "refused: the name " + bad;
            return false;
        }
        if (name.empty()) name.push_back("entry-" + std::to_string(e.index));
        *parts = {languageFolders[(size_t)e.slot]};
        parts->insert(parts->end(), name.begin(), name.end());
        return true;
    };
    bool failed = false;
    size_t refused = 0, failedFolders = 0;
    if (!MakeParents(folder + "/")) {
        err << folder << ": cannot create the output folder\n";
        ClosePackage();
        return 1;
    }
    // Folder entries become folders.
    for (const LanguageView& l : v.languages)
        for (const EntryView& e : l.files)
            if (e.flags & entry::kFolderEntry) {
                std::vector<std::string> parts;
                std::string problem;
                if (!partsOf(e, &parts, &problem)) {
                    err << where(e) << problem << "\n";
                    ++refused;
                    continue;
                }
                bool linked = false;
                int fd = OpenParent(folder, parts, true, &problem, &linked);
                if (fd < 0) {
                    err << where(e) << problem << "\n";
                    (linked ? refused : failedFolders) += 1;
                } else {
                    close(fd);
                }
            }
    std::set<const EntryView*> refusedEntries;
    std::vector<ItemCheck> checks = DecodeItems(v, [&](const EntryView& e) {
        ItemTarget t;
        std::vector<std::string> parts;
        if (!partsOf(e, &parts, &t.refusal)) {
            refusedEntries.insert(&e);
            return t;
        }
        bool linked = false;
        int dir = OpenParent(folder, parts, false, &t.refusal, &linked);
        if (dir < 0) {
            if (linked) refusedEntries.insert(&e);
            return t;
        }
        int fd = CreateFileIn(dir, parts.back(), &t.refusal);
        close(dir);
        if (fd >= 0) t.file = (FileHandle)fd;
        return t;
    });
    ClosePackage();
    failed |= failedFolders > 0;
    size_t written = 0;
    for (const ItemCheck& c : checks) {
        if (c.ok) {
            ++written;
            continue;
        }
        if (c.skipped) {
            out << where(*c.entry) << "skipped: " << c.problem << "\n";
            continue;
        }
        err << where(*c.entry) << c.problem << "\n";
        if (refusedEntries.count(c.entry)) ++refused;
        else failed = true;
    }
    out << "extracted " << written << " file(s) into " << folder;
    if (refused) out << ", refused " << refused;
    out << "\n";
    return failed ? 1 : refused ? 2 : 0;
}

}  // namespace mksetup
