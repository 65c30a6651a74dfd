// Formatted text on real rich edit controls: the formats read back per
// character, default colours from the page layout, labels that disable
// themselves, links and the shared notification handler.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "run/ui_hooks.h"
#include "ui/formatted_text_win32.h"
#include "ui/wizard_panels.h"
#include "variables/variables.h"

namespace {

const char kPanelClass[] = "SetupkitFormattedTextTestPanel";
// Counts EN_SELCHANGE notifications that reach any panel window.
int gSelChangeNotices = 0;

// Window procedure of the test panels. It counts selection notices from child rich edit controls
// and hands everything else to the default handling.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && ((const NMHDR*)lParam)->code == EN_SELCHANGE) ++gSelChangeNotices;
    return DefWindowProcA(window, message, wParam, lParam);
}

struct OpenedDocument {
    std::string target, extension;
};
std::vector<OpenedDocument> gOpened;
// Takes the place of gOpenDocument, so clicked links are recorded instead of opened.
void RecordOpen(const char* target, const char* extension) { gOpened.push_back({target, extension}); }

// Resolves variables in place. "#Docs#" in any letter case becomes "C:\Docs", and any other name
// is emptied. This is how "#Docs#\guide.pdf" is expected to open as "C:\Docs\guide.pdf".
void TestResolver(char* buffer) {
    if (_stricmp(buffer, "#Docs#") == 0) strcpy(buffer, "C:\\Docs");
    else buffer[0] = '\0';
}

// A read-only multiline child with no scrolling style: the kind of fixed label that rendering
// disables.
const DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY;
// Long enough that a 200-pixel control shows its vertical scroll bar.
const char kLongText[] =
    "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n17\r\n"
    "18\r\n19\r\n20\r\n21\r\n22\r\n23\r\n24\r\n25\r\n26\r\n27\r\n28\r\n29\r\n30\r\n31\r\n32";

class FormattedText : public ::testing::Test {
  protected:
    // Loads both rich edit libraries once for the suite by full system-folder path, which
    // registers their window classes. RICHED32.DLL may be missing, and VersionOneControl then
    // skips.
    static void SetUpTestSuite() {
        char path[MAX_PATH];
        GetSystemDirectoryA(path, MAX_PATH);
        std::string system = path;
        riched20_ = LoadLibraryA((system + "\\RICHED20.DLL").c_str());
        riched32_ = LoadLibraryA((system + "\\RICHED32.DLL").c_str());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PanelProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kPanelClass;
        RegisterClassA(&wc);
    }

    void SetUp() override {
        ASSERT_NE(riched20_, nullptr);
        ClearLinkTables();
        ResetWizardPanels();
        gOpened.clear();
        gSelChangeNotices = 0;
        // The document opener and variable resolver are saved here and restored in TearDown, so
        // the test hooks do not leak into other suites.
        savedOpen_ = gOpenDocument;
        savedResolver_ = gUi.resolveVariable;
        gOpenDocument = RecordOpen;
        gUi.resolveVariable = TestResolver;

        frame_ = CreateWindowExA(0, kPanelClass, "formatted text", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        header_ = Panel(0, 0, 600, 60);
        body_ = Panel(0, 60, 600, 300);
        // RenderFormattedText picks a control's default colour from which of these panels is its
        // parent.
        gWizardPanels.frame = frame_;
        gWizardPanels.header = header_;
        gWizardPanels.body = body_;
    }

    void TearDown() override {
        ClearLinkTables();
        ResetWizardPanels();
        gOpenDocument = savedOpen_;
        gUi.resolveVariable = savedResolver_;
        if (frame_) DestroyWindow(frame_);
    }

    // Panels use PanelProc, so notifications from their child controls are counted.
    HWND Panel(int x, int y, int w, int h) {
        return CreateWindowExA(0, kPanelClass, "", WS_CHILD | WS_VISIBLE, x, y, w, h, frame_, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }

    HWND Control(const char* cls, DWORD style = kLabelStyle, HWND parent = nullptr) {
        // Every control gets id 1000, the same id ClickLink puts in idFrom.
        HWND c = CreateWindowExA(0, cls, "", style, 8, 8, 400, 200, parent ? parent : body_,
                                 (HMENU)(INT_PTR)1000, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(c, nullptr) << cls;
        // The wizard gives every control its font; without one a rich edit
        // control starts with the bold system font.
        SendMessageA(c, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
        return c;
    }

    // Sets the current page layout with the given body and header text colours.
    void UseLayout(uint32_t bodyText, uint32_t headerText) {
        // The layout is zeroed first, and offset 4 is set to 0xFFFFFFFF. The two colour fields are
        // then written at their layout offsets.
        memset(layout_, 0, sizeof layout_);
        StoreU32(layout_ + 0x04, 0xFFFFFFFF);
        StoreU32(layout_ + kLayoutBodyTextColour, bodyText);
        StoreU32(layout_ + kLayoutHeaderTextColour, headerText);
        gWizardPanels.layout = layout_;
        gWizardPanels.layoutSize = sizeof layout_;
    }

    static HMODULE riched20_, riched32_;
    HWND frame_ = nullptr, header_ = nullptr, body_ = nullptr;
    // gWizardPanels.layout points into this buffer, so it must live as long as the fixture.
    uint8_t layout_[56];
    void (*savedOpen_)(const char*, const char*) = nullptr;
    VariableResolver savedResolver_ = nullptr;
};

HMODULE FormattedText::riched20_ = nullptr;
HMODULE FormattedText::riched32_ = nullptr;

std::string WindowText(HWND control) {
    char text[1024] = "";
    GetWindowTextA(control, text, sizeof text);
    return text;
}

// Counts characters rather than bytes. In a version 2 control a CR LF pair counts as one
// character.
LONG TextLength(HWND control) {
    GETTEXTLENGTHEX query = {GTL_NUMCHARS | GTL_PRECISE, CP_ACP};
    return (LONG)SendMessageA(control, EM_GETTEXTLENGTHEX, (WPARAM)&query, 0);
}

// Selects the single character at position and reads the selection's format. The control's
// selection is moved as a side effect.
CHARFORMATA FormatAt(HWND control, LONG position) {
    CHARRANGE range = {position, position + 1};
    SendMessageA(control, EM_EXSETSEL, 0, (LPARAM)&range);
    CHARFORMATA f = {};
    f.cbSize = sizeof f;
    SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&f);
    return f;
}

// One character per position of the control's text: 'x' where the effect is
// on, '.' where it is off.
std::string EffectMap(HWND control, DWORD effect) {
    std::string map;
    // Example: "Welcome." with the first seven characters bold gives "xxxxxxx.".
    for (LONG i = 0, n = TextLength(control); i < n; ++i) map += (FormatAt(control, i).dwEffects & effect) ? 'x' : '.';
    return map;
}

// The text colour of each character; "auto" where the system colour applies.
std::vector<std::string> ColourMap(HWND control) {
    std::vector<std::string> colours;
    for (LONG i = 0, n = TextLength(control); i < n; ++i) {
        CHARFORMATA f = FormatAt(control, i);
        char hex[16];
        // COLORREF keeps red in the low byte, so red prints as "0000FF" and blue as "FF0000".
        snprintf(hex, sizeof hex, "%06lX", (unsigned long)f.crTextColor);
        colours.push_back((f.dwEffects & CFE_AUTOCOLOR) ? "auto" : hex);
    }
    return colours;
}

std::vector<LONG> HeightMap(HWND control) {
    std::vector<LONG> heights;
    // yHeight is in twips (20 per point), so a 12-point character reads 240.
    for (LONG i = 0, n = TextLength(control); i < n; ++i) heights.push_back(FormatAt(control, i).yHeight);
    return heights;
}

CHARRANGE Selection(HWND control) {
    CHARRANGE range = {};
    SendMessageA(control, EM_EXGETSEL, 0, (LPARAM)&range);
    return range;
}

// Sends the handler what a rich edit control sends its parent on a link click.
LRESULT ClickLink(HWND parent, HWND control, LONG start, LONG end, UINT mouse = WM_LBUTTONUP) {
    ENLINK link = {};
    link.nmhdr.hwndFrom = control;
    link.nmhdr.idFrom = 1000;
    link.nmhdr.code = EN_LINK;
    link.msg = mouse;
    link.chrg.cpMin = start;
    link.chrg.cpMax = end;
    // Calls the shared handler directly with the WM_NOTIFY a rich edit control would send on a
    // link click.
    return HandleRichEditNotify(parent, WM_NOTIFY, 1000, (LPARAM)&link);
}

TEST_F(FormattedText, EffectsAndSizesPerCharacter) {
    HWND c = Control("RichEdit20A");
    RenderFormattedText(c, "<b><fontsize=12>Welcome</font></b>.");
    EXPECT_EQ(WindowText(c), "Welcome.");
    EXPECT_EQ(EffectMap(c, CFE_BOLD), "xxxxxxx.");
    std::vector<LONG> heights = HeightMap(c);
    ASSERT_EQ(heights.size(), 8u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(heights[i], 240) << i;
    // The trailing '.' lies outside the size tag and keeps the control's own font height.
    EXPECT_NE(heights[7], 240);

    RenderFormattedText(c, "<b>b</b><i>i</i><u>u</u><s>s</s><fontsize=1a2>t</font><fontsize=>z</font>n");
    EXPECT_EQ(WindowText(c), "biustzn");
    EXPECT_EQ(EffectMap(c, CFE_BOLD), "x......");
    EXPECT_EQ(EffectMap(c, CFE_ITALIC), ".x.....");
    EXPECT_EQ(EffectMap(c, CFE_UNDERLINE), "..x....");
    EXPECT_EQ(EffectMap(c, CFE_STRIKEOUT), "...x...");
    // Index 4 is 't', formatted with "1a2", and it is expected at 240 twips, the same as size 12.
    // The empty size gives 'z' no expected height.
    EXPECT_EQ(HeightMap(c)[4], 240);
    // Tags are case-blind; unknown tags and stray closings stay as text.
    RenderFormattedText(c, "<B>x</b>a<x>b</i>");
    EXPECT_EQ(WindowText(c), "xa<x>b</i>");
    EXPECT_EQ(EffectMap(c, CFE_BOLD), "x.........");
}

TEST_F(FormattedText, ColoursAndOverlapsInClosingOrder) {
    HWND c = Control("RichEdit20A");
    RenderFormattedText(c, "<black>k</black><white>w</white><red>r</red><green>g</green><blue>b</blue>n");
    // Order is black, white, red, green, blue, then the untagged 'n' with the system colour.
    std::vector<std::string> expected = {"000000", "FFFFFF", "0000FF", "00FF00", "FF0000", "auto"};
    EXPECT_EQ(ColourMap(c), expected);

    // The blue run closes first and is applied first; red covers all three.
    RenderFormattedText(c, "<red>x<blue>y</blue>z</red>");
    // Blue closes first and is applied to 'y'. Red, closing later, is then applied over all three
    // characters and wins.
    expected = {"0000FF", "0000FF", "0000FF"};
    EXPECT_EQ(ColourMap(c), expected);
    RenderFormattedText(c, "<blue>x<red>y</red>z</blue>");
    expected = {"FF0000", "FF0000", "FF0000"};
    EXPECT_EQ(ColourMap(c), expected);
    // A tag left open formats the rest of the text.
    RenderFormattedText(c, "a<green>bc");
    expected = {"auto", "00FF00", "00FF00"};
    EXPECT_EQ(ColourMap(c), expected);
}

TEST_F(FormattedText, DefaultColourFromThePageLayout) {
    UseLayout(0x00123456, 0x00654321);
    HWND inBody = Control("RichEdit20A");
    HWND inHeader = Control("RichEdit20A", kLabelStyle, header_);
    HWND inFrame = Control("RichEdit20A", kLabelStyle, frame_);
    // A body control takes the body colour for untagged text, while tagged runs keep their own
    // colour.
    std::vector<std::string> expected = {"123456", "0000FF", "123456"};
    RenderFormattedText(inBody, "a<red>b</red>c");
    EXPECT_EQ(ColourMap(inBody), expected);
    RenderFormattedText(inHeader, "ab");
    expected = {"654321", "654321"};
    EXPECT_EQ(ColourMap(inHeader), expected);
    RenderFormattedText(inFrame, "ab");
    expected = {"auto", "auto"};
    // A control whose parent is the frame, neither body nor header, gets no default colour.
    EXPECT_EQ(ColourMap(inFrame), expected);

    // -1 and a missing layout mean no default colour.
    UseLayout(0xFFFFFFFF, 0x00654321);
    HWND second = Control("RichEdit20A");
    RenderFormattedText(second, "ab");
    // A body colour of 0xFFFFFFFF leaves untagged text on the system colour.
    EXPECT_EQ(ColourMap(second), expected);
    gWizardPanels.layout = nullptr;
    HWND third = Control("RichEdit20A", kLabelStyle, header_);
    RenderFormattedText(third, "ab");
    EXPECT_EQ(ColourMap(third), expected);
}

TEST_F(FormattedText, LinksAreMarkedAndRemembered) {
    HWND c = Control("RichEdit20A");
    RenderFormattedText(c, "see <LINK=readme.txt>Read me</LINK> or <link=>x</link>");
    EXPECT_EQ(WindowText(c), "see Read me or x");
    // An empty target still marks its text as a link; it just gets no table entry.
    EXPECT_EQ(EffectMap(c, CFE_LINK), "....xxxxxxx....x");
    ASSERT_NE(FindLinkTarget(c, 4), nullptr);
    EXPECT_STREQ(FindLinkTarget(c, 4), "readme.txt");
    EXPECT_EQ(FindLinkTarget(c, 15), nullptr);  // empty target: no entry
    EXPECT_EQ(FindLinkTarget(c, 0), nullptr);
    // A read-only label with a link stays enabled so it can be clicked.
    EXPECT_TRUE(IsWindowEnabled(c));

    // A new text replaces the control's table.
    RenderFormattedText(c, "<link=b.htm>b</link>");
    EXPECT_STREQ(FindLinkTarget(c, 0), "b.htm");
    EXPECT_EQ(FindLinkTarget(c, 4), nullptr);
    RenderFormattedText(c, "no links");
    EXPECT_EQ(FindLinkTarget(c, 0), nullptr);
}

// A version 2 control keeps a CR LF pair as one character: runs and link
// starts after line breaks still land on their own text.
TEST_F(FormattedText, RunsAfterLineBreaksKeepTheirPlace) {
    HWND c = Control("RichEdit20A", kLabelStyle | WS_VSCROLL);
    RenderFormattedText(c, "one\r\ntwo\r\n<b>bold</b> <link=x.txt>go</link>");
    std::string bold = EffectMap(c, CFE_BOLD);
    std::string link = EffectMap(c, CFE_LINK);
    LONG start = (LONG)bold.find('x');
    ASSERT_GE(start, 0);
    char text[16] = "";
    // Reads four characters from the first bold position to confirm that the run landed on "bold".
    TEXTRANGEA range = {{start, start + 4}, text};
    SendMessageA(c, EM_GETTEXTRANGE, 0, (LPARAM)&range);
    EXPECT_STREQ(text, "bold");
    EXPECT_EQ(bold.substr((size_t)start), "xxxx...");
    EXPECT_EQ(link.substr((size_t)start), ".....xx");
    // The link starts five characters after "bold", past the word and one space.
    ASSERT_NE(FindLinkTarget(c, (uint32_t)start + 5), nullptr);
    EXPECT_STREQ(FindLinkTarget(c, (uint32_t)start + 5), "x.txt");
}

TEST_F(FormattedText, VersionOneControl) {
    if (!riched32_) GTEST_SKIP() << "RICHED32.DLL not available";
    HWND c = Control("RICHEDIT");
    ASSERT_NE(c, nullptr);
    RenderFormattedText(c, "a<b>b</b><red>r</red>\r\n<i>i</i>");
    // The version 1 control keeps CR LF as two characters, so the italic run still falls on the
    // last character.
    EXPECT_EQ(WindowText(c), "abr\r\ni");
    std::string bold = EffectMap(c, CFE_BOLD);
    EXPECT_EQ(bold.substr(0, 3), ".x.");
    EXPECT_EQ(ColourMap(c)[2], "0000FF");
    std::string italic = EffectMap(c, CFE_ITALIC);
    EXPECT_EQ(italic.find('x'), italic.size() - 1);
    EXPECT_FALSE(IsWindowEnabled(c));  // a fixed read-only label
}

TEST_F(FormattedText, FixedLabelsAreDisabledScrollingTextsAreNot) {
    const struct {
        DWORD style;
        const char* text;
        bool enabled;
    } cases[] = {
        {kLabelStyle, "plain <b>label</b> http://example.test", false},
        {kLabelStyle | WS_VSCROLL, kLongText, true},
        {kLabelStyle | ES_AUTOVSCROLL, "licence", true},
        {kLabelStyle | ES_AUTOHSCROLL, "licence", true},
        {WS_CHILD | WS_VISIBLE | ES_MULTILINE, "editable", true},
        {kLabelStyle, "label with a <link=a.txt>link</link>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HWND control = Control("RichEdit20A", c.style);
        RenderFormattedText(control, c.text);
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled);
    }
    // A label disabled by one text is enabled again by a text with a link.
    HWND label = Control("RichEdit20A");
    RenderFormattedText(label, "plain");
    EXPECT_FALSE(IsWindowEnabled(label));
    RenderFormattedText(label, "<link=a.txt>now a link</link>");
    EXPECT_TRUE(IsWindowEnabled(label));
}

TEST_F(FormattedText, OtherControlsShowThePlainText) {
    const char* text = "<b><fontsize=12>Welcome</font></b> <link=a.txt>here</link>";
    for (const char* cls : {"STATIC", "EDIT"}) {
        SCOPED_TRACE(cls);
        HWND c = Control(cls, WS_CHILD | WS_VISIBLE | (strcmp(cls, "EDIT") ? 0 : ES_READONLY));
        // Controls that are not rich edit get the text with its tags stripped, no link table, and
        // stay enabled.
        RenderFormattedText(c, text);
        EXPECT_EQ(WindowText(c), "Welcome here");
        EXPECT_EQ(FindLinkTarget(c, 8), nullptr);
        EXPECT_TRUE(IsWindowEnabled(c));
    }
    RenderFormattedText(nullptr, text);  // no control: nothing happens
}

// Formatting raises no selection notices of its own: a text with many runs
// raises as many as the same text without tags (setting the text and dropping
// the selection at the end), and the event mask is put back.
TEST_F(FormattedText, FormattingRaisesNoSelectionNotices) {
    HWND c = Control("RichEdit20A", kLabelStyle | WS_VSCROLL);
    SendMessageA(c, EM_SETEVENTMASK, 0, ENM_SELCHANGE | ENM_LINK);
    // Confirms that selection notices reach PanelProc before any counting starts.
    SendMessageA(c, EM_SETSEL, 0, 1);  // the control reports selection changes
    ASSERT_GT(gSelChangeNotices, 0);
    gSelChangeNotices = 0;
    RenderFormattedText(c, "abcdef");
    int plainNotices = gSelChangeNotices;
    gSelChangeNotices = 0;
    RenderFormattedText(c, "<b>a</b><i>b</i><red>c</red><u>d</u><s>e</s><blue>f</blue>");
    // The tagged text must raise exactly as many notices as the plain one.
    EXPECT_EQ(gSelChangeNotices, plainNotices);
    // The event mask set above must be restored after rendering.
    EXPECT_EQ(SendMessageA(c, EM_GETEVENTMASK, 0, 0), ENM_SELCHANGE | ENM_LINK);
    CHARRANGE sel = Selection(c);
    EXPECT_EQ(sel.cpMin, sel.cpMax);
}

TEST_F(FormattedText, ClickedLinksOpenTheirTargets) {
    HWND c = Control("RichEdit20A");
    RenderFormattedText(c,
                        "<link=readme.txt>Read me</link> <link=#Docs#\\guide.pdf>guide</link> "
                        "<link=http://example.test/start>web</link> <link=>visible.txt</link> "
                        "<link=>x</link>");
    // Positions: "Read me" 0, "guide" 8, "web" 14, "visible.txt" 18, "x" 30.
    const struct {
        LONG start, end;
        const char* target;
        const char* extension;
    } cases[] = {
        {0, 7, "readme.txt", ".txt"},
        {8, 13, "C:\\Docs\\guide.pdf", ".pdf"},
        {14, 17, "http://example.test/start", ".htm"},
        {18, 29, "visible.txt", ".txt"},
        {30, 31, "x", ".htm"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.target);
        gOpened.clear();
        EXPECT_EQ(ClickLink(body_, c, k.start, k.end), 0);
        ASSERT_EQ(gOpened.size(), 1u);
        EXPECT_EQ(gOpened[0].target, k.target);
        EXPECT_EQ(gOpened[0].extension, k.extension);
    }

    gOpened.clear();
    // A button-down, an empty range, a message other than WM_NOTIFY and a sender that is not rich
    // edit each return 0 and open nothing.
    EXPECT_EQ(ClickLink(body_, c, 0, 7, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(ClickLink(body_, c, 5, 5), 0);  // an empty range has no visible text
    EXPECT_EQ(HandleRichEditNotify(body_, WM_COMMAND, 0, 0), 0);
    HWND label = Control("STATIC", WS_CHILD);
    EXPECT_EQ(ClickLink(body_, label, 0, 7), 0);  // not a rich edit sender
    EXPECT_TRUE(gOpened.empty());
}

// A link without a target whose visible text is 500 bytes or more opens the
// first 499 bytes.
TEST_F(FormattedText, LongVisibleLinksAreCut) {
    HWND c = Control("RichEdit20A", kLabelStyle | WS_VSCROLL);
    std::string visible(700, 'v');
    RenderFormattedText(c, ("<link=>" + visible + "</link>").c_str());
    // The 700-character visible text is cut to 499 characters. With no dot in it, the extension
    // passed is ".htm".
    EXPECT_EQ(ClickLink(body_, c, 0, 700), 0);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].target, std::string(499, 'v'));
    EXPECT_EQ(gOpened[0].extension, ".htm");
}

TEST_F(FormattedText, SelectionChangesRemoveTheSelection) {
    HWND c = Control("RichEdit20A", kLabelStyle | WS_VSCROLL);
    RenderFormattedText(c, "some text to select");
    SendMessageA(c, EM_SETSEL, 2, 9);
    ASSERT_EQ(Selection(c).cpMax - Selection(c).cpMin, 7);
    NMHDR notice = {c, 1000, EN_SELCHANGE};
    // A rich edit sender's selection is collapsed to a caret.
    EXPECT_EQ(HandleRichEditNotify(body_, WM_NOTIFY, 1000, (LPARAM)&notice), 0);
    CHARRANGE sel = Selection(c);
    EXPECT_EQ(sel.cpMin, sel.cpMax);

    // Other senders are left alone.
    HWND edit = Control("EDIT", WS_CHILD | WS_VISIBLE);
    SetWindowTextA(edit, "some text");
    SendMessageA(edit, EM_SETSEL, 2, 6);
    NMHDR other = {edit, 1000, EN_SELCHANGE};
    HandleRichEditNotify(body_, WM_NOTIFY, 1000, (LPARAM)&other);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    // The EDIT control's 4-character selection (2 to 6) is left as it was.
    EXPECT_EQ(end - start, 4u);
}

TEST_F(FormattedText, RegistryHoldsFiftyTables) {
    std::vector<HWND> controls;
    // Renders one control more than the registry can hold, each with its own link target.
    for (int i = 0; i < kMaxLinkTables + 1; ++i) {
        HWND c = Control("RichEdit20A");
        std::string text = "<link=t" + std::to_string(i) + ".txt>x</link>";
        RenderFormattedText(c, text.c_str());
        controls.push_back(c);
    }
    EXPECT_EQ(gLinkTables.count, kMaxLinkTables);
    EXPECT_STREQ(FindLinkTarget(controls[0], 0), "t0.txt");
    EXPECT_STREQ(FindLinkTarget(controls[49], 0), "t49.txt");
    // controls[49] is the last table registered. The one after it has no table, so its link opens
    // its visible text instead.
    EXPECT_EQ(FindLinkTarget(controls[50], 0), nullptr);  // no room: falls back to the visible text
    // Replacing a table of a registered control still works when full.
    RenderFormattedText(controls[3], "<link=new.txt>x</link>");
    // A control that already has a table can replace it even while the registry is full.
    EXPECT_STREQ(FindLinkTarget(controls[3], 0), "new.txt");
    ClearLinkTables();
    // Clearing empties the registry and removes every table.
    EXPECT_EQ(gLinkTables.count, 0);
    EXPECT_EQ(FindLinkTarget(controls[0], 0), nullptr);
}

}  // namespace
