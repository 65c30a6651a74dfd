// The install plan: what the run does with each entry, from what it knows of
// the entry and its destination; and the table that keeps the destinations.
#include <gtest/gtest.h>

#include <string>

#include "install/install_plan.h"
#include "package/format.h"
#include "variables/destination.h"
#include "variables/destination_table.h"

namespace {

// Every case starts from this entry: meant for this system, with a destination, and, since the
// struct is zero-filled first, not on disk, not in use, not matching and not kept by the version
// rules. Each case below then changes only the facts it is about.
EntryFacts Plain(uint32_t flags = 0, uint32_t type = kDestInstallFolder) {
    EntryFacts f = {};
    f.flags = flags;
    f.type = type;
    f.forThisSystem = true;
    f.hasDestination = true;
    return f;
}

// One case for each branch of PlanPlacement, listed by the fact that decides it, so a change in
// the order of the checks shows up as a wrong placement for a named case.
TEST(InstallPlan, PlacementOfEachKindOfEntry) {
    struct Case {
        const char* what;
        EntryFacts facts;
        Placement expected;
    };
    EntryFacts none = Plain();
    none.hasDestination = false;
    EntryFacts otherSystem = Plain();
    otherSystem.forThisSystem = false;
    EntryFacts missingThere = Plain(entry::kOnlyIfMissing);
    missingThere.exists = true;
    EntryFacts missingAbsent = Plain(entry::kOnlyIfMissing);
    EntryFacts inUse = Plain();
    inUse.exists = inUse.inUse = true;
    EntryFacts inUseSame = inUse;
    inUseSame.sameContents = true;
    EntryFacts notInUseSame = Plain();  // the same contents count only for a file in use
    notInUseSame.exists = notInUseSame.sameContents = true;
    EntryFacts older = Plain(entry::kCheckVersion);
    older.exists = older.versionKeeps = true;
    // The same in-use fact leads to three outcomes by kind: a shared system file and a component
    // to register wait for the end of the run, while a font waits for a restart.
    EntryFacts sharedInUse = Plain(0, kDestSharedSystem);
    sharedInUse.exists = sharedInUse.inUse = true;
    EntryFacts fontInUse = Plain(0, kDestFonts);
    fontInUse.exists = fontInUse.inUse = true;
    EntryFacts registerInUse = Plain(entry::kRegister);
    registerInUse.exists = registerInUse.inUse = true;
    EntryFacts folderThere = Plain(entry::kFolderEntry | entry::kOnlyIfMissing);
    folderThere.exists = true;

    const Case cases[] = {
        {"no destination", none, kPlaceNothing},
        {"beside setup", Plain(entry::kStaysBesideSetup), kPlaceProgressOnly},
        {"for another system", otherSystem, kPlaceProgressOnly},
        {"folder entry", folderThere, kPlaceFolder},
        {"only if missing, there", missingThere, kPlaceKeep},
        {"only if missing, absent", missingAbsent, kPlaceNow},
        {"in use, other contents", inUse, kPlaceAtRestart},
        {"in use, same contents", inUseSame, kPlaceKeep},
        {"free, same contents", notInUseSame, kPlaceNow},
        {"the version rules keep it", older, kPlaceKeep},
        {"shared system file in use", sharedInUse, kPlaceAtEnd},
        {"font in use", fontInUse, kPlaceAtRestart},
        {"component to register in use", registerInUse, kPlaceAtEnd},
        {"plain new file", Plain(), kPlaceNow},
    };
    // The case name is streamed with each failure, because the placement values alone do not show
    // which row failed.
    for (const Case& c : cases) EXPECT_EQ(PlanPlacement(c.facts), c.expected) << c.what;
}

TEST(InstallPlan, FontGivenBackByTheSystemIsReplacedAtOnce) {
    // For a plain font the third argument alone chooses between a restart and writing at once; the
    // register flag turns even the false case into the end of the run.
    EXPECT_EQ(WritePlacement(0, kDestFonts, true), kPlaceAtRestart);
    EXPECT_EQ(WritePlacement(0, kDestFonts, false), kPlaceNow);
    EXPECT_EQ(WritePlacement(entry::kRegister, kDestFonts, false), kPlaceAtEnd);
}

TEST(DestinationTable, KeepsEveryPathAcrossGrowthAndForgetsItWhenTheFolderChanges) {
    const uint32_t count = 3000;  // paths well past the table's first block
    // The table is sized for count entries and bound to this folder; later lookups that give
    // another folder get nullptr.
    ASSERT_TRUE(BeginDestinations(count, "C:\\Apps\\Tiny\\"));
    // Only even indexes are filled, so the odd ones stay never planned and show the difference
    // from an empty plan.
    for (uint32_t i = 0; i < count; i += 2)
        ASSERT_TRUE(SetDestination(i, ("C:\\Apps\\Tiny\\file" + std::to_string(i) + ".dat").c_str()));
    // An empty string is stored as a plan with no destination; it reads back as "" and not as
    // nullptr like index 3.
    ASSERT_TRUE(SetDestination(1, ""));  // planned: no destination
    // count is one past the last index, so the write is refused.
    EXPECT_FALSE(SetDestination(count, "C:\\beyond"));

    for (uint32_t i = 0; i < count; i += 2)
        ASSERT_STREQ(PlannedDestination(i, "C:\\Apps\\Tiny\\"),
                     ("C:\\Apps\\Tiny\\file" + std::to_string(i) + ".dat").c_str());
    EXPECT_STREQ(PlannedDestination(1, "C:\\Apps\\Tiny\\"), "");
    EXPECT_EQ(PlannedDestination(3, "C:\\Apps\\Tiny\\"), nullptr);      // never planned
    EXPECT_EQ(PlannedDestination(count, "C:\\Apps\\Tiny\\"), nullptr);  // out of range
    // Another installation folder: the plan is out of date.
    EXPECT_EQ(PlannedDestination(0, "D:\\Elsewhere\\"), nullptr);

    // After clearing, even the right folder finds nothing.
    ClearDestinations();
    EXPECT_EQ(PlannedDestination(0, "C:\\Apps\\Tiny\\"), nullptr);
}

}  // namespace
