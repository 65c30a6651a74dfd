// Extracting a package: each language's files under <folder>/<slot>/, as
// the entries name them below their destination folder.
#include <errno.h>
#include <sys/stat.h>

#include "commands.h"
#include "json.h"
#include "reader.h"

namespace mksetup {

namespace {

// Creates every folder of path up to its last '/'.
bool MakeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The entry's name as a relative path below the language folder: folders
// kept, nothing that leaves the folder.
std::string SafeRelative(const std::string& name) {
    std::string utf8 = PackageTextToUtf8(name), out, part;
    auto flush = [&] {
        if (!part.empty() && part != "." && part != "..") out += (out.empty() ? "" : "/") + part;
        part.clear();
    };
    for (char c : utf8) {
        if (c == '\\' || c == '/') flush();
        else if (c != ':') part += c;
    }
    flush();
    return out;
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
    auto pathOf = [&](const EntryView& e) {
        std::string rel = SafeRelative(e.name());
        if (rel.empty()) rel = "entry-" + std::to_string(e.index);
        return folder + "/" + std::to_string(e.slot) + "/" + rel;
    };
    bool failed = false;
    // Folder entries become folders.
    for (const LanguageView& l : v.languages)
        for (const EntryView& e : l.files)
            if (e.flags & entry::kFolderEntry) {
                std::string p = pathOf(e) + "/";
                failed |= !MakeParents(p);
            }
    std::string scratch = folder;
    MakeParents(folder + "/");
    std::vector<ItemCheck> checks = DecodeItems(
        v,
        [&](const EntryView& e) {
            std::string p = pathOf(e);
            if (!MakeParents(p)) failed = true;
            return p;
        },
        scratch);
    ClosePackage();
    size_t written = 0;
    for (const ItemCheck& c : checks) {
        if (c.ok) {
            ++written;
            continue;
        }
        std::string where = setup + ": language " + std::to_string(c.entry->slot) + " '" +
                            PackageTextToUtf8(c.entry->name()) + "': ";
        if (c.skipped) {
            out << where << "skipped: " << c.problem << "\n";
        } else {
            err << where << c.problem << "\n";
            failed = true;
        }
    }
    out << "extracted " << written << " file(s) into " << folder << "\n";
    return failed ? 1 : 0;
}

}  // namespace mksetup
