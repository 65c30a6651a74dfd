// The path helpers step by character: in code page 932 the second byte of a
// letter may be a backslash, which is never a separator.
#include <gtest/gtest.h>

#include <string>

#include "code_page_932.h"
#include "common/text.h"

namespace {

TEST(Text, SeparatorsAndExtensionsByCharacter) {
    struct Case {
        const char* path;
        int lastBackslash;
        int firstBackslash;     // -1: none
        bool endsWithBackslash;
        int extension;          // -1: none
    } cases[] = {
        {"C:\\" SO, 2, 2, false, -1},
        {"C:\\" HYO "\\", 5, 2, true, -1},
        {SO HYO, -1, -1, false, -1},
        {SO "\\" HYO, 2, 2, false, -1},
        {"C:\\a.b\\" SO, 6, 2, false, -1},     // the dot belongs to a folder
        {"C:\\a." SO "\\x", 7, 2, false, -1},
        {"C:\\" SO ".txt", 2, 2, false, 5},
        {"x." HYO, -1, -1, false, 1},
        {"d/" SO ".e", -1, -1, false, 4},
        {"C:\\dir\\", 6, 2, true, -1},
        {"", -1, -1, false, -1},
        {"\x83", -1, -1, false, -1},           // a lead byte at the end stands alone
        {"\\\x83", 0, 0, false, -1},
    };
    CodePage932 japanese;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LastBackslash(c.path), c.lastBackslash);
        const char* first = FindBackslash(c.path);
        EXPECT_EQ(first ? (int)(first - c.path) : -1, c.firstBackslash);
        EXPECT_EQ(EndsWithBackslash(c.path), c.endsWithBackslash);
        const char* dot = FindExtension(c.path);
        EXPECT_EQ(dot ? (int)(dot - c.path) : -1, c.extension);
    }
}

TEST(Text, SingleByteCodePagesReadEveryByteAlone) {
    ResetCodePage();
    EXPECT_EQ(LastBackslash("C:\\" SO), 4);
    EXPECT_TRUE(EndsWithBackslash("C:\\" HYO));
    EXPECT_TRUE(EqualsNoCase(A_KANA, DI_KANA));  // two Latin letters each, in any case
    CodePage932 japanese;
    const char* letter = SO;
    EXPECT_EQ(NextChar(letter), letter + 2);
    const char* lone = "\x83";
    EXPECT_EQ(NextChar(lone), lone + 1);  // stops at the terminator
}

TEST(Text, CaseIsIgnoredOnlyInWholeLetters) {
    CodePage932 japanese;
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"C:\\App", "c:\\APP", true},
        {A_KANA, DI_KANA, false},                // second bytes 'A' and 'a': two letters
        {"x" A_KANA "Y", "X" A_KANA "y", true},
        {SO "\\", SO "\\", true},
        {SO, HYO, false},
        {"\x83", "\x83", true},
        {"", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
