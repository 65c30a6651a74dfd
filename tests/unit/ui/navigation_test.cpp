/*
 * Drives the setup wizard's page navigation through FirstStep, StepAfter, GoToPageIn and
 * EffectiveButtonMask over a byte sequence of page numbers. The Walk helper pads a page list into
 * a full sequence, zeroes a WizardState, and feeds button results one at a time, keeping the
 * current page and whether the step asked to install first. The tests cover moving back and
 * forward, cancelling to the closing page, ending with -1, a fixed page shown alone, jumping to a
 * page, and sequences that lack a closing page.
 */
#include <gtest/gtest.h>

#include <vector>

#include "package/format.h"
#include "ui/navigation.h"

namespace {

// A loaded sequence: pages, the closing page, the end mark, padding.
std::vector<uint8_t> Sequence(std::vector<uint8_t> pages) {
    // Every sequence built here ends with the closing page, then end marks up to kSequenceSize, as
    // StepAfter expects to find.
    pages.push_back(kPageClosing);
    pages.resize(kSequenceSize, kSequenceEnd);
    return pages;
}

// State of one walk: options and runError are passed to StepAfter on every press and may be set
// before pressing.
struct Walk {
    std::vector<uint8_t> seq;
    uint32_t options = 0;
    int runError = 0;
    WizardState w;
    int page;
    bool lastInstallFirst = false;
    explicit Walk(std::vector<uint8_t> pages) : seq(Sequence(pages)) {
        memset(&w, 0, sizeof w);
        // Setting fixedPage to a page number makes FirstStep return that page, as the fixed-page
        // test does with 3, so the walks start from 0xFFFF instead.
        w.fixedPage = 0xFFFF;
        page = FirstStep(w, seq.data()).page;
    }
    // Returns the next page; -1 means the wizard ends.
    int Press(int result) {
        NextStep s = StepAfter(&w, seq.data(), page, result, options, runError);
        lastInstallFirst = s.installFirst;
        page = s.page;
        return page;
    }
};

TEST(Navigation, NextBackAndCancelWalkTheSequence) {
    Walk walk({0, 1, 2, 3, 5, 6});
    EXPECT_EQ(walk.page, 0);
    EXPECT_EQ(EffectiveButtonMask(walk.w, 7) & kButtonBack, 0u);  // no Back on the first page
    EXPECT_EQ(walk.Press(kPageNext), 1);
    EXPECT_EQ(walk.Press(kPageBack), 0);
    EXPECT_EQ(walk.Press(kPageBack), 0);  // Back on the first page stays there
    EXPECT_EQ(walk.Press(kPageNext), 1);
    EXPECT_EQ(walk.Press(kPageNext), 2);
    // Cancel skips all remaining pages and goes straight to the closing page, and any press there
    // ends with -1.
    EXPECT_EQ(walk.Press(kPageCancel), kPageClosing);  // pages 3, 5, 6 are skipped
    EXPECT_EQ(walk.Press(kPageNext), -1);
}

TEST(Navigation, FinishLeadsToTheClosingPageWhichEndsOnAnyButton) {
    for (int button : {kPageNext, kPageCancel}) {
        Walk walk({5, 6});
        EXPECT_EQ(walk.Press(kPageNext), 6);
        EXPECT_FALSE(walk.lastInstallFirst);  // left the install page itself
        EXPECT_EQ(walk.Press(button), kPageClosing);
        EXPECT_EQ(walk.Press(button), -1);
    }
}

TEST(Navigation, InstallBetweenPagesBeforeTheFinishPage) {
    Walk walk({0, 3, 4, 6});
    // With options 0x20, moving from page 4 onto 6 asks to install first, while earlier steps do
    // not; with runError 35 set, the same step does not ask.
    walk.options = 0x20;
    walk.Press(kPageNext);
    walk.Press(kPageNext);
    EXPECT_FALSE(walk.lastInstallFirst);
    EXPECT_EQ(walk.Press(kPageNext), 6);
    EXPECT_TRUE(walk.lastInstallFirst);

    Walk failed({4, 6});
    failed.options = 0x20;
    failed.runError = 35;
    failed.Press(kPageNext);
    EXPECT_FALSE(failed.lastInstallFirst);
}

TEST(Navigation, FixedPageIsShownOnceAndCancelsWithoutQuestion) {
    Walk walk({0, 1});
    walk.w.fixedPage = 3;
    EXPECT_EQ(FirstStep(walk.w, walk.seq.data()).page, 3);
    EXPECT_TRUE(EffectiveButtonMask(walk.w, 7) & kCancelWithoutQuestion);
    walk.page = 3;
    // On a fixed page even Back ends the wizard.
    EXPECT_EQ(walk.Press(kPageBack), -1);
}

// GoToPageIn leaves sequenceIndex just before the first occurrence of the page and sets pageResult
// to Next, so the following Next lands on it. A page that is not in the sequence returns false and
// leaves pageResult alone.
TEST(Navigation, GoToPageMovesToJustBeforeItsFirstOccurrence) {
    Walk walk({0, 5, 6});
    WizardState& w = walk.w;
    w.sequenceIndex = 1;
    EXPECT_TRUE(GoToPageIn(&w, walk.seq.data(), 6));
    EXPECT_EQ(w.sequenceIndex, 1);
    EXPECT_EQ(w.pageResult, kPageNext);
    EXPECT_EQ(StepAfter(&w, walk.seq.data(), 5, kPageNext, 0, 0).page, 6);
    w.pageResult = 0;
    EXPECT_FALSE(GoToPageIn(&w, walk.seq.data(), 2));
    EXPECT_EQ(w.pageResult, 0);
}

TEST(Navigation, SequenceWithoutClosingPageEndsOnCancel) {
    // Every byte is page 1, so no end mark or closing page exists. Cancel, or Next from the last
    // index, must still end the wizard with -1 rather than read past the sequence.
    std::vector<uint8_t> seq(kSequenceSize, 1);  // no end mark within 14 bytes
    WizardState w = {};
    w.fixedPage = 0xFFFF;
    w.sequenceIndex = 3;
    EXPECT_EQ(StepAfter(&w, seq.data(), 1, kPageCancel, 0, 0).page, -1);
    w.sequenceIndex = kSequenceSize - 1;
    EXPECT_EQ(StepAfter(&w, seq.data(), 1, kPageNext, 0, 0).page, -1);
}

}  // namespace
