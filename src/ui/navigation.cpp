/*
 * Decides which page of the wizard comes next, driven by a byte sequence of page numbers that ends
 * at kSequenceEnd. It also reads the page result and a few flags, and keeps all its state in a
 * WizardState. FirstStep picks the opening page. After each page, StepAfter moves sequenceIndex
 * and names the next page. GoToPageIn prepares a jump that the following StepAfter completes. A
 * fixed page bypasses the sequence, is shown once, and then ends the wizard.
 */
#include "ui/navigation.h"

#include <string.h>

#include "package/format.h"

WizardState gWizard;

void ResetWizardState() {
    // Zeroing leaves sequenceIndex at 0, the first entry of the sequence, with no flags set; only
    // fixedPage needs a non-zero "none" value.
    memset(&gWizard, 0, sizeof gWizard);
    gWizard.fixedPage = 0xFFFF;
}

// The sequence byte at index i; the loader appends the closing page and an
// end mark, and bytes past the sequence read as its end.
static int SequenceAt(const uint8_t* sequence, int i) {
    // Negative or too-large indexes read as the end, so a sequence without an end mark, or an
    // index of -1, cannot read outside the array.
    return (i >= 0 && i < kSequenceSize) ? sequence[i] : kSequenceEnd;
}

NextStep FirstStep(const WizardState& w, const uint8_t* sequence) {
    if (w.fixedPage != 0xFFFF) return NextStep{w.fixedPage, false};
    int page = SequenceAt(sequence, w.sequenceIndex);
    return NextStep{page == kSequenceEnd ? -1 : page, false};
}

NextStep StepAfter(WizardState* w, const uint8_t* sequence, int leftPage, int result,
                   uint32_t pageOptions, int runError) {
    if (w->fixedPage != 0xFFFF) return NextStep{-1, false};  // a fixed page is shown once
    bool installFirst = false;
    if (result == kPageNext) {
        w->sequenceIndex++;
        int page = SequenceAt(sequence, w->sequenceIndex);
        if (page == kSequenceEnd) return NextStep{-1, false};
        // installFirst is set only when stepping forward onto the finish page from a page other
        // than progress, with the option bit set and no run error.
        installFirst = page == kPageFinish && leftPage != kPageProgress &&
                       (pageOptions & lang::kInstallBetweenPages) && runError == 0;
    } else if (result == kPageBack) {
        // Back on the first entry keeps index 0, so the same first page is shown again.
        if (w->sequenceIndex > 0) w->sequenceIndex--;
    } else {  // Cancel or close
        if (leftPage == kPageClosing) return NextStep{-1, false};
        int i = w->sequenceIndex;
        // Cancel jumps forward to the first closing page at or after the current entry. For
        // example, with sequence {0,2,3,13,255} and index 1, i stops at 3.
        while (i < kSequenceSize && SequenceAt(sequence, i) != kPageClosing &&
               SequenceAt(sequence, i) != kSequenceEnd)
            ++i;
        // A sequence without the closing page ends the wizard.
        if (SequenceAt(sequence, i) != kPageClosing) return NextStep{-1, false};
        w->sequenceIndex = i;
    }
    int page = SequenceAt(sequence, w->sequenceIndex);
    return NextStep{page == kSequenceEnd ? -1 : page, installFirst};
}

bool GoToPageIn(WizardState* w, const uint8_t* sequence, int page) {
    for (int i = 0; i < kSequenceSize && sequence[i] != kSequenceEnd; ++i) {
        if (sequence[i] == page) {
            // One before the match, so the Next result makes StepAfter's increment land on it: a
            // match at 0 sets -1, and StepAfter then moves to 0.
            w->sequenceIndex = i - 1;
            w->pageResult = kPageNext;
            return true;
        }
    }
    return false;
}

uint32_t EffectiveButtonMask(const WizardState& w, uint32_t mask) {
    if (w.fixedPage != 0xFFFF) mask |= kCancelWithoutQuestion;
    // For example, mask 0x7 on the first entry becomes 0x6.
    if (w.sequenceIndex == 0) mask &= ~kButtonBack;
    return mask;
}
