// The background window of packages mksetup built from [background] keys
// (scripts/e2e-packages): two colours paint a gradient from the top colour
// to the bottom one, and picture_fit = "stretch" spreads the picture over
// the whole screen. Read back from the screen beside the wizard; a picture
// of each is saved with the other end-to-end screenshots.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/wizard_driver.h"

using namespace testsupport;

namespace {

std::string E2ePath(const std::string& relative) {
    return HostToWindowsPath(std::string(E2E_DIR) + "/" + relative);
}

// Colour channels of a COLORREF (0x00BBGGRR).
int Red(COLORREF c) { return c & 0xFF; }
int Green(COLORREF c) { return (c >> 8) & 0xFF; }
int Blue(COLORREF c) { return (c >> 16) & 0xFF; }

struct Corners {
    COLORREF topLeft, bottomLeft, bottomRight;
};

// Starts the package, waits for its welcome page over the background and
// reads the screen near three corners of the background window, away from
// the centred wizard.
void ShowAndRead(const std::string& name, Corners* c) {
    ASSERT_TRUE(FileExists(E2ePath(name + "/setup.exe"))) << "run scripts/e2e-packages first";
    TempDir dir;
    std::string setup = dir.Path(name + "-setup.exe");
    ASSERT_TRUE(CopyFileA(E2ePath(name + "/setup.exe").c_str(), setup.c_str(), FALSE));
    WizardDriver d;
    ASSERT_TRUE(d.Start(setup, {}));
    ASSERT_TRUE(d.WaitPage("welcome")) << d.MessageBoxText();
    HWND main = d.MainWindow();
    ASSERT_NE(main, nullptr);
    // The background has painted once nothing of it waits to be drawn.
    for (int i = 0; i < 200 && GetUpdateRect(main, nullptr, FALSE); ++i) Sleep(50);
    RECT r;
    GetWindowRect(main, &r);
    ASSERT_GT(r.right - r.left, 200);
    ASSERT_GT(r.bottom - r.top, 200);
    std::string shots = E2ePath("screenshots");
    CreateDirectoryA(shots.c_str(), nullptr);
    d.Screenshot(shots + "\\" + name + ".bmp");
    HDC screen = GetDC(nullptr);
    c->topLeft = GetPixel(screen, r.left + 4, r.top + 4);
    c->bottomLeft = GetPixel(screen, r.left + 4, r.bottom - 5);
    c->bottomRight = GetPixel(screen, r.right - 5, r.bottom - 5);
    ReleaseDC(nullptr, screen);
    d.CloseAll();
}

TEST(Background, TwoColoursPaintAGradientFromTopToBottom) {
    Corners c;
    ASSERT_NO_FATAL_FAILURE(ShowAndRead("background-gradient", &c));
    // Blue at the top, black at the bottom (colors = ["#0000FF", "#000000"]).
    EXPECT_GE(Blue(c.topLeft), 0xE0) << std::hex << c.topLeft;
    EXPECT_LE(Blue(c.bottomLeft), 0x20) << std::hex << c.bottomLeft;
    EXPECT_LE(Red(c.topLeft) + Green(c.topLeft), 0x20) << std::hex << c.topLeft;
}

TEST(Background, AStretchedPictureCoversTheScreen) {
    Corners c;
    ASSERT_NO_FATAL_FAILURE(ShowAndRead("background-stretched", &c));
    // The 16 x 12 picture is red on its left half and green on its right:
    // stretched, each half reaches its own edge of the screen.
    for (COLORREF left : {c.topLeft, c.bottomLeft}) {
        EXPECT_GE(Red(left), 0xE0) << std::hex << left;
        EXPECT_LE(Green(left) + Blue(left), 0x20) << std::hex << left;
    }
    EXPECT_GE(Green(c.bottomRight), 0xE0) << std::hex << c.bottomRight;
    EXPECT_LE(Red(c.bottomRight) + Blue(c.bottomRight), 0x20) << std::hex << c.bottomRight;
}

}  // namespace
