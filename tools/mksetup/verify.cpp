// Verifying a package: every packed item decoded and its size and checksum
// compared with its entry.
#include "commands.h"
#include "decode.h"
#include "json.h"
#include "reader.h"

namespace mksetup {

int VerifyPackage(const std::string& setup, std::ostream& out, std::ostream& err) {
    PackageView v;
    std::string why;
    if (!OpenPackage(setup, &v, &why)) {
        err << setup << ": " << why << "\n";
        return 1;
    }
    std::vector<ItemCheck> checks = DecodeItems(v, [](const EntryView&) { return ItemTarget(); });
    ClosePackage();
    size_t good = 0, bad = 0, skipped = 0;
    for (const ItemCheck& c : checks) {
        std::string where = setup + ": language " + std::to_string(c.entry->slot) + " entry " +
                            std::to_string(c.entry->index) + " '" +
                            PackageTextToUtf8(c.entry->name()) + "': ";
        if (c.skipped) {
            ++skipped;
            out << where << "not checked: " << c.problem << "\n";
        } else if (!c.ok) {
            ++bad;
            err << where << c.problem << "\n";
        } else {
            ++good;
        }
    }
    out << setup << ": " << good << " item(s) intact, " << bad << " damaged";
    if (skipped) out << ", " << skipped << " not checked";
    out << "\n";
    return bad ? 1 : 0;
}

}  // namespace mksetup
