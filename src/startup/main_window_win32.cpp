// The main window's procedure, its creation and the background painting.
#include "startup/main_window_win32.h"

#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "package/dib.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "startup/background.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "ui/paint_win32.h"

// Zeroes both centre coordinates; CreateMainWindow sets them again to half the screen size, e.g.
// 512 and 384 on a 1024 x 768 screen.
void ResetMainWindowState() { gWindows.centreX = gWindows.centreY = 0; }

namespace {

// Owners of the GDI objects one WM_PAINT creates. Each object must be
// deselected before its owner goes away.
struct OwnedGdiObject {
    // The handle deleted when the owner goes out of scope; null means nothing to delete.
    // FillGradientRows replaces it in place, deleting the old brush first.
    HGDIOBJ handle;
    explicit OwnedGdiObject(HGDIOBJ h = nullptr) : handle(h) {}
    ~OwnedGdiObject() {
        if (handle) DeleteObject(handle);
    }
    // Copying is deleted so that no two owners ever delete the same handle; the same holds for the
    // two owners below.
    OwnedGdiObject(const OwnedGdiObject&) = delete;
    OwnedGdiObject& operator=(const OwnedGdiObject&) = delete;
};

// Owns a memory DC from CreateCompatibleDC. In PaintBackground it is declared before the bitmap's
// owner, so the bitmap, already deselected, is deleted before this DC.
struct OwnedMemoryDc {
    HDC handle;
    explicit OwnedMemoryDc(HDC h) : handle(h) {}
    ~OwnedMemoryDc() {
        if (handle) DeleteDC(handle);
    }
    OwnedMemoryDc(const OwnedMemoryDc&) = delete;
    OwnedMemoryDc& operator=(const OwnedMemoryDc&) = delete;
};

// Owns the global block that holds the packed DIB; every band's pattern brush is made from this
// one block.
struct OwnedGlobal {
    HGLOBAL handle;
    explicit OwnedGlobal(HGLOBAL h) : handle(h) {}
    ~OwnedGlobal() {
        if (handle) GlobalFree(handle);
    }
    OwnedGlobal(const OwnedGlobal&) = delete;
    OwnedGlobal& operator=(const OwnedGlobal&) = delete;
};


// FillRect leaves out the right and bottom edges, so a row from y to y + 1 is exactly one pixel
// high.
void FillWithBrush(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    RECT r = {left, top, right, bottom};
    FillRect(dc, &r, brush);
}

// Gradient one row at a time: for palette displays and NT 4, whose pattern
// brushes do not dither well. A brush is made only when the colour changes.
void FillGradientRows(HDC dc, uint32_t c1, uint32_t c2, int height, const RECT& paint) {
    OwnedGdiObject brush;
    uint32_t current = 0;
    // Only the rows of the paint rectangle are filled, but each row's colour is taken against the
    // full client height, so a partial repaint matches the rest of the gradient.
    for (int y = paint.top; y <= paint.bottom; ++y) {
        uint32_t colour = GradientRowColour(c1, c2, y, height);
        // The first row always makes a brush because the handle starts null; after that a brush is
        // made only on a change of colour.
        if (!brush.handle || colour != current) {
            if (brush.handle) DeleteObject(brush.handle);
            brush.handle = CreateSolidBrush(colour);
            current = colour;
        }
        // A failed CreateSolidBrush leaves this row unfilled, and the next row tries again because
        // the handle is then null.
        if (brush.handle) FillWithBrush(dc, paint.left, y, paint.right, y + 1, (HBRUSH)brush.handle);
    }
}

// Gradient in bands of 8 rows over the whole client width, each band one
// dithered 8 x 8 pattern brush made from a packed DIB in a global block.
void FillGradientBands(HDC dc, uint32_t c1, uint32_t c2, const RECT& client) {
    // Bands start at y0 = 0 and cover the whole client height whatever the paint rectangle; e.g. a
    // 600-pixel client takes 75 bands.
    int height = client.bottom - client.top;
    OwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kPatternDibSize));
    if (!block.handle) return;
    for (int y0 = 0; y0 < height; y0 += 8) {
        uint32_t colours[8];
        // BandColours gives the 8 row colours of the band at y0, from which BuildPatternDib writes
        // the 8 x 8 pattern.
        BandColours(c1, c2, y0, height, colours);
        // The block is locked only while the pattern is written and is unlocked before
        // CreateDIBPatternBrush takes the handle; a failed lock ends the fill there.
        uint8_t* dib = (uint8_t*)GlobalLock(block.handle);
        if (!dib) return;
        BuildPatternDib(colours, dib);
        GlobalUnlock(block.handle);
        OwnedGdiObject brush(CreateDIBPatternBrush(block.handle, DIB_RGB_COLORS));
        // Each band's brush is deleted at the end of its iteration, after FillRect has used it.
        if (brush.handle) FillWithBrush(dc, client.left, y0, client.right, y0 + 8, (HBRUSH)brush.handle);
    }
}

void FillBackground(HDC dc, uint32_t flags, uint32_t c1, uint32_t c2, const RECT& client,
                    const RECT& paint, bool rowByRow) {
    // Without the gradient flag the paint rectangle gets c1 alone and c2 is unused; with it,
    // rowByRow picks rows or 8-row pattern bands.
    if (!(flags & kBackgroundGradient)) {
        OwnedGdiObject brush(CreateSolidBrush(c1));
        if (brush.handle) FillRect(dc, &paint, (HBRUSH)brush.handle);
        return;
    }
    if (rowByRow)
        FillGradientRows(dc, c1, c2, client.bottom - client.top, paint);
    else
        FillGradientBands(dc, c1, c2, client);
}

// Draws the background bitmap (dib: its BITMAPINFOHEADER) tiled, stretched
// or unscaled at the aligned position.
void DrawBitmap(HDC dc, uint32_t flags, const uint8_t* dib, const RECT& client) {
    // biWidth and biHeight of the BITMAPINFOHEADER, at offsets 4 and 8.
    int32_t w = (int32_t)LoadU32(dib + 4);
    int32_t h = (int32_t)LoadU32(dib + 8);
    if (h < 0) h = -h;  // top-down rows: placed by their absolute height
    const BITMAPINFO* info = (const BITMAPINFO*)dib;
    const void* bits = dib + BackgroundPixelOffset(dib);
    // PlaceBitmap picks tiled, stretched or unscaled from the flags and gives the start position
    // and, for tiling, the counts of rows and columns.
    BitmapPlacement p = PlaceBitmap(flags, client.left, client.top, client.right, client.bottom, w, h);
    switch (p.kind) {
    case kPlaceTiled:
        // Each tile keeps the bitmap's full size; e.g. a 100 x 50 bitmap in row 2, column 3 goes
        // to p.x + 300, p.y + 100.
        for (uint32_t row = 0; row < p.rows; ++row)
            for (uint32_t col = 0; col < p.columns; ++col)
                StretchDIBits(dc, p.x + (int)col * w, p.y + (int)row * h, w, h, 0, 0, w, h, bits,
                              info, DIB_RGB_COLORS, SRCCOPY);
        break;
    case kPlaceStretched: {
        int cw = client.right - client.left, ch = client.bottom - client.top;
        // The stretch covers the whole client area; halftone scaling is set up only when the sizes
        // differ.
        bool scaled = cw != w || ch != h;
        int oldMode = 0;
        POINT oldOrigin;
        if (scaled) {
            // HALFTONE needs the brush origin set after it is chosen; both the mode and the origin
            // are put back after the draw.
            oldMode = SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, &oldOrigin);
        }
        StretchDIBits(dc, client.left, client.top, cw, ch, 0, 0, w, h, bits, info, DIB_RGB_COLORS,
                      SRCCOPY);
        if (scaled) {
            SetStretchBltMode(dc, oldMode);
            SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
        }
        break;
    }
    case kPlaceUnscaled:
        StretchDIBits(dc, p.x, p.y, w, h, 0, 0, w, h, bits, info, DIB_RGB_COLORS, SRCCOPY);
        break;
    }
}

// Title style record:
//   0  u32 shadow colour   4 u32 text colour   8 u32 alignment (0 left, else right)
//   12 LOGFONT (60 bytes)
void DrawTitle(HDC dc, const char* title, const uint8_t* style) {
    LOGFONTA font;
    memcpy(&font, style + 12, sizeof font);
    // The face name is copied out and terminated in place, so a record without a zero there is cut
    // at its last character.
    font.lfFaceName[sizeof font.lfFaceName - 1] = 0;
    OwnedGdiObject handle(CreateFontIndirectA(&font));
    // Without a font the text takes the DC's current one, and nothing is reselected afterwards.
    HGDIOBJ oldFont = handle.handle ? SelectObject(dc, handle.handle) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // A nonzero alignment word right-aligns both passes against r.right; DT_NOPREFIX keeps '&' in
    // the title as it is.
    UINT format = DT_NOCLIP | DT_NOPREFIX | (LoadU32(style + 8) ? DT_RIGHT : 0);
    // The shadow first, 4 pixels right of and below the text's left edge;
    // both share the right edge.
    RECT r = {14, 14, gRun.screenWidth - 14, gRun.screenHeight - 14};
    // The shadow, drawn first, lies under the text drawn next; the transparent mode keeps it
    // visible around the glyphs.
    SetTextColor(dc, LoadU32(style));
    DrawTextA(dc, title, -1, &r, format);
    // On a 1024-wide screen the text box spans 10 to 1010 and the shadow's 14 to 1010.
    r.left = r.top = 10;
    SetTextColor(dc, LoadU32(style + 4));
    DrawTextA(dc, title, -1, &r, format);
    // The old font goes back before the owner deletes the new one.
    if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace


void PaintBackground(HWND window, const uint8_t* config, const uint8_t* bitmapFile,
                     const char* title, const uint8_t* titleStyle) {
    RECT client;
    // The client rectangle, not the paint rectangle, sizes the memory bitmap and the gradient, so
    // a partial repaint draws the same colours in the same places.
    GetClientRect(window, &client);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    uint32_t flags = LoadU32(config + config::kFlags);
    uint32_t c1 = LoadU32(config + config::kColor1);
    uint32_t c2 = LoadU32(config + config::kColor2);
    // The DIB header follows the bitmap file header, which is skipped by its fixed size.
    const uint8_t* dib = bitmapFile ? bitmapFile + kBitmapFileHeaderSize : nullptr;
    bool paletteDisplay = DisplayBits(dc) <= 8;

    // Palette: the bitmap's own for an 8-bit bitmap, else a halftone one.
    OwnedGdiObject palette;
    HPALETTE oldPalette = nullptr;
    if (paletteDisplay) {
        // MakeDibPalette is tried first when there is a bitmap; without a bitmap, or when it gives
        // none, a halftone palette is made.
        if (dib) palette.handle = MakeDibPalette(dc, dib);
        if (!palette.handle) palette.handle = CreateHalftonePalette(dc);
        if (palette.handle) {
            oldPalette = SelectPalette(dc, (HPALETTE)palette.handle, FALSE);
            RealizePalette(dc);
        }
    }

    // Draw into a client-sized memory bitmap when one can be had.
    int width = client.right - client.left, height = client.bottom - client.top;
    // If either the memory DC or the bitmap cannot be made, target stays the window DC and
    // everything is drawn directly.
    OwnedMemoryDc memory(CreateCompatibleDC(dc));
    OwnedGdiObject bitmap(memory.handle ? CreateCompatibleBitmap(dc, width, height) : nullptr);
    HDC target = dc;
    HGDIOBJ oldBitmap = nullptr;
    HPALETTE oldMemoryPalette = nullptr;
    if (memory.handle && bitmap.handle) {
        target = memory.handle;
        oldBitmap = SelectObject(target, bitmap.handle);
        // The same palette is selected into the memory DC as well, so colours drawn there map as
        // they do on screen.
        if (palette.handle) oldMemoryPalette = SelectPalette(target, (HPALETTE)palette.handle, FALSE);
    }

    // Fill, bitmap and title are drawn in this order, each over the one before.
    FillBackground(target, flags, c1, c2, client, ps.rcPaint, paletteDisplay || gRun.nt4);
    if (dib) DrawBitmap(target, flags, dib, client);
    if (title && titleStyle) DrawTitle(target, title, titleStyle);

    if (target != dc) {
        // Only the paint rectangle is copied, at the same coordinates in the memory bitmap and the
        // window.
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, target, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        // The memory DC's own palette and bitmap go back before their owners delete what was
        // selected.
        if (oldMemoryPalette) SelectPalette(target, oldMemoryPalette, FALSE);
        SelectObject(target, oldBitmap);
    }
    // The palette's owner, declared first, deletes the palette after the memory DC and the bitmap
    // are gone.
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    EndPaint(window, &ps);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The wizard frame, null until CreateMainWindow has made it.
    HWND frame = gWindows.wizardWindow;
    switch (message) {
    case WM_PAINT: {
        const uint8_t* config = gPackage.config.data;
        // Painting happens only for a background window with a loaded configuration and while not
        // minimised; otherwise DefWindowProcA handles WM_PAINT.
        if (!config || !(LoadU32(config) & config::kBackgroundWindow) || IsIconic(window)) break;
        PaintBackground(window, config, gPackage.background.data, (const char*)gPackage.title.data,
                        gPackage.titleStyle.data);
        if (frame) RedrawWindow(frame, nullptr, nullptr, RDW_FRAME);
        return 0;
    }
    case WM_ACTIVATEAPP:
        // The frame's caption follows the activation of the application.
        if (frame) PostMessageA(frame, WM_NCACTIVATE, wParam, 0);
        break;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are used by the system and are masked off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
        case SC_RESTORE:
            // The frame is shown normally, and the command still reaches DefWindowProcA.
            if (frame) ShowWindow(frame, SW_SHOWNORMAL);
            break;
        case SC_CLOSE: {
            // Closing the main window is the same as pressing Cancel.
            HWND bar = gMainWindowHooks.buttonBar ? gMainWindowHooks.buttonBar() : nullptr;
            // Cancel is posted to the button bar when the hook gives one, else cancelPage is
            // called; returning 0 keeps DefWindowProcA from closing the window.
            if (bar)
                PostMessageA(bar, WM_COMMAND, IDCANCEL, 0);
            else if (gMainWindowHooks.cancelPage)
                gMainWindowHooks.cancelPage();
            return 0;
        }
        }
        break;
    case kInstanceQueryMessage:
        // A second start of the same program file recognises this process.
        if (wParam == 1 && lParam == 2) return (LRESULT)gRun.pathChecksum;
        break;
    case WM_NCDESTROY:
        // Destroying the main window ends the message loop.
        PostQuitMessage(0);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int CreateMainWindow(int showCommand) {
    (void)showCommand;
    uint32_t flags = ConfigU32(config::kFlags);
    int sw = gRun.screenWidth, sh = gRun.screenHeight;
    DWORD style;
    int x, y, w, h, frameTemplate;
    if (flags & config::kBackgroundWindow) {
        // A background window covering the screen.
        style = ((flags & config::kBackgroundFramed) ? WS_OVERLAPPEDWINDOW : WS_POPUP) | WS_CLIPCHILDREN;
        if (flags & config::kBackgroundMaximised) style |= WS_MAXIMIZE;
        x = y = 0;
        w = sw;
        h = sh;
        frameTemplate = kFrameTemplateOverBackground;
    } else {
        // A framed window whose client area is the page size, centred.
        style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        RECT r = {0, 0, (LONG)(int32_t)ConfigU32(config::kPageWidth),
                  (LONG)(int32_t)ConfigU32(config::kPageHeight)};
        // AdjustWindowRectEx turns the page's client size into the outer size, adding the caption
        // and borders.
        AdjustWindowRectEx(&r, style, FALSE, 0);
        w = r.right - r.left;
        h = r.bottom - r.top;
        // Centred and clamped at 0: on a 640 x 480 screen a 700-wide window starts at x = 0, not
        // -30.
        x = (sw - w) / 2;
        y = (sh - h) / 2;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        frameTemplate = kFrameTemplateInWindow;
    }
    HWND window = CreateWindowExA(0, kMainWindowClass, LookupString(kProgramTitle), style, x, y, w, h,
                                  nullptr, nullptr, gWindows.instance, nullptr);
    if (!window) return 0;
    gWindows.mainWindow = window;
    // The screen centre is recorded whichever kind of window was made.
    gWindows.centreX = sw / 2;
    gWindows.centreY = sh / 2;

    // Without the hook no frame is made and wizardWindow keeps its earlier value.
    if (gMainWindowHooks.createWizardFrame) {
        HWND frame = gMainWindowHooks.createWizardFrame(window, frameTemplate);
        if (!frame) {
            // A missing frame takes the main window down too, so the function fails as a whole.
            DestroyWindow(window);
            gWindows.mainWindow = nullptr;
            return 0;
        }
        gWindows.wizardWindow = frame;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return 1;
}
