// The installer's command line: switches are '-' or '/' and a letter, case
// does not matter, and they may be written back to back (/A/B2). The first
// token that does not begin with '-' or '/' ends the switches.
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

void ParseCommandLine(const char* line, RunControl* run) {
    const char* p = line ? line : "";
    for (;;) {
        while (IsSpace(*p)) ++p;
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
        case 'N':
            run->launchOption = false;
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
