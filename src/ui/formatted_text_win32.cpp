#include "run/process.h"
#include "ui/formatted_text_win32.h"

#include <richedit.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "ui/formatted_text.h"
#include "ui/wizard_panels.h"
#include "variables/variables.h"

LinkTableRegistry gLinkTables;

void (*gOpenDocument)(const char* target, const char* extension) = OpenDocument;

namespace {

const uint32_t kNoColour = 0xFFFFFFFFu;

// The control's class name, at most 19 characters.
void ReadClassName(HWND control, char (&name)[20]) {
    name[0] = '\0';
    GetClassNameA(control, name, sizeof name);
}

bool IsFormattedTextControl(HWND control) {
    char name[20];
    ReadClassName(control, name);
    return EqualsNoCase(name, "RichEdit20A") || EqualsNoCase(name, "RICHEDIT");
}

bool IsRichEditSender(HWND sender) {
    char name[20];
    ReadClassName(sender, name);
    name[8] = '\0';
    return EqualsNoCase(name, "RichEdit");
}

// The default text colour of a control placed in the header or the page
// body: that panel's text colour in the current page layout, or kNoColour.
uint32_t DefaultTextColour(HWND control) {
    const WizardPanels& w = gWizardPanels;
    if (!w.layout) return kNoColour;
    HWND parent = GetParent(control);
    uint32_t offset;
    if (parent && parent == w.header) offset = kLayoutHeaderTextColour;
    else if (parent && parent == w.body) offset = kLayoutBodyTextColour;
    else return kNoColour;
    if (offset + 4 > w.layoutSize) return kNoColour;
    return LoadU32(w.layout + offset);
}

void SetSelectionFormat(HWND control, LONG start, LONG end, const CHARFORMATA& format) {
    CHARRANGE range = {start, end};
    SendMessageA(control, EM_EXSETSEL, 0, (LPARAM)&range);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
}

CHARFORMATA EmptyFormat() {
    CHARFORMATA f;
    memset(&f, 0, sizeof f);
    f.cbSize = sizeof f;  // 60 bytes
    return f;
}

// A version 2 control keeps each CR LF pair as one character; then plain
// offsets after line breaks are moved back by the pairs before them. A
// version 1 control keeps both bytes, and the offsets stay as they are.
bool KeepsLineBreakAsOneCharacter(HWND control, const ParsedText& parsed) {
    uint32_t pairs = CountLineBreakPairs(parsed.plain, parsed.plainLength, parsed.plainLength);
    if (pairs == 0) return false;
    GETTEXTLENGTHEX query = {GTL_NUMCHARS | GTL_PRECISE, CP_ACP};
    LRESULT chars = SendMessageA(control, EM_GETTEXTLENGTHEX, (WPARAM)&query, 0);
    return chars == (LRESULT)(parsed.plainLength - pairs);
}

void ApplyRuns(HWND control, const ParsedText& parsed, uint32_t defaultColour) {
    bool mapOffsets = KeepsLineBreakAsOneCharacter(control, parsed);
    auto position = [&](uint32_t offset) -> LONG {
        if (!mapOffsets) return (LONG)offset;
        return (LONG)(offset - CountLineBreakPairs(parsed.plain, parsed.plainLength, offset));
    };

    // Formatting must not raise selection notifications.
    LRESULT mask = SendMessageA(control, EM_GETEVENTMASK, 0, 0);
    if (mask & ENM_SELCHANGE) SendMessageA(control, EM_SETEVENTMASK, 0, mask & ~ENM_SELCHANGE);

    if (defaultColour != kNoColour) {
        CHARFORMATA f = EmptyFormat();
        f.dwMask = CFM_COLOR;
        f.crTextColor = defaultColour;
        SetSelectionFormat(control, 0, 0x7FFFFFFF, f);
    }
    // Later runs override earlier ones where they overlap.
    for (uint32_t i = 0; i < parsed.runCount; ++i) {
        const FormattedRun& run = parsed.runs[i];
        const FormatTag& tag = kFormatTags[run.tag];
        CHARFORMATA f = EmptyFormat();
        f.dwMask = tag.mask;
        if (tag.mask == kFormatMaskColour) f.crTextColor = tag.colour;
        else if (tag.mask == kFormatMaskSize) f.yHeight = (LONG)(run.size * 20);  // points to twips
        else f.dwEffects = tag.mask;
        SetSelectionFormat(control, position(run.start), position(run.end), f);
    }

    if (mask & ENM_SELCHANGE) SendMessageA(control, EM_SETEVENTMASK, 0, mask);
    SendMessageA(control, EM_SETSEL, (WPARAM)-1, 0);

    // Link start offsets are looked up with the control's character
    // positions (EN_LINK), so the table holds those.
    if (mapOffsets) {
        uint8_t* entry = parsed.linkTable;
        for (uint32_t i = 0; i < parsed.linkCount; ++i) {
            StoreU32(entry, (uint32_t)position(LoadU32(entry)));
            entry += 8 + (strlen((const char*)entry + 4) & ~(size_t)3);
        }
    }
}

void DropLinkTable(HWND control) {
    LinkTableRegistry& r = gLinkTables;
    for (int i = 0; i < r.count; ++i) {
        if (r.controls[i] != control) continue;
        FreeBlock(r.tables[i]);
        --r.count;
        r.controls[i] = r.controls[r.count];
        r.tables[i] = r.tables[r.count];
        r.controls[r.count] = nullptr;
        r.tables[r.count] = nullptr;
        return;
    }
}

}  // namespace

void RenderFormattedText(HWND control, const char* text) {
    if (!control) return;
    char small[512];
    ParsedText parsed;
    if (!ParseFormattedText(text, small, sizeof small, &parsed)) {
        SetWindowTextA(control, "");  // out of memory: show nothing rather than tags
        return;
    }
    SetWindowTextA(control, parsed.plain);
    if (!IsFormattedTextControl(control)) {
        FreeParsedText(&parsed);
        return;
    }

    uint32_t defaultColour = DefaultTextColour(control);
    if (parsed.runCount > 0 || defaultColour != kNoColour) ApplyRuns(control, parsed, defaultColour);

    if (LinkTableHasEntries(parsed.linkTable)) {
        RegisterLinkTable(control, parsed.linkTable);
        parsed.linkTable = nullptr;
        EnableWindow(control, TRUE);
    } else {
        // An earlier text's targets must not answer clicks on this one.
        DropLinkTable(control);
        // A fixed read-only label takes neither focus nor clicks; the control's
        // subclass still paints it as enabled. The scroll bar bits are set only
        // while a bar is shown, so a short text in a WS_VSCROLL control without
        // ES_AUTOVSCROLL counts as a label too.
        LONG style = GetWindowLongA(control, GWL_STYLE);
        const LONG scrolls = WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
        if ((style & ES_READONLY) && !(style & scrolls)) EnableWindow(control, FALSE);
    }
    FreeParsedText(&parsed);
}

void RegisterLinkTable(HWND control, uint8_t* table) {
    LinkTableRegistry& r = gLinkTables;
    for (int i = 0; i < r.count; ++i) {
        if (r.controls[i] == control) {
            FreeBlock(r.tables[i]);
            r.tables[i] = table;
            return;
        }
    }
    if (r.count == kMaxLinkTables) {
        FreeBlock(table);
        return;
    }
    r.controls[r.count] = control;
    r.tables[r.count] = table;
    ++r.count;
}

const char* FindLinkTarget(HWND control, uint32_t startOffset) {
    const LinkTableRegistry& r = gLinkTables;
    for (int i = 0; i < r.count; ++i)
        if (r.controls[i] == control) return FindLinkTargetIn(r.tables[i], startOffset);
    return nullptr;
}

void ClearLinkTables() {
    LinkTableRegistry& r = gLinkTables;
    for (int i = 0; i < r.count; ++i) FreeBlock(r.tables[i]);
    memset(&r, 0, sizeof r);
}

namespace {

// Opens the link clicked in control over range.
void OpenClickedLink(HWND control, const CHARRANGE& range) {
    char target[kLinkTargetSize];
    target[0] = '\0';
    if (const char* tagged = FindLinkTarget(control, (uint32_t)range.cpMin)) {
        ExpandVariables(target, tagged, sizeof target);
    } else {
        // The visible text, cut to fit. An ANSI character may take two bytes,
        // so the range is fetched into a buffer twice the size.
        if (range.cpMin < 0 || range.cpMax <= range.cpMin) return;
        LONG last = range.cpMax;
        if (last - range.cpMin > (LONG)kLinkTargetSize - 1) last = range.cpMin + (LONG)kLinkTargetSize - 1;
        char visible[2 * kLinkTargetSize];
        TEXTRANGEA request = {{range.cpMin, last}, visible};
        visible[0] = '\0';
        SendMessageA(control, EM_GETTEXTRANGE, 0, (LPARAM)&request);
        visible[sizeof visible - 1] = '\0';
        CopyBounded(target, sizeof target, visible);
    }
    if (!target[0]) return;

    size_t length = strlen(target);
    const char* extension = ".htm";
    if (length >= 4 && target[length - 4] == '.') extension = target + length - 4;
    if (gOpenDocument) gOpenDocument(target, extension);
}

}  // namespace

LRESULT HandleRichEditNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NOTIFY || !lParam) return 0;
    const NMHDR* header = (const NMHDR*)lParam;
    if (header->code != EN_SELCHANGE && header->code != EN_LINK) return 0;
    if (!IsRichEditSender(header->hwndFrom)) return 0;

    if (header->code == EN_SELCHANGE) {
        SendMessageA(header->hwndFrom, EM_SETSEL, (WPARAM)-1, 0);
        SendMessageA(header->hwndFrom, EM_HIDESELECTION, TRUE, 0);
    } else {
        const ENLINK* link = (const ENLINK*)lParam;
        if (link->msg == WM_LBUTTONUP) OpenClickedLink(header->hwndFrom, link->chrg);
    }
    return 0;
}
