// Showing formatted text in controls: the plain text goes into any control;
// a rich edit control ("RichEdit20A" or "RICHEDIT") also gets the tags'
// character formats, and its tagged links are remembered per control until
// the next page starts.
#pragma once
#include <windows.h>
#include <stdint.h>

const int kMaxLinkTables = 50;
const size_t kLinkTargetSize = 500;

// Link tables of the current page: (control, table) pairs. The tables are
// the parser's blocks and belong to this registry.
struct LinkTableRegistry {
    HWND controls[kMaxLinkTables];
    uint8_t* tables[kMaxLinkTables];
    int count;
};
extern LinkTableRegistry gLinkTables;

// Opens a clicked link: target is a path or URL, extension its document type
// (".txt", ".htm", ...). Tests swap it; the default is the action pass's
// OpenDocument (the shell, else the command registered for the extension).
extern void (*gOpenDocument)(const char* target, const char* extension);

// Parses text and sets its plain text as the control's window text; for a
// rich edit control applies the formatting and registers the links (or, with
// no links, disables a fixed read-only label). A null control does nothing.
void RenderFormattedText(HWND control, const char* text);

// Stores table (a link table block, ownership passes here) for control,
// releasing an earlier table of the same control. With all slots taken the
// table is released and the control's links fall back to their visible text.
void RegisterLinkTable(HWND control, uint8_t* table);

// The target registered for control at startOffset, or null. Offsets are the
// control's character positions, as EN_LINK reports them: where a version 2
// control keeps CR LF as one character, RenderFormattedText has moved the
// table's start offsets back by the line breaks before them.
const char* FindLinkTarget(HWND control, uint32_t startOffset);

// Releases every registered table; the registry starts empty again.
void ClearLinkTables();

// Notification handler that every wizard panel and dialog procedure calls for
// the messages it does not handle. Acts on WM_NOTIFY from rich edit controls:
// EN_SELCHANGE drops the selection, EN_LINK on WM_LBUTTONUP opens the link.
// Always returns 0.
LRESULT HandleRichEditNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
