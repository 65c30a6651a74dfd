// The wizard's choice of the next page: a plain state machine over the
// page sequence of the current language, the page result of the page just
// left and a few flags. The Win32 page loop shows what it decides.
#pragma once
#include <stdint.h>

#include "package/control_ids.h"

// Page results: Next, Cancel and Back are the ids of their buttons.
enum PageResult { kPageOpen = 0, kPageNext = kNextButton, kPageCancel = kCancelButton, kPageBack = kBackButton };

// Page numbers with a page of their own.
enum PageNumber {
    kPageWelcome = 0,
    kPageInformation = 1,
    kPageLicence = 2,
    kPageFolder = 3,
    kPageReady = 4,
    kPageProgress = 5,
    kPageFinish = 6,
    kPageLanguage = 10,
    kPageClosing = 13,
};

// Button mask bits.
enum ButtonMask : uint32_t {
    kButtonBack = 0x1,
    kButtonNext = 0x2,
    kButtonCancel = 0x4,
    kCancelWithoutQuestion = 0x100,
};

const uint8_t kSequenceEnd = 0xFF;
const int kSequenceSize = 15;

struct WizardState {
    uint16_t fixedPage;       // 0xFFFF: none
    int sequenceIndex;
    int currentPage;          // -1 when the wizard has ended
    int pageResult;
    uint32_t buttonMask;
    bool cancelLock;
    bool aborted;
};

extern WizardState gWizard;
void ResetWizardState();

// What the page loop does next.
struct NextStep {
    int page;                 // page number to show, -1 = the wizard ends
    bool installFirst;        // run the installation outside the wizard first
};

// The first page to show.
NextStep FirstStep(const WizardState& w, const uint8_t* sequence);
// After the page leftPage ended with result, moves w.sequenceIndex and
// answers the next step. pageOptions is the language record's u32 at 0x04.
NextStep StepAfter(WizardState* w, const uint8_t* sequence, int leftPage, int result,
                   uint32_t pageOptions, int runError);
// GoToPage: when page occurs in the sequence, the index moves to one before
// its first occurrence and the result becomes Next. False when it does not.
bool GoToPageIn(WizardState* w, const uint8_t* sequence, int page);
// The button mask a page shows: fixed pages cancel without a question and
// the first page of the sequence has no Back.
uint32_t EffectiveButtonMask(const WizardState& w, uint32_t mask);
