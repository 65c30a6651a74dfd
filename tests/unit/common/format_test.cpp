// The program's own formatter: message formats come from package texts, so a
// format may ask for more than it is given or for absurd widths.
#include <gtest/gtest.h>

#include <string>

#include "common/format.h"

namespace {

std::string Format(const char* format, std::initializer_list<FormatArg> args, size_t cap = 256) {
    std::string out(cap, '\x7F');
    FormatText(&out[0], cap, format, args.begin(), (int)args.size());
    return out.c_str();
}

TEST(FormatText, ConversionsWidthsAndMissingArguments) {
    const struct { const char* format; FormatArg arg; const char* expected; } cases[] = {
        {"Cannot write %s.", TextArg("a.txt"), "Cannot write a.txt."},
        {"%d MB", NumberArg(-12), "-12 MB"},
        {"%u", NumberArg(4000000000ll), "4000000000"},
        {" (error %4.4X)", NumberArg(0x2A1), " (error 02A1)"},
        {"%2.2d:%3.3d", NumberArg(7), "07:000"},     // the second takes a missing argument: 0
        {"%s and %s", TextArg("one"), "one and "},   // a missing text argument is empty
        {"100%% done", NumberArg(0), "100% done"},
        {"%q stays", NumberArg(1), "%q stays"},      // unknown conversions are copied
        {"ends with %", NumberArg(1), "ends with %"},
        {"%5s|", TextArg("ab"), "   ab|"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, {c.arg}), c.expected) << c.format;
}

TEST(FormatText, CutsToTheBufferAndBoundsHugeWidths) {
    char small[8];
    EXPECT_EQ(FormatText1(small, sizeof small, "%s!", TextArg("setup program")), 14u);
    EXPECT_STREQ(small, "setup p");
    // A width past any buffer stops growing instead of overflowing a count.
    std::string wide = Format("%99999999999999d|", {NumberArg(5)}, 64);
    EXPECT_EQ(wide, std::string(63, ' '));
    char tiny[4];
    EXPECT_GT(FormatText1(tiny, sizeof tiny, "%.99999999999s", TextArg("abc")), 0u);
    EXPECT_STREQ(tiny, "abc");
}

}  // namespace
