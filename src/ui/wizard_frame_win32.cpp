// The wizard's frame: the header, side and button-bar panels with their
// painting, the controls built from the package's layouts, page bodies and
// the buttons' states.
#include "ui/wizard_frame_win32.h"

#include <commctrl.h>
#include <richedit.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "package/control_ids.h"
#include "package/dib.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "run/windows_win32.h"
#include "ui/formatted_text_win32.h"
#include "ui/navigation.h"
#include "ui/paint_win32.h"
#include "ui/wizard_panels.h"

// Shared handles of the wizard's frame. The font is made in the frame's WM_INITDIALOG and deleted
// at its WM_NCDESTROY. Each brush belongs to one panel or page body, is remade by ShowPagePanels
// or SetUpPageBody, and is freed through DeleteBrush.
WizardWindows gWizardWindows;

// A colour field with every bit set means no colour was chosen. Callers then use a system colour
// or leave the control's default colouring alone.
static const COLORREF kNoColour = 0xFFFFFFFF;

// Wizard geometry from the configuration record.
static int WizardWidth() { return (int)ConfigU32(config::kPageWidth); }
static int WizardHeight() { return (int)ConfigU32(config::kPageHeight); }
// The button bar's height is subtracted from the wizard height to get the page area. For example,
// a height of 360 with a bar of 40 leaves 320 rows for the header, side and body.
static int BarHeight() { return (int)ConfigU32(config::kBarHeight); }

// Reads a field of a layout that may be null. A null layout gives 0, so side width and header
// height come out as zero and those panels stay hidden.
static uint32_t LayoutU32(const uint8_t* layout, uint32_t offset) {
    return layout ? LoadU32(layout + offset) : 0;
}

// A negative current page means no page is shown, and the result is null. The size is still
// written as 0 in that case, so callers can store it unconditionally.
const uint8_t* CurrentLayout(uint32_t* size) {
    uint32_t s = 0;
    const uint8_t* l = gWizard.currentPage >= 0 ? PageLayout(gWizard.currentPage, &s) : nullptr;
    if (size) *size = s;
    return l;
}

// Makes a new brush that the caller owns. The value kNoColour selects the given system colour; any
// other value is used as is.
static HBRUSH SolidOrSystem(COLORREF colour, int system) {
    return colour == kNoColour ? CreateSolidBrush(GetSysColor(system)) : CreateSolidBrush(colour);
}

// Resetting the handle to null means a later call on the same field deletes nothing. SetUpPageBody
// and a body's WM_NCDESTROY both free the same two brushes.
static void DeleteBrush(HBRUSH* brush) {
    if (*brush) DeleteObject(*brush);
    *brush = nullptr;
}

// --- Controls -----------------------------------------------------------------

static LRESULT CALLBACK FormattedTextSubclass(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateLayoutControls stores the rich-edit control's previous procedure in the user data
    // right after swapping it. Until that store happens, messages get 0 and reach no procedure.
    WNDPROC previous = (WNDPROC)GetWindowLongPtrA(control, GWLP_USERDATA);
    if (!previous) return 0;
    // Labels are the unboxed rich-edit controls, and only they ask for ENM_SELCHANGE (see
    // CreateLayoutControls). A label with that mask never passes WM_SETFOCUS on.
    if (message == WM_SETFOCUS && (SendMessageA(control, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE)) return 0;
    // While disabled, the control is briefly enabled for the paint or erase pass and then disabled
    // again. After WM_PAINT the whole client area is marked as drawn.
    if ((message == WM_PAINT || message == WM_ERASEBKGND) && !IsWindowEnabled(control)) {
        // A disabled label is drawn like an enabled one.
        EnableWindow(control, TRUE);
        LRESULT r = CallWindowProcA(previous, control, message, wParam, lParam);
        EnableWindow(control, FALSE);
        if (message == WM_PAINT) ValidateRect(control, nullptr);
        return r;
    }
    return CallWindowProcA(previous, control, message, wParam, lParam);
}

// Maps a layout entry's kind to a window class. Kinds 3 to 6 share the button class; their style
// words tell them apart. Kind 15 picks the rich-edit class version from gRun.richEdit20. Unknown
// kinds give null and are skipped.
static const char* ClassOfKind(uint16_t kind) {
    switch (kind) {
    case 1: return "STATIC";
    case 2: return "EDIT";
    case 3: case 4: case 5: case 6: return "BUTTON";
    case 12: return PROGRESS_CLASSA;
    case 15: return gRun.richEdit20 ? "RichEdit20A" : "RICHEDIT";
    default: return nullptr;
    }
}

// Entries lie one after another, kControlEntrySize bytes apart. panel is the colour behind unboxed
// rich-edit labels, and field is the colour of boxed ones. Every control gets the wizard font if
// one exists. Only kind 15 is also subclassed and coloured.
void CreateLayoutControls(HWND parent, uint32_t count, const uint8_t* entries, COLORREF panel,
                          COLORREF field) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + i * layout::kControlEntrySize;
        uint16_t kind = LoadU16(e + layout::kEntryKind);
        const char* cls = ClassOfKind(kind);
        if (!cls) continue;
        int left = (int)LoadU32(e + layout::kEntryLeft), top = (int)LoadU32(e + layout::kEntryTop);
        int right = (int)LoadU32(e + layout::kEntryRight), bottom = (int)LoadU32(e + layout::kEntryBottom);
        int width = right - left, height = bottom - top;
        // A right edge of kFill stretches the control over the page area and keeps its left and
        // top. For example, a 500 by 360 wizard with a 40-pixel bar gives 484 by 310.
        if (right == layout::kFill) {
            width = WizardWidth() - 16;
            height = WizardHeight() - BarHeight() - 10;
        }
        // The entry's 16-bit id becomes the child id. GetDlgItem later finds the buttons, the
        // title texts and the page texts by these ids.
        HWND c = CreateWindowExA(LoadU32(e + layout::kEntryExStyle), cls, "", LoadU32(e + layout::kEntryStyle), left, top,
                                 width, height, parent, (HMENU)(UINT_PTR)LoadU16(e + layout::kEntryId), gWindows.instance,
                                 nullptr);
        // A control that cannot be made is skipped, and the other entries are still created.
        if (!c) continue;
        if (gWizardWindows.font) SendMessageA(c, WM_SETFONT, (WPARAM)gWizardWindows.font, 0);
        if (kind != 15) continue;
        // The inner SetWindowLongPtrA installs the subclass and returns the old procedure. The
        // outer call then keeps that old procedure in the user data for FormattedTextSubclass.
        SetWindowLongPtrA(c, GWLP_USERDATA, (LONG_PTR)SetWindowLongPtrA(c, GWLP_WNDPROC, (LONG_PTR)FormattedTextSubclass));
        bool boxed = LoadU32(e + layout::kEntryOptions) & layout::kEntryBoxed;
        if (boxed) {
            if (field != kNoColour) SendMessageA(c, EM_SETBKGNDCOLOR, 0, field);
            // A little room between the box's edge and its text.
            RECT text;
            GetClientRect(c, &text);
            // Shrinks the formatting rectangle by 4 pixels at the left and right and 2 at the top
            // and bottom. A 200 by 50 client area therefore gives 192 by 46 for text.
            InflateRect(&text, -4, -2);
            SendMessageA(c, EM_SETRECT, 0, (LPARAM)&text);
        } else {
            // Unboxed labels take the panel's colour, or the button face colour, so they blend
            // into the panel behind them.
            SendMessageA(c, EM_SETBKGNDCOLOR, 0, panel == kNoColour ? GetSysColor(COLOR_BTNFACE) : panel);
        }
        DWORD mask = 0;
        // URL detection and ENM_LINK are only requested from the version 2.0 class.
        if (gRun.richEdit20) {
            SendMessageA(c, EM_AUTOURLDETECT, 1, 0);
            mask |= ENM_LINK;
        }
        // ENM_SELCHANGE on labels is what FormattedTextSubclass checks before dropping
        // WM_SETFOCUS.
        if (!boxed) mask |= ENM_SELCHANGE;
        SendMessageA(c, EM_SETEVENTMASK, 0, mask);
    }
}

// Always takes the first child. Destroying it removes it from the list, so the loop ends once the
// panel has no children left. A null panel does nothing.
void DestroyChildControls(HWND panel) {
    if (!panel) return;
    HWND child;
    while ((child = GetWindow(panel, GW_CHILD)) != nullptr) DestroyWindow(child);
}

// Walks the dialog's children in sibling order. A null dialog or font changes nothing.
void ApplyFontToChildren(HWND dialog, HFONT font) {
    if (!dialog || !font) return;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SendMessageA(c, WM_SETFONT, (WPARAM)font, 0);
}

// --- Painting -----------------------------------------------------------------

static void FillRectColour(HDC dc, int l, int t, int w, int h, COLORREF colour) {
    // Turns a position and size into a RECT. For example, 10, 20, 5, 2 gives a RECT of 10, 20, 15,
    // 22.
    RECT r = {l, t, l + w, t + h};
    FillSolidRect(dc, &r, colour);
}

// picture is a packed DIB: the header fields are read at offsets 4 (width), 8 (height) and 14 (bit
// count), and pixels start at DibPixelOffset. The frame and groove use a dark and a light shade
// taken from colour, or the system's 3-D colours when colour is kNoColour.
void PaintPanelPicture(HDC dc, const uint8_t* picture, const RECT* pictureRect, const RECT* grooveRect,
                       COLORREF colour, bool framed) {
    COLORREF dark, light;
    if (colour == kNoColour) {
        dark = GetSysColor(COLOR_BTNSHADOW);
        light = GetSysColor(COLOR_BTNHIGHLIGHT);
    } else {
        // The dark shade halves each channel, so RGB(200, 100, 50) gives RGB(100, 50, 25). The
        // light shade is always white.
        dark = RGB(GetRValue(colour) >> 1, GetGValue(colour) >> 1, GetBValue(colour) >> 1);
        light = RGB(255, 255, 255);
    }
    HPALETTE palette = nullptr, old = nullptr;
    if (picture && pictureRect) {
        uint16_t bits = LoadU16(picture + 14);
        int deviceBits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
        // A palette is only used when both the picture and the display have 8 bits or fewer. An
        // 8-bit picture gets one built from its colour table. Other cases, or a failed build, fall
        // back to the halftone palette.
        if (bits <= 8 && deviceBits <= 8) {
            palette = bits == 8 ? MakeDibPalette(dc, picture) : nullptr;
            if (!palette) palette = CreateHalftonePalette(dc);
            if (palette) {
                old = SelectPalette(dc, palette, FALSE);
                RealizePalette(dc);
            }
        }
        // Source and destination sizes are equal, so the picture is drawn at its natural size from
        // the rectangle's top-left corner. The rectangle's right and bottom edges do not scale it.
        int w = (int)LoadU32(picture + 4), h = (int)LoadU32(picture + 8);
        StretchDIBits(dc, pictureRect->left, pictureRect->top, w, h, 0, 0, w, h,
                      picture + DibPixelOffset(picture), (const BITMAPINFO*)picture, DIB_RGB_COLORS, SRCCOPY);
    }
    // Dark top and left edges and light bottom and right edges give a sunken frame. The dark lines
    // stop one pixel short, so the light edges own the corners.
    if (framed && pictureRect) {
        const RECT& p = *pictureRect;
        FillRectColour(dc, p.left, p.top, p.right - p.left - 1, 1, dark);
        FillRectColour(dc, p.left, p.top, 1, p.bottom - p.top - 1, dark);
        FillRectColour(dc, p.left, p.bottom - 1, p.right - p.left, 1, light);
        FillRectColour(dc, p.right - 1, p.top, 1, p.bottom - p.top, light);
    }
    if (grooveRect) {
        const RECT& g = *grooveRect;
        // A groove exactly 2 pixels wide is vertical: a dark column, then a light one. Any other
        // groove is horizontal: a dark top row and a light bottom row.
        if (g.right == g.left + 2) {
            FillRectColour(dc, g.left, g.top, 1, g.bottom - g.top, dark);
            FillRectColour(dc, g.right - 1, g.top, 1, g.bottom - g.top, light);
        } else {
            FillRectColour(dc, g.left, g.top, g.right - g.left, 1, dark);
            FillRectColour(dc, g.left, g.bottom - 1, g.right - g.left, 1, light);
        }
    }
    // The previous palette goes back into the device context before the temporary one is deleted,
    // because GDI should not delete a palette that is still selected.
    if (palette) {
        SelectPalette(dc, old, FALSE);
        DeleteObject(palette);
    }
}

// Picture number n of the picture list, or null.
static const uint8_t* Picture(uint32_t n) {
    // The picture list starts with a count, followed by a table of 4-byte offsets indexed from 1.
    // For example, with a count of 3, n = 2 reads its offset at byte 8. A zero n, an n past the
    // count, or a zero offset all give null.
    const RecordBlock& list = gPackage.pictures;
    if (!list.data || n == 0 || n > LoadU32(list.data)) return nullptr;
    uint32_t offset = LoadU32(list.data + 4 * n);
    return offset ? list.data + offset : nullptr;
}

static void PaintHeader(HWND panel, HDC dc) {
    const uint8_t* l = CurrentLayout(nullptr);
    if (!l) return;
    RECT r;
    GetClientRect(panel, &r);
    uint32_t flags = LoadU32(l + layout::kFlags);
    // The groove is the panel's bottom two rows. pic is only set when a picture exists.
    RECT groove = {r.left, r.bottom - 2, r.right, r.bottom}, pic;
    const uint8_t* picture = Picture(LoadU32(l + layout::kHeaderPicture));
    if (picture) {
        int w = (int)LoadU32(picture + 4), h = (int)LoadU32(picture + 8);
        int y = 0, margin = 0;
        // A centred picture is also inset from the side by the same vertical gap. For example, a
        // 48-pixel picture in a 60-pixel panel gets y = 6 and x = 6, or x = right - w - 6 when
        // right-aligned. A picture taller than the panel gets a negative y and no margin.
        if (flags & layout::kHeaderPictureCentred) {
            y = (r.bottom - h - r.top) / 2;
            if (y > 0) margin = y;
        }
        int x = margin;
        if (flags & layout::kHeaderPictureRight) x = r.right - w - margin - r.left;
        pic = {x, y, x + w, y + h};
    }
    // Nothing is painted unless the layout names a picture or asks for the groove.
    if (picture || (flags & layout::kHeaderGroove))
        PaintPanelPicture(dc, picture, picture ? &pic : nullptr, (flags & layout::kHeaderGroove) ? &groove : nullptr,
                          LoadU32(l + layout::kHeaderColour), (flags & layout::kHeaderPictureFramed) != 0);
}

static void PaintSide(HWND panel, HDC dc) {
    const uint8_t* l = CurrentLayout(nullptr);
    if (!l) return;
    RECT r;
    GetClientRect(panel, &r);
    uint32_t flags = LoadU32(l + layout::kFlags);
    // The side panel's groove is its rightmost 2 columns. That is exactly 2 pixels wide, so
    // PaintPanelPicture draws it as a vertical groove.
    RECT groove = {r.right - 2, r.top, r.right, r.bottom}, pic;
    const uint8_t* picture = Picture(LoadU32(l + layout::kSidePicture));
    if (picture) {
        int w = (int)LoadU32(picture + 4), h = (int)LoadU32(picture + 8);
        if (flags & layout::kSidePictureCentred) {
            int x = (r.right - w - r.left) / 2, y = (r.bottom - h - r.top) / 2;
            pic = {x, y, x + w, y + h};
        } else {
            // An uncentred picture sits at the top-left. Its rectangle, and so its frame, is cut
            // to the panel's size. For example, a 200 by 400 picture in a 164 by 313 panel gets a
            // 164 by 313 frame.
            pic = {0, 0, w < r.right - r.left ? w : r.right - r.left, h < r.bottom - r.top ? h : r.bottom - r.top};
        }
    }
    if (picture || (flags & layout::kSideGroove))
        PaintPanelPicture(dc, picture, picture ? &pic : nullptr, (flags & layout::kSideGroove) ? &groove : nullptr,
                          LoadU32(l + layout::kSideColour), (flags & layout::kSidePictureFramed) != 0);
}

// Answers a colour message: sets the colours that are not -1 and returns the brush.
static INT_PTR AnswerColour(HDC dc, COLORREF text, COLORREF background, HBRUSH brush) {
    // For the WM_CTLCOLOR messages, the brush returned by a dialog procedure paints the control's
    // background. The text and background colours only change when they are not kNoColour.
    if (text != kNoColour) SetTextColor(dc, text);
    if (background != kNoColour) SetBkColor(dc, background);
    return (INT_PTR)brush;
}

// WM_CTLCOLOREDIT is left out here because PageBodyDefault answers it with the field brush. List
// box and scroll bar colour messages are not answered.
static bool IsColourMessage(UINT m) {
    return m == WM_CTLCOLORMSGBOX || m == WM_CTLCOLORBTN || m == WM_CTLCOLORDLG || m == WM_CTLCOLORSTATIC;
}

// --- Panels -------------------------------------------------------------------

// Header and side panels: one procedure; the creation parameter (kept in
// the panel's user data) says which panel it is.
enum PanelKind : LPARAM { kSidePanel = 0, kHeaderPanel = 1 };

// The creation parameter, kHeaderPanel or kSidePanel, is kept in the user data. Both panels start
// hidden; ShowPagePanels shows them when the current layout gives them a size.
static INT_PTR CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(panel, GWLP_USERDATA, lParam);
        ShowWindow(panel, SW_HIDE);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG see a user data of 0 and are treated as coming to
    // the side panel.
    bool header = GetWindowLongPtrA(panel, GWLP_USERDATA) == kHeaderPanel;
    const uint8_t* l = CurrentLayout(nullptr);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(panel, &ps);
        if (header)
            PaintHeader(panel, dc);
        else
            PaintSide(panel, dc);
        EndPaint(panel, &ps);
        return TRUE;
    }
    // Clearing the global handle and freeing the brush means ShowPagePanels and RenderPageTitle
    // skip a panel that is gone.
    case WM_NCDESTROY:
        (header ? gWizardPanels.header : gWizardPanels.side) = nullptr;
        DeleteBrush(header ? &gWizardWindows.headerBrush : &gWizardWindows.sideBrush);
        break;
    default:
        if (!IsColourMessage(message) || !l) break;
        // The header answers when either its text colour or its background colour is set. The
        // unset one is left as it is. The side panel only answers for its background colour.
        if (header && !(LayoutU32(l, layout::kHeaderTextColour) == kNoColour &&
                        LayoutU32(l, layout::kHeaderColour) == kNoColour))
            return AnswerColour((HDC)wParam, LayoutU32(l, layout::kHeaderTextColour), LayoutU32(l, layout::kHeaderColour),
                                gWizardWindows.headerBrush);
        if (!header && LayoutU32(l, layout::kSideColour) != kNoColour)
            return AnswerColour((HDC)wParam, kNoColour, LayoutU32(l, layout::kSideColour), gWizardWindows.sideBrush);
        break;
    }
    // Every message the switch does not answer gets its return value from HandleRichEditNotify.
    return HandleRichEditNotify(panel, message, wParam, lParam);
}

// True unless the bar's button id is there but hidden or disabled.
static bool Pressable(HWND bar, int id) {
    // A missing button counts as pressable, so only a button that exists but cannot be pressed
    // blocks its command.
    HWND button = GetDlgItem(bar, id);
    return !button || (IsWindowVisible(button) && IsWindowEnabled(button));
}

// Button bar: Back, Next, Cancel and the groove along its top.
static INT_PTR CALLBACK ButtonBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar colour is read again on every message, so the brush and the answers follow the
    // configuration record.
    COLORREF barColour = ConfigU32(config::kBarColor);
    switch (message) {
    case WM_INITDIALOG: {
        // The bar records itself during creation, before FrameProc's CreateDialogParamA call
        // returns. Its controls come from the configuration record's own entry table.
        gWizardPanels.bar = bar;
        gWizardWindows.barBrush = barColour == kNoColour ? nullptr : CreateSolidBrush(barColour);
        uint32_t count = ConfigU32(config::kBarEntryCount);
        if (count) CreateLayoutControls(bar, count, gPackage.config.data + ConfigU32(config::kBarEntries), barColour, kNoColour);
        gWizardWindows.next = GetDlgItem(bar, kNextButton);
        gWizardWindows.cancel = GetDlgItem(bar, kCancelButton);
        SetDlgItemTextA(bar, kBackButton, LookupString(kBackCaption));
        SetDlgItemTextA(bar, kNextButton, LookupString(kNextCaption));
        SetDlgItemTextA(bar, kCancelButton, LookupString(kQuitCaption));
        // Places the bar across the bottom strip. For example, H = 360 and B = 40 put it at y =
        // 320 with a height of 40.
        MoveWindow(bar, 0, WizardHeight() - BarHeight(), WizardWidth(), BarHeight(), TRUE);
        return TRUE;
    }
    case WM_PAINT:
        if (ConfigU32(config::kFlags2) & config::kBarGroove) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(bar, &ps);
            RECT r;
            GetClientRect(bar, &r);
            r.bottom = r.top + 2;
            PaintPanelPicture(dc, nullptr, nullptr, &r, barColour, false);
            EndPaint(bar, &ps);
            return TRUE;
        }
        break;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Next and Back act only while a person could press them: a page
        // that disabled Next (a declined licence) keeps the user on it.
        if ((id == kNextButton || id == kBackButton) && !Pressable(bar, id)) return TRUE;
        // The page may veto a button first.
        if (gWizardPanels.body && SendMessageA(gWizardPanels.body, WM_COMMAND, wParam, lParam)) return TRUE;
        if (id == kNextButton || id == kBackButton) {
            // The button's id itself becomes the page result.
            gWizard.pageResult = id;
        } else if (id == kCancelButton) {
            // With kCancelWithoutQuestion in the button mask, Cancel ends the page at once.
            // Otherwise it needs no cancel lock, no noCancel, and a yes to the question. Only then
            // are both the wizard and the run marked aborted.
            if (gWizard.buttonMask & kCancelWithoutQuestion) {
                gWizard.pageResult = kPageCancel;
            } else if (!gWizard.cancelLock && !gInstallRun.noCancel &&
                       AskThenInform(kCancelSetupQuestion.item, kSetupNotFinishedNotice.item)) {
                gWizard.pageResult = kPageCancel;
                gWizard.aborted = true;
                gRun.aborted = true;
            }
        }
        // Every command counts as handled, including a Cancel the user declined.
        return TRUE;
    }
    case WM_NCDESTROY:
        gWizardPanels.bar = nullptr;
        // The cached Next and Cancel handles die with the bar.
        gWizardWindows.next = gWizardWindows.cancel = nullptr;
        DeleteBrush(&gWizardWindows.barBrush);
        break;
    default:
        // The bar only answers colour messages when it has a colour and its brush was made.
        if (IsColourMessage(message) && barColour != kNoColour && gWizardWindows.barBrush)
            return AnswerColour((HDC)wParam, kNoColour, barColour, gWizardWindows.barBrush);
        break;
    }
    return HandleRichEditNotify(bar, message, wParam, lParam);
}

// --- Frame --------------------------------------------------------------------

static INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        gWizardPanels.frame = frame;
        gWindows.wizardWindow = frame;
        int W = WizardWidth(), H = WizardHeight();
        // With a background window, AdjustWindowRectEx turns the W by H client size into a window
        // size using the fixed style value. The window is centred on gWindows.centreX and centreY.
        // Right and bottom are clamped to the owner's size before left and top, so a frame larger
        // than the owner ends up at 0.
        if (ConfigU32(config::kFlags) & config::kBackgroundWindow) {
            RECT outer = {0, 0, W, H};
            AdjustWindowRectEx(&outer, 0x80C80080, FALSE, 0);
            int w = outer.right - outer.left, h = outer.bottom - outer.top;
            RECT main;
            GetWindowRect(GetParent(frame) ? GetParent(frame) : GetWindow(frame, GW_OWNER), &main);
            int mw = main.right - main.left, mh = main.bottom - main.top;
            int x = gWindows.centreX - w / 2, y = gWindows.centreY - h / 2;
            // For example, w = 520, mw = 800 and centreX = 700 give x = 440, which is clamped to
            // 800 - 520 = 280.
            if (x > mw - w) x = mw - w;
            if (y > mh - h) y = mh - h;
            if (x < 0) x = 0;
            if (y < 0) y = 0;
            SetWindowPos(frame, nullptr, x, y, w, h, SWP_NOZORDER);
        } else {
            // Without a background window, the frame's whole window, caption included, is W by H
            // at the origin.
            SetWindowPos(frame, nullptr, 0, 0, W, H, SWP_NOZORDER);
        }
        LOGFONTA font;
        // The font comes as raw LOGFONTA bytes in the configuration record. The face name's last
        // character is forced to 0 so the name is always terminated.
        memcpy(&font, gPackage.config.data + config::kFont, sizeof font);
        font.lfFaceName[LF_FACESIZE - 1] = 0;
        gWizardWindows.font = CreateFontIndirectA(&font);
        // Header and side use the same template and are told apart by the creation parameter. The
        // bar registers itself in its WM_INITDIALOG, so its handle is not stored here.
        gWizardPanels.header =
            CreateDialogParamA(gWindows.instance, MAKEINTRESOURCEA(kPanelTemplate), frame, PanelProc, kHeaderPanel);
        gWizardPanels.side =
            CreateDialogParamA(gWindows.instance, MAKEINTRESOURCEA(kPanelTemplate), frame, PanelProc, kSidePanel);
        CreateDialogParamA(gWindows.instance, MAKEINTRESOURCEA(kPageTemplate), frame, ButtonBarProc, 0);
        // Posts an activation of the non-client area, so the caption is drawn as active.
        PostMessageA(frame, WM_NCACTIVATE, TRUE, 0);
        return TRUE;
    }
    case WM_COMMAND:
        // Commands that reach the frame are posted on to the bar, so they are handled later, after
        // this message returns.
        if (gWizardPanels.bar) PostMessageA(gWizardPanels.bar, WM_COMMAND, wParam, lParam);
        return TRUE;
    case WM_SYSCOMMAND:
        // Minimising the wizard minimises the main window instead. The message then goes on to
        // HandleRichEditNotify.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && gWindows.mainWindow) ShowWindow(gWindows.mainWindow, SW_MINIMIZE);
        // Closing the frame becomes a Cancel press, so it gets the same question and locks as the
        // button. Returning TRUE with a result of 0 marks the close as handled.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            if (gWizardPanels.bar)
                PostMessageA(gWizardPanels.bar, WM_COMMAND, kCancelButton, 0);
            else
                gWizard.pageResult = kPageCancel;
            SetWindowLongPtrA(frame, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    case WM_NCDESTROY:
        if (gWizardWindows.font) DeleteObject(gWizardWindows.font);
        gWizardWindows.font = nullptr;
        gWizardPanels.frame = nullptr;
        gWindows.wizardWindow = nullptr;
        break;
    }
    return HandleRichEditNotify(frame, message, wParam, lParam);
}

// Creates the frame modelessly. Its WM_INITDIALOG creates the panels and the bar.
HWND CreateWizardFrame(HWND owner, int templateId) {
    return CreateDialogParamA(gWindows.instance, MAKEINTRESOURCEA(templateId), owner, FrameProc, 0);
}

void RenderPageTitle(int page) {
    if (!gWizardPanels.header) return;
    const char* title = LookupString(PageTitle(page));
    char* bold = nullptr;
    // The 8 extra bytes hold "<b>" (3), "</b>" (4) and the terminator (1). For example, "Setup"
    // needs 13 bytes. If allocation fails, the plain title is shown.
    if (title[0] != '<') {  // a title without its own tags is shown bold
        size_t size = strlen(title) + 8;
        bold = (char*)AllocBlock(size);
        if (bold) {
            CopyBounded(bold, size, "<b>");
            AppendBounded(bold, size, title);
            AppendBounded(bold, size, "</b>");
            title = bold;
        }
    }
    RenderFormattedText(GetDlgItem(gWizardPanels.header, kTitleText), title);
    RenderFormattedText(GetDlgItem(gWizardPanels.header, kSubtitleText), LookupString(PageSubtitle(page)));
    FreeBlock(bold);
}

// --- Page bodies --------------------------------------------------------------

BOOL SetUpPageBody(HWND body) {
    // Records the body and its layout for PageBodyDefault and replaces the body and field brushes.
    // The body is placed right of the side panel and below the header.
    uint32_t size = 0;
    const uint8_t* l = CurrentLayout(&size);
    gWizardPanels.body = body;
    gWizardPanels.layout = l;
    gWizardPanels.layoutSize = size;
    DeleteBrush(&gWizardWindows.bodyBrush);
    DeleteBrush(&gWizardWindows.fieldBrush);
    gWizardWindows.bodyBrush = SolidOrSystem(LayoutU32(l, layout::kBodyColour), COLOR_BTNFACE);
    gWizardWindows.fieldBrush = SolidOrSystem(LayoutU32(l, layout::kFieldColour), COLOR_WINDOW);
    if (l && LoadU16(l + layout::kBodyCount))
        CreateLayoutControls(body, LoadU16(l + layout::kBodyCount), l + LoadU32(l + layout::kBodyEntries),
                             LayoutU32(l, layout::kBodyColour), LayoutU32(l, layout::kFieldColour));
    int S = (int)LayoutU32(l, layout::kSideWidth), T = (int)LayoutU32(l, layout::kHeaderHeight);
    // For example, W 500, H 360, B 40, S 160 and T 60 give a 340 by 260 body at (160, 60).
    MoveWindow(body, S, T, WizardWidth() - S, WizardHeight() - BarHeight() - T, TRUE);
    return TRUE;
}

INT_PTR PageBodyDefault(HWND body, UINT message, WPARAM wParam, LPARAM lParam) {
    // Each row answers with its own pair of colours; with both of them -1 the
    // system's defaults stay.
    const uint8_t* l = gWizardPanels.layout;
    // An answer is given when the text colour or the named background is set. With both at
    // kNoColour, the system's colours stay.
    auto chosen = [l](uint32_t background) {
        return l && !(LayoutU32(l, layout::kBodyTextColour) == kNoColour && LayoutU32(l, background) == kNoColour);
    };
    if (message == WM_CTLCOLOREDIT) {
        if (chosen(layout::kFieldColour))
            return AnswerColour((HDC)wParam, LayoutU32(l, layout::kBodyTextColour), LayoutU32(l, layout::kFieldColour),
                                gWizardWindows.fieldBrush);
    } else if (IsColourMessage(message) && chosen(layout::kBodyColour)) {
        return AnswerColour((HDC)wParam, LayoutU32(l, layout::kBodyTextColour), LayoutU32(l, layout::kBodyColour),
                            gWizardWindows.bodyBrush);
    }
    // Globals are only cleared when they still refer to this body. The body and field brushes are
    // freed in every case.
    if (message == WM_NCDESTROY) {
        if (gWizardPanels.body == body) gWizardPanels.body = nullptr;
        if (gWizardWindows.progressPage == body) gWizardWindows.progressPage = gWizardWindows.progressBar = nullptr;
        DeleteBrush(&gWizardWindows.bodyBrush);
        DeleteBrush(&gWizardWindows.fieldBrush);
    }
    return HandleRichEditNotify(body, message, wParam, lParam);
}

// --- Navigation ---------------------------------------------------------------

void SetButtonState(uint32_t mask) {
    // The mask is stored even without a bar, so gWizard keeps the state the page asked for.
    gWizard.buttonMask = mask;
    HWND bar = gWizardPanels.bar;
    if (!bar) return;
    EnableWindow(GetDlgItem(bar, kBackButton), (mask & kButtonBack) != 0);
    EnableWindow(GetDlgItem(bar, kNextButton), (mask & kButtonNext) != 0);
    EnableWindow(GetDlgItem(bar, kCancelButton), (mask & kButtonCancel) != 0);
}

// Any value other than the three button flags changes nothing.
void SetButtonCaption(uint32_t button, int item) {
    int id = button == kButtonBack     ? kBackButton
             : button == kButtonNext   ? kNextButton
             : button == kButtonCancel ? kCancelButton
                                       : 0;
    if (id && gWizardPanels.bar) SetDlgItemTextA(gWizardPanels.bar, id, LookupString(kButtonStrings, item));
}

// Puts 1 in the message result. ButtonBarProc's SendMessageA gets that nonzero value back, so
// Next, Back or Cancel is dropped.
BOOL VetoCommand(HWND body) {
    SetWindowLongPtrA(body, DWLP_MSGRESULT, 1);
    return TRUE;
}

// Gives 0 while no language is selected.
uint32_t PageOptions() {
    return gPackage.currentLanguage ? LoadU32(gPackage.currentLanguage + lang::kPageOptions) : 0;
}

// Needs a selected language, because currentLanguage is not checked here.
const uint8_t* Sequence() { return gPackage.currentLanguage + lang::kPageSequence; }

// The captions and button texts are reset to their defaults for each page, so a page that changes
// them must do so after this call.
void SetUpPage(HWND body, uint32_t mask) {
    int n = gWizard.currentPage;
    gWizardPanels.body = body;
    ClearLinkTables();
    if (gWindows.mainWindow) SetWindowTextA(gWindows.mainWindow, LookupString(kProgramTitle));
    const char* title = LookupString(PageTitle(n));
    // An empty title leaves the frame untouched and the main window showing only the program
    // title. A non-empty one goes into the frame caption, or into the main window caption as
    // "program - title" when kTitleInCaption is set.
    if (*title) {
        bool inCaption = (PageOptions() & lang::kTitleInCaption) != 0;
        if (ConfigU32(config::kFlags) & config::kBackgroundWindow) {
            SetWindowTextA(gWizardPanels.frame, inCaption ? title : LookupString(kProgramTitle));
        } else if (inCaption && gWindows.mainWindow) {
            char caption[1024];
            CopyBounded(caption, sizeof caption, LookupString(kProgramTitle));
            AppendBounded(caption, sizeof caption, " - ");
            AppendBounded(caption, sizeof caption, title);
            SetWindowTextA(gWindows.mainWindow, caption);
        }
    }
    // Up to four page texts, at ids kPageText to kPageText + 3. A missing control is skipped.
    for (int i = 0; i < 4; ++i) {
        HWND c = GetDlgItem(body, kPageText + i);
        if (c) RenderFormattedText(c, LookupString(PageText(n, i)));
    }
    SetButtonCaption(kButtonBack, kBackCaption.item);
    SetButtonCaption(kButtonNext, kNextCaption.item);
    SetButtonCaption(kButtonCancel, kQuitCaption.item);
    // The mask the page asks for goes through EffectiveButtonMask before the buttons are enabled.
    SetButtonState(EffectiveButtonMask(gWizard, mask));
}

void GoToPage(int page) { GoToPageIn(&gWizard, Sequence(), page); }

// Rebuilds the header and side for the current layout. A zero header height or side width hides
// that panel. The header sits at (S, 0) with a size of W - S by T. The side sits at the origin
// with a size of S by H - B.
void ShowPagePanels() {
    uint32_t size = 0;
    const uint8_t* l = CurrentLayout(&size);
    int W = WizardWidth(), H = WizardHeight(), B = BarHeight();
    int S = (int)LayoutU32(l, layout::kSideWidth), T = (int)LayoutU32(l, layout::kHeaderHeight);
    int n = gWizard.currentPage;
    gWizardPanels.layout = l;
    gWizardPanels.layoutSize = size;

    // Header panel with its controls, title and subtitle.
    DeleteBrush(&gWizardWindows.headerBrush);
    // The old header controls are always removed, even when the new layout has no header.
    DestroyChildControls(gWizardPanels.header);
    if (T && gWizardPanels.header) {
        gWizardWindows.headerBrush = SolidOrSystem(LayoutU32(l, layout::kHeaderColour), COLOR_BTNFACE);
        if (LoadU16(l + layout::kHeadCount))
            CreateLayoutControls(gWizardPanels.header, LoadU16(l + layout::kHeadCount), l + LoadU32(l + layout::kHeadEntries),
                                 LayoutU32(l, layout::kHeaderColour), kNoColour);
        RenderPageTitle(n);
        SetWindowPos(gWizardPanels.header, nullptr, S, 0, W - S, T, SWP_NOZORDER);
        ShowWindow(gWizardPanels.header, SW_SHOW);
        UpdateWindow(gWizardPanels.header);
    } else if (gWizardPanels.header) {
        ShowWindow(gWizardPanels.header, SW_HIDE);
    }
    DeleteBrush(&gWizardWindows.sideBrush);
    if (S && gWizardPanels.side) {
        gWizardWindows.sideBrush = SolidOrSystem(LayoutU32(l, layout::kSideColour), COLOR_BTNFACE);
        SetWindowPos(gWizardPanels.side, nullptr, 0, 0, S, H - B, SWP_NOZORDER);
        ShowWindow(gWizardPanels.side, SW_SHOW);
        UpdateWindow(gWizardPanels.side);
    } else if (gWizardPanels.side) {
        ShowWindow(gWizardPanels.side, SW_HIDE);
    }
    // The final invalidation repaints the pictures and grooves from the new layout, because their
    // painting reads CurrentLayout.
    if (T && gWizardPanels.header) InvalidateRect(gWizardPanels.header, nullptr, TRUE);
    if (S && gWizardPanels.side) InvalidateRect(gWizardPanels.side, nullptr, TRUE);
}
