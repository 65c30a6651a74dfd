// Makes what the wizard driver reports (a button nobody could press, a page
// it cannot tell, a message box nobody expected) a failure of the running
// test. Built into the test programs only: the helper programs print it.
#include <gtest/gtest.h>

#include <string>

#include "support/wizard_driver.h"

namespace {

void FailTheTest(const std::string& what) { ADD_FAILURE() << what; }

const bool kInstalled = (testsupport::SetDriverFailureReporter(FailTheTest), true);

}  // namespace
