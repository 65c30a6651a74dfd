// The main window as a real window: created from a package of our own,
// painted by Wine's GDI, read back pixel by pixel from its window DC.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>

#include <algorithm>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "package/package.h"
#include "startup/background.h"
#include "startup/main_window_win32.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "support/test_support.h"

using builder::Bytes;
using namespace testsupport;

namespace {

// Placed in language group 7 by PackageOf; the solid-fill test expects the main window's caption
// text to equal this string.
const char kCaption[] = "Background caption";

// The client area as COLORREF values (0x00BBGGRR), row 0 at the top.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Row-major lookup: row y starts at y * width, so the caller must keep x below width and y
    // below height.
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

struct Box {
    // The bounds start inverted so that empty() holds until the first pixel is added, and that
    // first pixel then sets all four bounds.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
    bool empty() const { return left > right; }
};

// Six zero-padded hex digits, so 0x00336699 prints as "336699" and failure messages line up.
std::string Hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%06X", (unsigned)v);
    return buf;
}

// Copies the window's client area into a 32-bit DIB section and returns it as COLORREF values. The
// client rect always starts at 0,0, so its right and bottom edges are the width and height. If the
// DIB section cannot be made, the sizes are still set but no pixels are filled.
Capture CaptureClient(HWND window) {
    Capture c;
    RECT r;
    GetClientRect(window, &r);
    c.width = r.right;
    c.height = r.bottom;
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = c.width;
    // A negative height makes the DIB top-down, so row 0 of the bits is the top row, matching
    // Capture.
    bi.bmiHeader.biHeight = -c.height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, c.width, c.height, windowDc, 0, 0, SRCCOPY);
        // GDI may batch drawing calls; flushing makes sure the blit has landed before the bits are
        // read through the raw pointer.
        GdiFlush();
        const uint32_t* p = (const uint32_t*)bits;
        c.pixels.resize((size_t)c.width * c.height);
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            uint32_t v = p[i];  // 0x00RRGGBB
            // Swaps the red and blue bytes, so the DIB's 0x00112233 becomes the COLORREF
            // 0x00332211.
            c.pixels[i] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
        }
        // The DIB is selected out again first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return c;
}

// Writes the capture as a 24-bit .bmp beside the test program, for people
// looking at what the window showed.
void SaveScreenshot(const Capture& c, const char* name) {
    // The file goes into a "screenshots" folder next to the test program. CreateDirectoryA fails
    // harmlessly when the folder already exists.
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof module);
    std::string dir = module;
    dir = dir.substr(0, dir.find_last_of('\\')) + "\\screenshots";
    CreateDirectoryA(dir.c_str(), nullptr);
    // Each 24-bit row is padded to a multiple of 4 bytes; a width of 13 gives 39 bytes, which is
    // padded to 40.
    uint32_t rowBytes = ((uint32_t)c.width * 3 + 3) & ~3u;
    Bytes file;
    builder::PutU8(file, 'B');
    builder::PutU8(file, 'M');
    // The pixel data sits after 54 header bytes: a 14-byte file header plus a 40-byte info header,
    // with no colour table at 24 bits.
    builder::PutU32(file, 54 + rowBytes * c.height);
    builder::PutU32(file, 0);
    builder::PutU32(file, 54);
    builder::PutU32(file, 40);
    builder::PutU32(file, (uint32_t)c.width);
    // A positive height marks the rows as stored bottom-up, which is why the loop below writes the
    // last capture row first.
    builder::PutU32(file, (uint32_t)c.height);
    builder::PutU16(file, 1);
    builder::PutU16(file, 24);
    // Six zero fields: compression, image size, the two resolutions, colours used and colours
    // important.
    for (int i = 0; i < 6; ++i) builder::PutU32(file, 0);
    for (int y = c.height - 1; y >= 0; --y) {
        size_t start = file.size();
        for (int x = 0; x < c.width; ++x) {
            uint32_t v = c.At(x, y);
            // BMP pixels are stored blue, green, red; in a COLORREF, blue is bits 16-23 and red is
            // the low byte.
            builder::PutU8(file, (uint8_t)(v >> 16));
            builder::PutU8(file, (uint8_t)(v >> 8));
            builder::PutU8(file, (uint8_t)v);
        }
        while (file.size() - start < rowBytes) builder::PutU8(file, 0);
    }
    WriteFileBytes(dir + "\\" + name, std::string(file.begin(), file.end()));
}

// A bottom-up 24-bit bitmap file image of one colour whose top-left pixel
// is marker.
Bytes MarkedBmpFile(int32_t w, int32_t h, uint32_t colour, uint32_t marker) {
    Bytes bmp = builder::MakeSolidBmpFile(w, h, colour);
    uint32_t rowBytes = ((uint32_t)w * 3 + 3) & ~3u;
    // The top screen row is the last stored row; for 40 by 30, rowBytes is 120 and the row starts
    // at 54 + 120 * 29 = 3534.
    uint8_t* top = bmp.data() + 54 + rowBytes * (uint32_t)(h - 1);  // last stored row
    // Writes the marker as blue, green, red, the byte order of a 24-bit pixel.
    top[0] = (uint8_t)(marker >> 16);
    top[1] = (uint8_t)(marker >> 8);
    top[2] = (uint8_t)marker;
    return bmp;
}

// A bottom-up bitmap file image of 8 or 32 bits per pixel, one colour with
// a marker at the top-left pixel. An 8-bit image gets a colour table of
// tableSize entries (fill at 0, marker at 1; biClrUsed 0 for a full 256).
Bytes IndexedOrTrueColourBmpFile(uint16_t bits, int32_t w, int32_t h, uint32_t tableSize,
                                 uint32_t fill, uint32_t marker) {
    // For width 13, an 8-bit row is 13 bytes padded to 16, and a 32-bit row is 52 bytes with no
    // padding.
    uint32_t rowBytes = ((uint32_t)w * bits / 8 + 3) & ~3u;
    uint32_t table = bits == 8 ? tableSize : 0;
    // The pixels start after the table: at 54 with no table, 62 with 2 entries and 1078 with 256.
    uint32_t pixelOffset = 54 + table * 4;
    Bytes bmp;
    builder::PutU8(bmp, 'B');
    builder::PutU8(bmp, 'M');
    builder::PutU32(bmp, pixelOffset + rowBytes * (uint32_t)h);
    builder::PutU32(bmp, 0);
    builder::PutU32(bmp, pixelOffset);
    builder::PutU32(bmp, 40);
    builder::PutU32(bmp, (uint32_t)w);
    builder::PutU32(bmp, (uint32_t)h);
    builder::PutU16(bmp, 1);
    builder::PutU16(bmp, bits);
    // Zeros for compression, image size and the two resolutions.
    for (int i = 0; i < 4; ++i) builder::PutU32(bmp, 0);
    // A biClrUsed of 0 means the full 256 entries at 8 bits, so a full table is written as 0 and a
    // short table gives its count.
    builder::PutU32(bmp, table == 256 ? 0 : table);  // biClrUsed
    // biClrImportant is 0.
    builder::PutU32(bmp, 0);
    auto putColour = [&](uint32_t c) {  // blue, green, red, 0
        builder::PutU8(bmp, (uint8_t)(c >> 16));
        builder::PutU8(bmp, (uint8_t)(c >> 8));
        builder::PutU8(bmp, (uint8_t)c);
        builder::PutU8(bmp, 0);
    };
    // Entries past 1 are grey, so a pixel that picked up any index other than 0 or 1 would show
    // neither the fill nor the marker.
    for (uint32_t i = 0; i < table; ++i) putColour(i == 1 ? marker : i == 0 ? fill : 0x00777777);
    for (int32_t row = 0; row < h; ++row) {
        size_t start = bmp.size();
        for (int32_t x = 0; x < w; ++x) {
            // The image is bottom-up, so the last row written is the top row of the picture.
            bool mark = row == h - 1 && x == 0;  // the last stored row is the top
            if (bits == 8)
                builder::PutU8(bmp, mark ? 1 : 0);
            else
                putColour(mark ? marker : fill);
        }
        while (bmp.size() - start < rowBytes) builder::PutU8(bmp, 0);
    }
    return bmp;
}

// Dispatches every message already queued for this thread and returns as soon as the queue is
// empty, without blocking; the tests use it so that creation, paint and destroy messages are
// handled before they check.
void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Test doubles for the wizard's hooks.
struct WizardDouble {
    // Filled in by CreateFrameDouble; the tests read it to see which owner and template the main
    // window asked for.
    HWND owner = nullptr;
    DWORD ownerStyle = 0;  // the main window as created, before it is shown
    RECT ownerRect = {};
    int templateId = 0;
    // When set, the frame double records its arguments but returns no window.
    bool fail = false;
    HWND frame = nullptr;
    // Returned by the buttonBar hook. It stays null until a test creates a window for it.
    HWND bar = nullptr;
    // Counts calls to the cancelPage hook.
    int cancels = 0;
} gFrameDouble;

// Runs inside CreateMainWindow, so the owner's style and rectangle are recorded at the moment the
// frame is requested, before the main window is shown. Creates a hidden STATIC popup owned by the
// main window.
HWND CreateFrameDouble(HWND owner, int templateId) {
    gFrameDouble.owner = owner;
    gFrameDouble.ownerStyle = (DWORD)GetWindowLongA(owner, GWL_STYLE);
    GetWindowRect(owner, &gFrameDouble.ownerRect);
    gFrameDouble.templateId = templateId;
    // Failing comes after the recording, so the failure test can still check the template and
    // owner.
    if (gFrameDouble.fail) return nullptr;
    gFrameDouble.frame = CreateWindowExA(0, "STATIC", "frame", WS_POPUP, 0, 0, 50, 50, owner, nullptr,
                                    nullptr, nullptr);
    return gFrameDouble.frame;
}
HWND ButtonBarDouble() { return gFrameDouble.bar; }
void CancelPageDouble() { ++gFrameDouble.cancels; }

class MainWindow : public ::testing::Test {
  protected:
    // Resets every global shared with the code under test, so each test starts from the same
    // package, run, window and hook state. Registration must succeed, because TearDown unregisters
    // the class after each test.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetPackageState();
        ResetRunControl();
        ResetMainWindowState();
        gMainWindowHooks = MainWindowHooks();
        gFrameDouble = WizardDouble();
        gWindows.instance = GetModuleHandleA(nullptr);
        gWindows.mainWindow = gWindows.wizardWindow = nullptr;
        gRun.screenWidth = GetSystemMetrics(SM_CXSCREEN);
        gRun.screenHeight = GetSystemMetrics(SM_CYSCREEN);
        char module[MAX_PATH];
        GetModuleFileNameA(nullptr, module, sizeof module);
        // The checksum of this program's path is what the main window returns to the instance
        // query.
        gRun.pathChecksum = ChecksumOfString(module);
        ASSERT_EQ(RegisterMainWindowClass(), 1);
    }
    // Destroys the doubles' windows and the main window if they still exist, then pumps so their
    // destroy messages are handled before the class is unregistered. Clearing classRegistered lets
    // the next SetUp register the class again.
    void TearDown() override {
        if (gFrameDouble.frame && IsWindow(gFrameDouble.frame)) DestroyWindow(gFrameDouble.frame);
        if (gFrameDouble.bar && IsWindow(gFrameDouble.bar)) DestroyWindow(gFrameDouble.bar);
        if (gWindows.mainWindow && IsWindow(gWindows.mainWindow)) DestroyWindow(gWindows.mainWindow);
        gWindows.mainWindow = gWindows.wizardWindow = nullptr;
        PumpMessages();
        UnregisterClassA(kMainWindowClass, gWindows.instance);
        gStartup.classRegistered = false;
        gMainWindowHooks = MainWindowHooks();
        ResetPackageState();
    }

    // Builds a package spec with the given config flags and two colours, plus one language whose
    // group 7 holds kCaption.
    builder::PackageSpec PackageOf(uint32_t flags, uint32_t c1, uint32_t c2) {
        builder::PackageSpec desc;
        desc.config.flags = flags;
        desc.config.color1 = c1;
        desc.config.color2 = c2;
        builder::LanguageSpec lang;
        lang.groups[7] = std::vector<std::string>{kCaption};
        desc.languages.push_back(lang);
        return desc;
    }
    // A background of the screen's size, so that the loader picks it.
    void AddBackground(builder::PackageSpec* desc, const Bytes& bmp) {
        builder::BackgroundSpec b;
        b.width = gRun.screenWidth;
        b.height = gRun.screenHeight;
        b.bitmap = bmp;
        desc->backgrounds.push_back(b);
    }
    // Writes the package beside a copy of setup.exe and loads it.
    void Load(const builder::PackageSpec& desc) {
        // Reads the setup program as the stub, writes the package with it into the temp directory,
        // points gRun.setupPath at the result and loads it. LoadPackage returns 1 on success and
        // otherwise reports gPackage.loadError.
        Bytes stub;
        ASSERT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(desc, stub, &written), builder::kWriteOk) << written.message;
        // A unique name gives each case in a loop its own file.
        std::string setup = dir_.Path(UniqueName("setup") + ".exe");
        ASSERT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
    }
    // Creates the main window, lets it paint and reads its client area back.
    Capture Show() {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On failure an empty 0 by 0 capture comes back, so the callers' size
        // checks fail instead.
        EXPECT_EQ(CreateMainWindow(SW_SHOWNORMAL), 1);
        if (!gWindows.mainWindow) return Capture();
        PumpMessages();
        // UpdateWindow paints at once if any update region is left after the pump, so the capture
        // shows the finished paint.
        UpdateWindow(gWindows.mainWindow);
        return CaptureClient(gWindows.mainWindow);
    }
    // Pumping after the destroy lets its messages be handled before the next case creates a
    // window.
    void Close() {
        DestroyWindow(gWindows.mainWindow);
        gWindows.mainWindow = nullptr;
        PumpMessages();
    }
    static bool PaletteDisplay() {
        HDC dc = GetDC(nullptr);
        // A display of 8 bits or fewer per pixel uses a palette, and some tests skip on it.
        int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
        ReleaseDC(nullptr, dc);
        return bits <= 8;
    }
    TempDir dir_;
};

// Compares every pixel with expected(x, y); reports the count and the first
// few differences.
template <typename F>
void ExpectPixels(const Capture& c, F expected) {
    // Counts every mismatch but keeps the text of only the first five, so a fully wrong screen
    // still gives a short message.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint32_t want = expected(x, y);
            if (c.At(x, y) == want) continue;
            if (++wrong <= 5)
                first += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(c.At(x, y)) +
                         " want " + Hex(want);
        }
    EXPECT_EQ(wrong, 0) << "wrong pixels:" << first;
}

TEST_F(MainWindow, GradientBandsAreTheDitheredPatternOfTheRowColours) {
    if (PaletteDisplay()) GTEST_SKIP() << "palette displays fill row by row";
    // The two colours differ in all three channels, so each channel of the gradient is tested.
    const uint32_t c1 = 0x00FF2000, c2 = 0x000080FF;
    Load(PackageOf(config::kBackgroundWindow | kBackgroundGradient, c1, c2));
    Capture c = Show();
    SaveScreenshot(c, "main_window_gradient.bmp");
    ASSERT_EQ(c.width, gRun.screenWidth);
    ASSERT_EQ(c.height, gRun.screenHeight);
    const int h = c.height;

    // Where the dither index is 0 (the top row of each band, column 5 of
    // every 8), the pixel is the colour of the band's first row.
    for (int y0 = 0; y0 < h; y0 += 8)
        for (int x = 5; x < c.width; x += 8)
            ASSERT_EQ(c.At(x, y0), GradientRowColour(c1, c2, y0, h)) << "band " << y0 << " x " << x;

    // Every pixel: the band colour that the dither table names. The pattern
    // is stored bottom row first, so screen row y0 + j takes table row 7 - j.
    std::vector<uint32_t> bands((size_t)h / 8 * 8 + 8);
    // Each band's colours are stored from index y0 onward. The vector's size, h rounded down to a
    // whole band plus one more band, leaves room for a last, partial band: h = 1000 gives 1008 and
    // h = 1080 gives 1088.
    for (int y0 = 0; y0 < h; y0 += 8) BandColours(c1, c2, y0, h, &bands[(size_t)y0]);
    ExpectPixels(c, [&](int x, int y) {
        // For y = 13 and x = 21, the band starts at 8, j is 5 so table row 2 is used, and the
        // column is 5.
        return bands[(size_t)(y & ~7) + kDitherTable[7 - (y & 7)][x & 7]];
    });
    // The colour moves from the first colour at the top toward the second.
    EXPECT_EQ(c.At(5, 0), c1);
}

TEST_F(MainWindow, Nt4FillsRowByRowWithEachRowsColour) {
    if (PaletteDisplay()) GTEST_SKIP() << "a palette display shows nearest colours";
    const uint32_t c1 = 0x00FF0000, c2 = 0x00000000;  // blue to black
    Load(PackageOf(config::kBackgroundWindow | kBackgroundGradient, c1, c2));
    // Set after loading but before Show, so it is in place when the window paints.
    gRun.nt4 = true;
    Capture c = Show();
    ASSERT_EQ(c.height, gRun.screenHeight);
    const int h = c.height;
    // On this path every pixel in a row has that row's colour, with no dither pattern.
    ExpectPixels(c, [&](int, int y) { return GradientRowColour(c1, c2, y, h); });
    EXPECT_EQ(c.At(0, 0), c1);
    // Half-way down: blue 255 - 255 / 4 = 255 - 63.75, truncated to 192.
    if (h % 2 == 0) {
        EXPECT_EQ(c.At(0, h / 2), 0x00C00000u);
    }
}

TEST_F(MainWindow, SolidFillAnswersTheInstanceQuery) {
    const uint32_t c1 = 0x00336699;
    Load(PackageOf(config::kBackgroundWindow, c1, 0x00FFFFFF));
    Capture c = Show();
    SaveScreenshot(c, "main_window_solid.bmp");
    ExpectPixels(c, [&](int, int) { return c1; });

    HWND w = gWindows.mainWindow;
    // Only the argument pair 1, 2 is answered with the path checksum; the next two lines show that
    // changing either argument gives 0.
    EXPECT_EQ((uint32_t)SendMessageA(w, kInstanceQueryMessage, 1, 2), gRun.pathChecksum);
    // A zero checksum would let the first check pass for a window that answers nothing.
    EXPECT_NE(gRun.pathChecksum, 0u);
    EXPECT_EQ(SendMessageA(w, kInstanceQueryMessage, 1, 3), 0);
    EXPECT_EQ(SendMessageA(w, kInstanceQueryMessage, 0, 2), 0);
    char caption[64] = "";
    GetWindowTextA(w, caption, sizeof caption);
    EXPECT_STREQ(caption, kCaption);
}

TEST_F(MainWindow, TitleAndItsShadowFourPixelsBelowAndRightOrSharingTheRightEdge) {
    const uint32_t back = 0x00404040, shadow = 0x00000000, text = 0x0000FFFF;
    struct Case {
        uint32_t alignment;
        int dx;  // shadow's right edge minus the text's
        const char* screenshot;
    };
    // Left alignment puts the shadow 4 pixels right of the text; right alignment makes their right
    // edges match.
    const Case cases[] = {{0, 4, "main_window_title_left.bmp"}, {1, 0, "main_window_title_right.bmp"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alignment);
        builder::PackageSpec desc = PackageOf(config::kBackgroundWindow, back, 0);
        desc.title = "HIHIH";
        desc.titleStyle =
            builder::MakeTitleStyle(shadow, text, k.alignment, builder::MakeLogFont("Tahoma", -48, 700));
        Load(desc);
        Capture c = Show();
        SaveScreenshot(c, k.screenshot);
        Box t, s;
        // Finds the bounding boxes of the pixels that exactly match the text colour and the shadow
        // colour; anti-aliased edge pixels match neither and are left out.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t v = c.At(x, y);
                Box* b = v == text ? &t : v == shadow ? &s : nullptr;
                if (!b) continue;
                b->left = std::min(b->left, x);
                b->right = std::max(b->right, x);
                b->top = std::min(b->top, y);
                b->bottom = std::max(b->bottom, y);
            }
        ASSERT_FALSE(t.empty());
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.right - t.right, k.dx);
        EXPECT_EQ(s.bottom - t.bottom, 4);
        // The text starts at the top 10-pixel margin, left-aligned at 10,
        // right-aligned against screen width - 14.
        EXPECT_GE(t.top, 10);
        // The 24-pixel and 12-pixel spans allow room for the font's internal leading and side
        // bearing.
        EXPECT_LT(t.top, 10 + 24);
        if (k.alignment == 0) {
            EXPECT_GE(t.left, 10);
            EXPECT_LT(t.left, 10 + 12);
        } else {
            EXPECT_LT(t.right, gRun.screenWidth - 14);
            EXPECT_GE(t.right, gRun.screenWidth - 14 - 12);
        }
        // Away from the title only the fill shows.
        for (int y = s.bottom + 2; y < c.height; y += 7)
            for (int x = 0; x < c.width; x += 5) ASSERT_EQ(c.At(x, y), back) << x << "," << y;
        Close();
        // Clears the loaded package before the next case loads its own.
        ResetPackageState();
    }
}

TEST_F(MainWindow, BitmapPlacedByTheAlignmentBits) {
    const uint32_t back = 0x00224466, fill = 0x000000C0, marker = 0x00FF00FF;
    const int bw = 40, bh = 30;
    const int sw = gRun.screenWidth, sh = gRun.screenHeight;
    struct Case {
        const char* name;
        uint32_t flags;
        int x, y;
    };
    // Centring uses integer division: a screen 1024 wide puts a 40-pixel bitmap at (1024 - 40) / 2
    // = 492.
    const Case cases[] = {
        {"top-left", 0, 0, 0},
        {"centre x", kBitmapCentreX, (sw - bw) / 2, 0},
        {"centre y", kBitmapCentreY, 0, (sh - bh) / 2},
        {"bottom-right", kBitmapRight | kBitmapBottom, sw - bw, sh - bh},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        builder::PackageSpec desc = PackageOf(config::kBackgroundWindow | k.flags, back, 0);
        AddBackground(&desc, MarkedBmpFile(bw, bh, fill, marker));
        Load(desc);
        Capture c = Show();
        ExpectPixels(c, [&](int x, int y) {
            // The marker shows where the bitmap's top-left pixel ended up, which also proves the
            // bitmap is not drawn upside down.
            if (x == k.x && y == k.y) return marker;
            bool inside = x >= k.x && x < k.x + bw && y >= k.y && y < k.y + bh;
            return inside ? fill : back;
        });
        Close();
        ResetPackageState();
    }
}

TEST_F(MainWindow, BitmapPixelsStartAfterTheColourTable) {
    const uint32_t back = 0x00224466, fill = 0x0000C000, marker = 0x00FF00FF;
    const int bw = 13, bh = 7;  // odd width: 8-bit rows are padded
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t table;
    };
    const Case cases[] = {
        {"32 bits, no table", 32, 0},
        {"8 bits, 2 colours used", 8, 2},
        {"8 bits, full table", 8, 256},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        builder::PackageSpec desc = PackageOf(config::kBackgroundWindow | kBitmapRight, back, 0);
        AddBackground(&desc, IndexedOrTrueColourBmpFile(k.bits, bw, bh, k.table, fill, marker));
        Load(desc);
        Capture c = Show();
        // kBitmapRight without kBitmapBottom puts the bitmap against the right edge at the top.
        const int x0 = c.width - bw;
        ExpectPixels(c, [&](int x, int y) {
            if (x == x0 && y == 0) return marker;
            // Any offset error in where the pixels are read from would shift the marker or bring
            // in the grey table entries.
            return x >= x0 && y < bh ? fill : back;
        });
        Close();
        ResetPackageState();
    }
}

TEST_F(MainWindow, TiledBitmapRepeatsFromTheTopLeftAndStretchedCoversAll) {
    const uint32_t back = 0x00224466, fill = 0x000000C0, marker = 0x00FF00FF;
    const int bw = 48, bh = 36;
    // With both flags set, the expectation below is tiling.
    builder::PackageSpec desc = PackageOf(config::kBackgroundWindow | kBitmapTile | kBitmapStretch, back, 0);
    AddBackground(&desc, MarkedBmpFile(bw, bh, fill, marker));
    Load(desc);
    Capture c = Show();
    SaveScreenshot(c, "main_window_tiled.bmp");
    // The marker repeats at every multiple of the bitmap's size, counted from the top-left corner.
    ExpectPixels(c, [&](int x, int y) { return x % bw == 0 && y % bh == 0 ? marker : fill; });
    Close();
    ResetPackageState();

    // Only the flags change; the same spec, bitmap included, is loaded again.
    desc.config.flags = config::kBackgroundWindow | kBitmapStretch;
    Load(desc);
    c = Show();
    // Scaled with halftoning: the marker blurs into the top-left corner;
    // the rest is the bitmap's colour and nothing of the fill shows.
    int corner = 4 * std::max(c.width / bw, c.height / bh);
    // Inside the corner a pixel is compared with itself, so any blurred value passes there.
    ExpectPixels(c, [&](int x, int y) { return x < corner && y < corner ? c.At(x, y) : fill; });
}

TEST_F(MainWindow, BackgroundWindowStyles) {
    struct Case {
        uint32_t flags;
        DWORD present, absent;
    };
    const Case cases[] = {
        {0, WS_POPUP | WS_CLIPCHILDREN, WS_CAPTION | WS_MAXIMIZE},
        {config::kBackgroundFramed, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_POPUP | WS_MAXIMIZE},
        {config::kBackgroundMaximised, WS_POPUP | WS_MAXIMIZE, WS_CAPTION},
        {config::kBackgroundFramed | config::kBackgroundMaximised, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE,
         WS_POPUP},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        Load(PackageOf(config::kBackgroundWindow | k.flags, 0, 0));
        // The double records the owner's style while the frame is created, before the window is
        // shown.
        gMainWindowHooks.createWizardFrame = CreateFrameDouble;
        ASSERT_EQ(CreateMainWindow(SW_SHOWNORMAL), 1);
        HWND w = gWindows.mainWindow;
        EXPECT_EQ(gFrameDouble.owner, w);
        EXPECT_EQ(gFrameDouble.templateId, kFrameTemplateOverBackground);
        DWORD style = gFrameDouble.ownerStyle;
        EXPECT_EQ(style & k.present, k.present);
        EXPECT_EQ(style & k.absent, 0u);
        // No extended style other than WS_EX_WINDOWEDGE may be set.
        EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
        // The position is checked only when the window is not maximised, because maximising
        // replaces the rectangle.
        if (!(k.flags & config::kBackgroundMaximised)) {
            const RECT& r = gFrameDouble.ownerRect;
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.right, gRun.screenWidth);
            EXPECT_EQ(r.bottom, gRun.screenHeight);
        }
        EXPECT_EQ(gWindows.centreX, gRun.screenWidth / 2);
        EXPECT_EQ(gWindows.centreY, gRun.screenHeight / 2);
        // The frame is destroyed and its pointer cleared here, so TearDown does not destroy it
        // again.
        DestroyWindow(gFrameDouble.frame);
        gFrameDouble.frame = nullptr;
        Close();
        ResetPackageState();
    }
}

TEST_F(MainWindow, FramedWindowIsCentredWithThePageAsItsClientArea) {
    // Without kBackgroundWindow the main window is a framed window sized to the page.
    builder::PackageSpec desc = PackageOf(0, 0x000000FF, 0);
    // Odd page sizes check that the client area matches them exactly, with no rounding.
    desc.config.pageWidth = 501;
    desc.config.pageHeight = 347;
    Load(desc);
    gMainWindowHooks.createWizardFrame = CreateFrameDouble;
    ASSERT_EQ(CreateMainWindow(SW_SHOWNORMAL), 1);
    HWND w = gWindows.mainWindow;
    RECT client, outer;
    GetClientRect(w, &client);
    GetWindowRect(w, &outer);
    EXPECT_EQ(client.right, 501);
    EXPECT_EQ(client.bottom, 347);
    // The outer window is centred with integer division on both axes.
    EXPECT_EQ(outer.left, (gRun.screenWidth - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (gRun.screenHeight - (outer.bottom - outer.top)) / 2);
    DWORD style = (DWORD)GetWindowLongA(w, GWL_STYLE);
    const DWORD framed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    EXPECT_EQ(style & framed, framed);
    EXPECT_EQ(style & (WS_POPUP | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    EXPECT_TRUE(IsWindowVisible(w));
    // The wizard frame comes from the smaller template, owned by the window.
    EXPECT_EQ(gFrameDouble.owner, w);
    EXPECT_EQ(gFrameDouble.templateId, kFrameTemplateInWindow);
    EXPECT_EQ(gWindows.wizardWindow, gFrameDouble.frame);
}

TEST_F(MainWindow, FramedWindowLargerThanTheScreenStartsAtTheCorner) {
    builder::PackageSpec desc = PackageOf(0, 0, 0);
    // A window larger than the screen is placed at 0,0 rather than at the negative offsets that
    // centring would give.
    desc.config.pageWidth = gRun.screenWidth + 100;
    desc.config.pageHeight = gRun.screenHeight + 100;
    Load(desc);
    ASSERT_EQ(CreateMainWindow(SW_SHOWNORMAL), 1);
    RECT outer;
    GetWindowRect(gWindows.mainWindow, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
}

TEST_F(MainWindow, FrameFailureLeavesNoWindow) {
    Load(PackageOf(config::kBackgroundWindow, 0, 0));
    gMainWindowHooks.createWizardFrame = CreateFrameDouble;
    gFrameDouble.fail = true;
    EXPECT_EQ(CreateMainWindow(SW_SHOWNORMAL), 0);
    // The double recorded its arguments before failing, so the window that was its owner can be
    // checked below.
    EXPECT_EQ(gFrameDouble.templateId, kFrameTemplateOverBackground);
    ASSERT_NE(gFrameDouble.owner, nullptr);
    // The main window created for the frame has been destroyed again.
    EXPECT_FALSE(IsWindow(gFrameDouble.owner));
    EXPECT_EQ(gWindows.mainWindow, nullptr);
    EXPECT_EQ(gWindows.wizardWindow, nullptr);
}

// Takes the first posted message of this kind for window; false when none.
bool TakePosted(HWND window, UINT message, MSG* out) {
    // With the filter range set to this one message, other queued messages stay in the queue. A
    // null window also matches thread messages such as WM_QUIT.
    return PeekMessageA(out, window, message, message, PM_REMOVE) != 0;
}

TEST_F(MainWindow, SystemCommandsReachTheWizard) {
    Load(PackageOf(config::kBackgroundWindow, 0, 0));
    gMainWindowHooks.createWizardFrame = CreateFrameDouble;
    gMainWindowHooks.buttonBar = ButtonBarDouble;
    gMainWindowHooks.cancelPage = CancelPageDouble;
    ASSERT_EQ(CreateMainWindow(SW_SHOWNORMAL), 1);
    HWND w = gWindows.mainWindow;
    // Handles the messages that creation queued before the commands are sent.
    PumpMessages();

    // Close without a button bar: the page is cancelled, the window stays.
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_EQ(gFrameDouble.cancels, 1);
    EXPECT_TRUE(IsWindow(w));

    // Close with a button bar: it gets Cancel, as if pressed.
    gFrameDouble.bar = CreateWindowExA(0, "STATIC", "bar", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    MSG msg;
    // The command is posted rather than sent, so it is found in the queue.
    ASSERT_TRUE(TakePosted(gFrameDouble.bar, WM_COMMAND, &msg));
    EXPECT_EQ(msg.wParam, (WPARAM)IDCANCEL);
    EXPECT_EQ(msg.lParam, 0);
    // With a button bar present, the page-cancel hook is not called again.
    EXPECT_EQ(gFrameDouble.cancels, 1);
    EXPECT_TRUE(IsWindow(w));

    // Restore shows the frame again.
    ASSERT_FALSE(IsWindowVisible(gFrameDouble.frame));
    SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsWindowVisible(gFrameDouble.frame));

    // Activation of the application reaches the frame's caption.
    while (TakePosted(gFrameDouble.frame, WM_NCACTIVATE, &msg)) {}
    // The lParam of 1234 is arbitrary; the message posted to the frame carries 0.
    SendMessageA(w, WM_ACTIVATEAPP, TRUE, 1234);
    ASSERT_TRUE(TakePosted(gFrameDouble.frame, WM_NCACTIVATE, &msg));
    EXPECT_EQ(msg.wParam, (WPARAM)TRUE);
    EXPECT_EQ(msg.lParam, 0);

    // Its destruction posts the quit message that ends the final loop.
    DestroyWindow(w);
    gWindows.mainWindow = nullptr;
    // The null window lets the thread's WM_QUIT be found.
    EXPECT_TRUE(TakePosted(nullptr, WM_QUIT, &msg));
}

TEST(MakeDibPalette, TakesTheColourTableOfEightBitPictures) {
    uint8_t dib[40 + 16 * 4];
    memset(dib, 0, sizeof dib);
    // Builds a BITMAPINFOHEADER by hand: size 40, width 4, height 4, one plane and 8 bits per
    // pixel.
    StoreU32(dib, 40);
    StoreU32(dib + 4, 4);
    StoreU32(dib + 8, 4);
    StoreU16(dib + 12, 1);
    StoreU16(dib + 14, 8);
    StoreU32(dib + 32, 16);  // a 16-entry table
    for (int i = 0; i < 16; ++i) {
        dib[40 + i * 4] = (uint8_t)(i * 3);       // blue
        dib[40 + i * 4 + 1] = (uint8_t)(i * 5);   // green
        dib[40 + i * 4 + 2] = (uint8_t)(i * 11);  // red
    }
    HDC dc = GetDC(nullptr);
    HPALETTE palette = MakeDibPalette(dc, dib);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY e[256];
    // The palette always has 256 entries, whatever the table size.
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, e), 256u);
    bool paletteDisplay = GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE;
    // On a palette display the first ten entries are not compared.
    for (int i = paletteDisplay ? 10 : 0; i < 16; ++i) {
        EXPECT_EQ(e[i].peRed, i * 11) << i;
        EXPECT_EQ(e[i].peGreen, i * 5) << i;
        EXPECT_EQ(e[i].peBlue, i * 3) << i;
    }
    // Entries past the picture's table, up to 245, are black.
    for (int i = 16; i < 246; ++i) EXPECT_EQ(e[i].peRed | e[i].peGreen | e[i].peBlue, 0) << i;
    // The first ten and the last ten entries carry PC_NOCOLLAPSE; all the others carry no flags.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(e[i].peFlags, (i < 10 || i > 245) ? PC_NOCOLLAPSE : 0) << i;
    DeleteObject(palette);

    // With 4 bits per pixel, no palette is made.
    StoreU16(dib + 14, 4);
    EXPECT_EQ(MakeDibPalette(dc, dib), nullptr);
    ReleaseDC(nullptr, dc);
}

}  // namespace
