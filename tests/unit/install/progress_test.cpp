// Progress reports and the shortened file line of the progress page.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../common/code_page_932.h"
#include "install/install.h"
#include "install/progress.h"
#include "run/ui_hooks.h"

namespace {

std::vector<int> gPercents;
std::vector<std::string> gLines;

void RecordPercent(int p) { gPercents.push_back(p); }
void RecordLine(const char* text) { gLines.push_back(text); }

class ProgressDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPercents.clear();
        gLines.clear();
        gInstallRun.progress = -1;
        gUi.setPercent = RecordPercent;
        gUi.setFileName = RecordLine;
    }
    void TearDown() override { ResetProgressDisplay(); }
};

TEST_F(ProgressDisplayTest, PercentAboveHundredShowsHundred) {
    ReportProgress(150);
    ReportProgress(100);
    ReportProgress(0);
    EXPECT_EQ(gPercents, (std::vector<int>{100, 100, 0}));
    EXPECT_EQ(gInstallRun.progress, 0);
}

TEST_F(ProgressDisplayTest, FileLineIsShortenedToThirtyCharacters) {
    ShowFileName("C:\\Program Files\\My Company\\My App\\data\\file.txt");
    ShowFileName("C:\\short\\name.txt");
    EXPECT_EQ(gLines, (std::vector<std::string>{"C:\\Program Files\\...\\file.txt",
                                                "C:\\short\\name.txt"}));
}

TEST_F(ProgressDisplayTest, OverlongPathIsCutToTheBufferFirst) {
    std::string path = "C:\\" + std::string(300, 'a') + "\\b\\" + std::string(20, 'c');
    ShowFileName(path.c_str());
    ASSERT_EQ(gLines.size(), 1u);
    // The 259 bytes kept end inside the first folder: one backslash, no cut.
    EXPECT_EQ(gLines[0], path.substr(0, 259));
}

TEST_F(ProgressDisplayTest, WithoutPageProgressIsStillRemembered) {
    ResetProgressDisplay();
    ReportProgress(42);
    ShowFileName("C:\\Program Files\\My Company\\My App\\data\\file.txt");
    EXPECT_EQ(gInstallRun.progress, 42);
    EXPECT_TRUE(gPercents.empty());
    EXPECT_TRUE(gLines.empty());
}

TEST(ProgressShortenPath, Table) {
    struct Case {
        const char* text;
        int limit;
        const char* expected;
    } cases[] = {
        // The head grows while it and the file name stay under the limit.
        {"C:\\Program Files\\My Company\\My App\\data\\file.txt", 30,
         "C:\\Program Files\\...\\file.txt"},
        // A long file name keeps only the drive.
        {"C:\\Program Files\\X\\verylongname_of_file_is_here.dat", 30,
         "C:\\...\\verylongname_of_file_is_here.dat"},
        // Short enough.
        {"C:\\short\\name.txt", 30, "C:\\short\\name.txt"},
        // Exactly the limit is short enough.
        {"C:\\abcdefghij\\klmnopqrstuv.txt", 30, "C:\\abcdefghij\\klmnopqrstuv.txt"},
        // Fewer than three characters between the first and the last backslash.
        {"C:\\a\\verylongfilenamethatexceedsthelimit.txt", 30,
         "C:\\a\\verylongfilenamethatexceedsthelimit.txt"},
        // Exactly three are dropped for "...".
        {"C:\\abc\\verylongfilenamethatexceedsthelimit.txt", 30,
         "C:\\...\\verylongfilenamethatexceedsthelimit.txt"},
        // One backslash only.
        {"C:\\averyveryverylongfilenamethatexceeds.txt", 30,
         "C:\\averyveryverylongfilenamethatexceeds.txt"},
        // The head stops at the limit, or where fewer than four characters
        // would be left before the last backslash.
        {"C:\\aa\\bb\\cc\\d\\f.txt", 12, "C:\\aa\\...\\f.txt"},
        {"C:\\aa\\bb\\cc\\d\\f.txt", 18, "C:\\aa\\bb\\...\\f.txt"},
        // A larger limit keeps more of the head.
        {"C:\\Program Files\\My Company\\My App\\data\\file.txt", 40,
         "C:\\Program Files\\My Company\\...\\file.txt"},
    };
    for (const Case& c : cases) {
        char buffer[260];
        strcpy(buffer, c.text);
        ShortenPath(buffer, c.limit);
        EXPECT_STREQ(buffer, c.expected) << c.text << " limit " << c.limit;
    }
}

// Code page 932: the file name keeps its first letter although that
// letter's second byte is 0x5C, and "..." replaces whole folders only.
TEST(ProgressShortenPath, DoubleByteNames) {
    CodePage932 japanese;
    struct Case {
        const char* text;
        int limit;
        const char* expected;
    } cases[] = {
        {"C:\\Program Files\\My Company\\My App\\" SO "file.txt", 30,
         "C:\\Program Files\\...\\" SO "file.txt"},
        {"C:\\" SO SO SO SO "\\" HYO HYO HYO "\\file.txt", 16, "C:\\...\\file.txt"},
    };
    for (const Case& c : cases) {
        char buffer[260];
        strcpy(buffer, c.text);
        ShortenPath(buffer, c.limit);
        EXPECT_STREQ(buffer, c.expected) << c.text << " limit " << c.limit;
    }
}

}  // namespace
