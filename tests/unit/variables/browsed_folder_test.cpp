// The folder picked in the folder browser becomes the installation folder,
// with the product's display name added as a sub-folder unless it is there.
#include <gtest/gtest.h>

#include "../common/code_page_932.h"
#include "variables/destination.h"

TEST(BrowsedFolder, AddsTheDisplayNameOnce) {
    const struct { const char* chosen; const char* name; const char* folder; } cases[] = {
        {"D:\\Games", "Demo", "D:\\Games\\Demo"},
        {"D:\\Games\\", "Demo", "D:\\Games\\Demo"},
        {"D:\\Games\\demo", "Demo", "D:\\Games\\demo"},     // already there, in any case
        {"D:\\", "Demo", "D:\\Demo"},                       // a drive root: one backslash
        {"D:\\MyDemo", "Demo", "D:\\MyDemo\\Demo"},         // a whole folder name only
        {"D:\\Games\\", nullptr, "D:\\Games"},              // no name to add
        {"D:\\", nullptr, "D:\\"},
        {"D:\\Games", "", "D:\\Games"},
    };
    for (const auto& c : cases) {
        char folder[260];
        TakeBrowsedFolder(folder, sizeof folder, c.chosen, c.name);
        EXPECT_STREQ(folder, c.folder) << c.chosen << " + " << (c.name ? c.name : "(none)");
    }
    char small[12];
    TakeBrowsedFolder(small, sizeof small, "D:\\Games", "Demo");
    EXPECT_STREQ(small, "D:\\Games\\De");  // cut to the buffer, never past it
}

// Code page 932: a folder ending in HYO (second byte 0x5C) has no trailing
// backslash, and a name is only there when a real backslash precedes it.
TEST(BrowsedFolder, DoubleByteFolders) {
    CodePage932 japanese;
    const struct { const char* chosen; const char* name; const char* folder; } cases[] = {
        {"D:\\" HYO, "Demo", "D:\\" HYO "\\Demo"},
        {"D:\\" HYO "\\", nullptr, "D:\\" HYO},
        {"D:\\A" SO "Demo", "Demo", "D:\\A" SO "Demo\\Demo"},
        {"D:\\" SO "\\" HYO, HYO, "D:\\" SO "\\" HYO},
    };
    for (const auto& c : cases) {
        char folder[260];
        TakeBrowsedFolder(folder, sizeof folder, c.chosen, c.name);
        EXPECT_STREQ(folder, c.folder) << c.chosen;
    }
}
