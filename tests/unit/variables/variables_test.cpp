/*
 * Tests variable expansion through a resolver hooked into gUi that knows only #InstallDir# and
 * #Windows#, matched in any case. Names are whole #...# pairs: unknown ones expand to nothing and
 * a lone # stays as text. A trailing backslash is trimmed from longer values. The result can be
 * measured, cut to a buffer or expanded in place, and values are not expanded again.
 */
#include <gtest/gtest.h>

#include <string>

#include "../common/code_page_932.h"
#include "run/ui_hooks.h"
#include "variables/variables.h"

namespace {

std::string gInstallDir;

// A resolver with two names, enough to show the expansion rules.
void TestResolver(char* buffer) {
    // The buffer holds the name with both # marks; it is overwritten with the value, which is
    // empty for any unknown name.
    std::string name = buffer;
    for (char& c : name) c = (char)tolower((unsigned char)c);
    std::string value;
    if (name == "#installdir#") value = gInstallDir;
    else if (name == "#windows#") value = "C:\\Windows";
    strcpy(buffer, value.c_str());
    TrimValueBackslash(buffer);
}

std::string Expand(const char* text) {
    char out[1024];
    ExpandVariables(out, text, sizeof out);
    return out;
}

class Variables : public ::testing::Test {
  protected:
    void SetUp() override {
        // SetUp resets gInstallDir for each test, and TearDown removes the hook so later tests see
        // no resolver.
        gUi.resolveVariable = TestResolver;
        gInstallDir = "C:\\Prog";
    }
    void TearDown() override { gUi.resolveVariable = nullptr; }
};

TEST_F(Variables, ExpandsNamesAndKeepsPlainText) {
    const struct { const char* in; const char* out; } cases[] = {
        {"#InstallDir#\\bin", "C:\\Prog\\bin"},
        {"#installdir#", "C:\\Prog"},
        {"#INSTALLDIR#", "C:\\Prog"},
        {"50#", "50#"},
        {"a#b", "a#b"},
        {"a##b", "ab"},
        {"x#Foo#y", "xy"},
        {"#Start Menu#", ""},
        {"#A#B#C#", "B"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

TEST_F(Variables, TrailingBackslashOnlyOnLongValues) {
    // A bare drive root keeps its backslash, so the text's own backslash doubles it.
    gInstallDir = "C:\\";
    EXPECT_EQ(Expand("#InstallDir#\\bin"), "C:\\\\bin");
    gInstallDir = "C:\\Prog\\";
    EXPECT_EQ(Expand("#InstallDir#"), "C:\\Prog");
    CodePage932 japanese;  // HYO's second byte is 0x5C, not a trailing backslash
    gInstallDir = "C:\\" HYO;
    EXPECT_EQ(Expand("#InstallDir#\\bin"), "C:\\" HYO "\\bin");
    gInstallDir = "C:\\" HYO "\\";
    EXPECT_EQ(Expand("#InstallDir#"), "C:\\" HYO);
}

TEST_F(Variables, MeasuresCutsAndExpandsInPlace) {
    // Returns the full expanded length without the terminator, whatever the buffer size:
    // "C:\Windows" gives 10, and only 4 characters fit in small[5].
    EXPECT_EQ(ExpandVariables(nullptr, "#Windows#", 0), 10u);
    char small[5];
    EXPECT_EQ(ExpandVariables(small, "#Windows#", sizeof small), 10u);
    EXPECT_STREQ(small, "C:\\W");
    char same[64] = "#Windows#\\x";
    EXPECT_EQ(ExpandVariables(same, same, sizeof same), 12u);
    EXPECT_STREQ(same, "C:\\Windows\\x");
    char untouched[4] = "abc";
    ExpandVariables(untouched, "#Windows#", 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(Variables, ValuesAreNotExpandedAgain) {
    gInstallDir = "C:\\#Windows#";
    EXPECT_EQ(Expand("#InstallDir#"), "C:\\#Windows#");
}

}  // namespace
