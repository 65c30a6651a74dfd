// Verifying a package: every packed item decoded and its size and checksum
// compared with its entry, and the signatures of setup.exe and of the
// uninstaller it carries checked.
#include "commands.h"
#include "decode.h"
#include "json.h"
#include "package/package.h"
#include "reader.h"
#include "signing.h"

namespace mksetup {

// Opens the package, decodes every item, copies the carried uninstaller's bytes out before closing
// it, then checks the signatures of setup and that uninstaller. Items are reported as unchecked
// (to out), damaged (to err) or counted as intact, then summed up; only damage or a failed
// signature check makes the result 1.
int VerifyPackage(const std::string& setup, std::ostream& out, std::ostream& err) {
    PackageView v;
    std::string why;
    if (!OpenPackage(setup, &v, &why)) {
        err << setup << ": " << why << "\n";
        // Signatures are still reported when the package cannot be opened, with no uninstaller
        // bytes.
        ReportSignatures(setup, {}, out, err);
        return 1;
    }
    std::vector<ItemCheck> checks = DecodeItems(v, [](const EntryView&) { return ItemTarget(); });
    // Copied while the package is still open, since ClosePackage follows.
    builder::Bytes uninstaller(gPackage.uninstaller.data, gPackage.uninstaller.data + v.uninstallerSize);
    ClosePackage();
    bool signaturesOk = ReportSignatures(setup, uninstaller, out, err);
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
    // E.g. 5 intact, 0 damaged, 2 not checked and good signatures return 0.
    return bad || !signaturesOk ? 1 : 0;
}

}  // namespace mksetup
