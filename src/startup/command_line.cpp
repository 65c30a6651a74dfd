// The installer's command line: switches are '-' or '/' and a letter, case
// does not matter, and they may be written back to back (/A/B2). The first
// token that does not begin with '-' or '/' ends the switches. /D=<folder>
// takes the rest of the line, so it comes last, unless the whole switch is
// in quotes.
#include <string.h>

#include "startup/command_line.h"

static bool IsSpace(char c) { return c == ' ' || c == '\t'; }
static bool EndsSkip(char c) { return c == 0 || IsSpace(c) || c == '-' || c == '/'; }
static char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// /S<path>: a quoted path up to its closing quote (or the end of the line),
// or an unquoted path up to the next space. At most 259 bytes are kept.
static const char* ReadSetupPath(const char* p, char* out) {
    size_t n = 0;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            if (n < kPathSize - 1) out[n++] = *p;
            ++p;
        }
        if (*p == '"') ++p;
    } else {
        while (*p && !IsSpace(*p)) {
            if (n < kPathSize - 1) out[n++] = *p;
            ++p;
        }
    }
    out[n] = 0;
    return p;
}

// Copies text[0..n) into out (kPathSize), without surrounding spaces and
// without one pair of surrounding quotes.
static void TakeTrimmed(const char* text, size_t n, char* out) {
    while (n && IsSpace(*text)) ++text, --n;
    while (n && IsSpace(text[n - 1])) --n;
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') ++text, n -= 2;
    if (n > kPathSize - 1) n = kPathSize - 1;
    memcpy(out, text, n);
    out[n] = 0;
}

// True when p begins with word, case-blind (word in capitals).
static bool StartsWithWord(const char* p, const char* word) {
    for (; *word; ++p, ++word)
        if (Upper(*p) != *word) return false;
    return true;
}

// /LOG=<file>: a quoted path, or an unquoted one that runs to the end of
// the line or to a following /D= or "/D= (both may hold spaces).
static const char* ReadLogPath(const char* p, char* out) {
    if (*p == '"') {
        const char* end = strchr(p + 1, '"');
        size_t n = end ? (size_t)(end - p - 1) : strlen(p + 1);
        TakeTrimmed(p + 1, n, out);
        return end ? end + 1 : p + 1 + n;
    }
    const char* end = p;
    for (; *end; ++end) {
        if (!IsSpace(*end)) continue;
        const char* next = end + 1 + (end[1] == '"');
        if ((*next == '/' || *next == '-') && StartsWithWord(next + 1, "D=")) break;
    }
    TakeTrimmed(p, (size_t)(end - p), out);
    return end;
}

void ParseCommandLine(const char* line, RunControl* run) {
    const char* p = line ? line : "";
    for (;;) {
        while (IsSpace(*p)) ++p;
        // "/D=<folder>" and "/LOG=<file>" in quotes, as tools that quote
        // every argument with a space write them: the value ends at the
        // closing quote. Any other quoted token is a plain token.
        if (*p == '"' && (p[1] == '/' || p[1] == '-')) {
            bool folder = StartsWithWord(p + 2, "D=");
            if (!folder && !StartsWithWord(p + 2, "LOG=")) return;
            const char* value = p + (folder ? 4 : 6);
            const char* end = strchr(value, '"');
            size_t n = end ? (size_t)(end - value) : strlen(value);
            TakeTrimmed(value, n, folder ? run->folderSwitch : run->logPath);
            if (folder) run->folderGiven = true;
            p = end ? end + 1 : value + n;
            continue;
        }
        if (*p != '-' && *p != '/') return;  // end of line, or the first plain token
        ++p;
        char letter = Upper(*p);
        if (letter < 'A' || letter > 'Z') {
            while (!EndsSkip(*p)) ++p;
            continue;
        }
        ++p;
        switch (letter) {
        case 'A':
            run->conditional = true;
            break;
        case 'B':
            run->stageNumber = 0;
            if (IsDigit(*p)) {
                run->stageNumber = *p++ - '0';
                if (IsDigit(*p)) run->stageNumber = run->stageNumber * 10 + (*p++ - '0');
            }
            break;
        case 'D':
            if (*p == '=') {  // /D=<folder>: the last switch, to the end of the line
                TakeTrimmed(p + 1, strlen(p + 1), run->folderSwitch);
                run->folderGiven = true;
                return;
            }
            if (Upper(p[0]) == 'E' && Upper(p[1]) == 'L') {
                run->deleteSelf = true;
                p += 2;
            }
            break;
        case 'F':
            run->force = true;
            break;
        case 'H':
            run->stay = true;
            break;
        case 'L':
            if (StartsWithWord(p, "OG=")) {
                p = ReadLogPath(p + 3, run->logPath);
                continue;
            }
            if (IsDigit(*p)) {
                int n = 0;
                while (IsDigit(*p) && n < 1000) n = n * 10 + (*p++ - '0');
                run->languageNumber = n ? n : -1;  // /L0 names no slot
            }
            break;
        case 'N':
            run->launchOption = false;
            break;
        case 'Q':  // the letter alone: /QUIET and other words stay ignored
            if (EndsSkip(*p)) run->quiet = true;
            break;
        case 'R':
            if (*p == 0 || IsSpace(*p)) run->acceptDamaged = true;
            break;
        case 'S':
            p = ReadSetupPath(p, run->setupPath);
            break;
        default:  // /V and unknown letters: no effect
            break;
        }
        while (!EndsSkip(*p)) ++p;
    }
}
