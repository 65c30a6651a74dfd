#include "install/install_plan.h"
#include "package/format.h"
#include "variables/destination.h"

Placement WritePlacement(uint32_t flags, uint32_t type, bool inUse) {
    // Shared system files and components to register wait for the last
    // file, so that nothing registers against a half-installed product.
    if (type == kDestSharedSystem || (flags & entry::kRegister)) return kPlaceAtEnd;
    return inUse ? kPlaceAtRestart : kPlaceNow;
}

Placement PlanPlacement(const EntryFacts& f) {
    if (!f.hasDestination) return kPlaceNothing;
    if ((f.flags & entry::kStaysBesideSetup) || !f.forThisSystem) return kPlaceProgressOnly;
    if (f.flags & entry::kFolderEntry) return kPlaceFolder;
    if (((f.flags & entry::kOnlyIfMissing) && f.exists) || (f.inUse && f.sameContents) || f.versionKeeps)
        return kPlaceKeep;
    return WritePlacement(f.flags, f.type, f.inUse);
}
