// The steps of a wizard walk that the end-to-end tests share, one page to the
// next on a WizardDriver. Each step asserts that the page it leads to shows;
// call it inside ASSERT_NO_FATAL_FAILURE so that the test stops there too.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/wizard_driver.h"

namespace e2e {

// No create-the-folder question is expected on the folder page.
const DWORD kNoFolderQuestion = 0;
// How long the folder page's Next waits for the create-the-folder question.
const DWORD kFolderQuestionMs = 15000;

// From the first page of a one-language package to its folder page.
inline void WelcomeToFolder(testsupport::WizardDriver& d) {
    ASSERT_TRUE(d.WaitPage("welcome"));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("folder"));
}

// From the notes example's language page to its folder page, the licence
// accepted on the way.
inline void NotesToFolder(testsupport::WizardDriver& d) {
    ASSERT_TRUE(d.WaitPage("language"));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("welcome"));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("licence"));
    d.Click(1002);
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("folder"));
}

// On the folder page: types target (the package's folder stays when it is
// empty), presses Next, answers Yes to the create-the-folder question when
// questionMs is not kNoFolderQuestion (waiting that long for it) and waits
// for the ready page.
inline void FolderToReady(testsupport::WizardDriver& d, const std::string& target,
                          DWORD questionMs = kFolderQuestionMs) {
    if (!target.empty()) d.Type(1004, target);
    d.Press(1);
    if (questionMs != kNoFolderQuestion) d.Answer("", IDYES, questionMs);
    ASSERT_TRUE(d.WaitPage("ready")) << d.Page() << " [" << d.MessageBoxText() << "]";
}

// On the ready page: Install, then waits for the finish page.
inline void ReadyToFinish(testsupport::WizardDriver& d) {
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("finish", 60000)) << d.Page() << " [" << d.MessageBoxText() << "]";
}

// On the finish page: Next, then Close on the closing page. The caller
// answers what follows (the restart question) and waits for the exit code.
inline void FinishToClosed(testsupport::WizardDriver& d) {
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("closing"));
    d.Press(2);
}

}  // namespace e2e
