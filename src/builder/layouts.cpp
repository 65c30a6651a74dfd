// Fonts, title style, bitmaps and the default wizard look: a plain layout
// for each standard page and the button bar, so that a realistic package
// can be described in a few lines.
#include <string.h>

#include "builder/writer.h"
#include "package/control_ids.h"

namespace builder {

static void StoreI32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)((uint32_t)v >> (8 * i));
}

// LOGFONT: 0 height, 4 width, 8 escapement, 12 orientation, 16 weight,
// 20 italic, 21 underline, 22 strike-out, 23 charset, 24 out precision,
// 25 clip precision, 26 quality, 27 pitch and family, 28 face name[32].
LogFont MakeLogFont(const std::string& face, int32_t height, int32_t weight, uint8_t charset) {
    LogFont f{};
    StoreI32(&f[0], height);
    StoreI32(&f[16], weight);
    f[23] = charset;
    size_t n = face.size() < 31 ? face.size() : 31;
    memcpy(&f[28], face.data(), n);
    return f;
}

// Title style: 0 shadow colour, 4 text colour, 8 alignment, 12 LOGFONT.
Bytes MakeTitleStyle(uint32_t shadowColor, uint32_t textColor, uint32_t alignment,
                     const LogFont& font) {
    Bytes out;
    PutU32(out, shadowColor);
    PutU32(out, textColor);
    PutU32(out, alignment);
    PutBytes(out, font.data(), font.size());
    return out;
}

static const size_t kBmpFileHeaderSize = 14;
static const size_t kBmpInfoHeaderSize = 40;

bool DibFromBmpFile(const Bytes& bmp, Bytes* dib) {
    if (bmp.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    dib->assign(bmp.begin() + kBmpFileHeaderSize, bmp.end());
    return true;
}

// File header: "BM", u32 file size, u32 0, u32 offset of the pixels (54).
// BITMAPINFOHEADER with a positive height (rows stored bottom-up), 24 bits,
// no colour table; rows padded to 4 bytes, pixels blue, green, red.
Bytes MakeSolidBmpFile(int32_t width, int32_t height, uint32_t color) {
    uint32_t stride = ((uint32_t)width * 3 + 3) & ~3u;
    uint32_t imageSize = stride * (uint32_t)height;
    Bytes out;
    PutU8(out, 'B');
    PutU8(out, 'M');
    PutU32(out, (uint32_t)(kBmpFileHeaderSize + kBmpInfoHeaderSize) + imageSize);
    PutU32(out, 0);
    PutU32(out, (uint32_t)(kBmpFileHeaderSize + kBmpInfoHeaderSize));
    PutU32(out, (uint32_t)kBmpInfoHeaderSize);
    PutU32(out, (uint32_t)width);
    PutU32(out, (uint32_t)height);
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);  // BI_RGB
    PutU32(out, imageSize);
    PutU32(out, 2835);  // 72 dpi
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    Bytes row(stride, 0);
    for (int32_t x = 0; x < width; ++x) {
        row[3 * x] = (uint8_t)(color >> 16);
        row[3 * x + 1] = (uint8_t)(color >> 8);
        row[3 * x + 2] = (uint8_t)color;
    }
    for (int32_t y = 0; y < height; ++y) PutBytes(out, row);
    return out;
}

// --- Default layouts ---

namespace {

// Window styles and control kinds used by the default layouts.
const uint32_t kChildVisible = 0x50000000;  // WS_CHILD | WS_VISIBLE
const uint32_t kTabStop = 0x00010000;
const uint32_t kGroup = 0x00020000;
const uint32_t kVScroll = 0x00200000;
const uint32_t kClientEdge = 0x00000200;    // WS_EX_CLIENTEDGE
const uint32_t kTextStyle = kChildVisible | 0x844;  // ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY
const uint32_t kDefPushButton = 0x1;
const uint32_t kAutoCheckBox = 0x3;
const uint32_t kGroupBox = 0x7;
const uint32_t kAutoRadio = 0x9;
const uint32_t kEditAutoHScroll = 0x80;
const uint32_t kStaticRight = 0x2;

const uint16_t kStatic = 1, kEdit = 2, kPushButton = 3, kCheckBox = 4, kRadio = 5,
               kGroupBoxKind = 6, kProgress = 12, kText = 15;

const int kHeaderHeight = 58;
const int kSideWidth = 164;
const int kMargin = 16;

ControlEntry Control(uint16_t kind, uint16_t id, uint32_t style, int left, int top, int right,
                     int bottom) {
    ControlEntry c;
    c.kind = kind;
    c.id = id;
    c.style = style;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    return c;
}

// Formatted text, label-like (no caret).
ControlEntry Text(uint16_t id, int left, int top, int right, int bottom) {
    return Control(kText, id, kTextStyle, left, top, right, bottom);
}

// Formatted text in a scrolling box (licence and information texts).
ControlEntry BoxedText(uint16_t id, int left, int top, int right, int bottom) {
    ControlEntry c = Control(kText, id, kTextStyle | kVScroll | kTabStop, left, top, right, bottom);
    c.exStyle = kClientEdge;
    c.options = 1;
    return c;
}

// White header with title and subtitle and a groove below it.
PageLayout HeaderPage(const ConfigSpec& config) {
    PageLayout l;
    l.flags = 0x100;
    l.headerHeight = kHeaderHeight;
    l.headerColor = 0x00FFFFFF;
    l.headerTextColor = 0x00000000;
    int w = config.pageWidth;
    l.header.push_back(Text(kTitleText, kMargin, 8, w - kMargin, 28));
    l.header.push_back(Text(kSubtitleText, kMargin + 8, 30, w - kMargin, kHeaderHeight - 4));
    return l;
}

// Coloured side panel with a groove, white body (welcome and finish pages).
PageLayout SidePage() {
    PageLayout l;
    l.flags = 0x10;
    l.sideWidth = kSideWidth;
    l.sideColor = 0x00804000;
    l.bodyColor = 0x00FFFFFF;
    l.bodyTextColor = 0x00000000;
    return l;
}

}  // namespace

std::optional<PageLayout> DefaultPageLayout(int page, const ConfigSpec& config,
                                            int languageCount) {
    int bodyHeight = config.pageHeight - config.barHeight;
    PageLayout l;
    int bw, bh, r;  // body width and height, right edge of full-width controls
    if (page == 0 || page == 6) {
        l = SidePage();
        bw = config.pageWidth - kSideWidth;
        bh = bodyHeight;
    } else {
        l = HeaderPage(config);
        bw = config.pageWidth;
        bh = bodyHeight - kHeaderHeight;
    }
    r = bw - kMargin;
    switch (page) {
    case 0:  // welcome
        l.body.push_back(Text(kPageText, kMargin, kMargin, r, 64));
        l.body.push_back(Text(kPageText + 1, kMargin, 72, r, bh - kMargin));
        break;
    case 1:  // information
        l.body.push_back(Text(kPageText, kMargin, 12, r, 32));
        l.body.push_back(BoxedText(kPageText + 1, kMargin, 40, r, bh - 12));
        break;
    case 2:  // licence: the lead-in may take two lines
        l.body.push_back(Text(kPageText, kMargin, 10, r, 42));
        l.body.push_back(BoxedText(kPageText + 1, kMargin, 46, r, bh - 60));
        l.body.push_back(Control(kRadio, kAcceptButton, kChildVisible | kGroup | kTabStop | kAutoRadio,
                                 kMargin, bh - 52, r, bh - 34));
        l.body.push_back(Control(kRadio, kDeclineButton, kChildVisible | kAutoRadio, kMargin, bh - 30, r,
                                 bh - 12));
        break;
    case 3: {  // destination folder
        // Both texts above the field may take two lines (longer languages).
        l.body.push_back(Text(kPageText, kMargin, 12, r, 44));
        l.body.push_back(Text(kPageText + 1, kMargin, 48, r, 80));
        ControlEntry field = Control(kEdit, kFolderField, kChildVisible | kTabStop | kEditAutoHScroll,
                                     kMargin, 86, r - 36, 108);
        field.exStyle = kClientEdge;
        l.body.push_back(field);
        l.body.push_back(Control(kPushButton, kBrowseButton, kChildVisible | kTabStop, r - 28, 85, r, 109));
        l.body.push_back(Text(kPageText + 2, kMargin, 118, r, 138));
        l.body.push_back(Text(kPageText + 3, kMargin, 142, r, 162));
        int mid = bw / 2;
        l.body.push_back(Text(kRequiredSpaceLabel, kMargin, bh - 44, mid, bh - 28));
        l.body.push_back(Control(kStatic, kRequiredSpace, kChildVisible | kStaticRight, mid, bh - 44, r,
                                 bh - 28));
        l.body.push_back(Text(kFreeSpaceLabel, kMargin, bh - 24, mid, bh - 8));
        l.body.push_back(Control(kStatic, kFreeSpace, kChildVisible | kStaticRight, mid, bh - 24, r,
                                 bh - 8));
        break;
    }
    case 4:  // ready
        l.body.push_back(Text(kPageText, kMargin, 12, r, 44));
        l.body.push_back(Text(kPageText + 1, kMargin, 52, r, bh - 12));
        break;
    case 5:  // progress
        l.body.push_back(Text(kPageText, kMargin, 12, r, 44));
        l.body.push_back(Control(kGroupBoxKind, kProgressFrame, kChildVisible | kGroupBox, kMargin, 52, r, 132));
        l.body.push_back(Control(kStatic, kFileLine, kChildVisible, kMargin + 12, 72, r - 12, 90));
        l.body.push_back(Control(kProgress, kProgressBar, kChildVisible, kMargin + 12, 96, r - 64, 114));
        l.body.push_back(Control(kStatic, kPercentText, kChildVisible | kStaticRight, r - 56, 96, r - 12,
                                 114));
        break;
    case 6:  // finish
        l.body.push_back(Text(kPageText, kMargin, kMargin, r, 64));
        l.body.push_back(Text(kPageText + 1, kMargin, 72, r, bh - 80));
        l.body.push_back(Control(kPushButton, kViewButton, kChildVisible | kTabStop, kMargin, bh - 70,
                                 kMargin + 200, bh - 46));
        l.body.push_back(Control(kCheckBox, kLaunchBox, kChildVisible | kTabStop | kAutoCheckBox,
                                 kMargin, bh - 38, r, bh - kMargin));
        break;
    case 10: {  // language choice: two columns of up to 8 radio buttons
        l.body.push_back(Text(kPageText, kMargin, 12, r, 32));
        int n = languageCount < 1 ? 1 : languageCount > kMaxLanguages ? kMaxLanguages : languageCount;
        for (int i = 0; i < n; ++i) {
            int x = i < 8 ? 2 * kMargin : bw / 2;
            int y = 40 + 22 * (i % 8);
            uint32_t style = kChildVisible | kAutoRadio | (i == 0 ? kGroup | kTabStop : 0);
            l.body.push_back(Control(kRadio, (uint16_t)(kFirstLanguageButton + i), style, x, y,
                                     x + bw / 2 - 2 * kMargin, y + 18));
        }
        break;
    }
    default:
        return std::nullopt;
    }
    return l;
}

// Back, Next and Cancel, right-aligned and centred vertically in the bar.
std::vector<ControlEntry> DefaultBarControls(const ConfigSpec& config) {
    const int w = 84, h = 23, gap = 11;  // room for longer captions, e.g. French "< Precedent"
    int top = (config.barHeight - h) / 2;
    int cancel = config.pageWidth - gap - w;
    int next = cancel - gap - w;
    int back = next - w;
    uint32_t button = kChildVisible | kTabStop;
    return {
        Control(kPushButton, kBackButton, button, back, top, back + w, top + h),
        Control(kPushButton, kNextButton, button | kDefPushButton, next, top, next + w, top + h),
        Control(kPushButton, kCancelButton, button, cancel, top, cancel + w, top + h),
    };
}

void ApplyDefaultLayouts(ConfigSpec* config, int languageCount) {
    config->barControls = DefaultBarControls(*config);
    config->flags2 |= config::kBarGroove;
    for (int page = 0; page < kPageCount - 1; ++page)
        if (auto l = DefaultPageLayout(page, *config, languageCount)) config->layouts[page] = *l;
}

}  // namespace builder
