// Progress reports and path shortening for the progress page.
#include "install/progress.h"

#include <string.h>

#include "common/text.h"
#include "install/install.h"
#include "run/ui_hooks.h"

void ResetProgressDisplay() {
    gUi.setPercent = nullptr;
    gUi.setFileName = nullptr;
}

void ReportProgress(int percent) {
    if (percent > 100) percent = 100;
    gInstallRun.progress = percent;
    if (gUi.setPercent) gUi.setPercent(percent);
}

void ShowFileName(const char* path) {
    if (!gUi.setFileName) return;
    char line[kPathSize];
    CopyBounded(line, sizeof line, path ? path : "");
    ShortenPath(line, kFileLineLimit);
    gUi.setFileName(line);
}

// Keeps the head of the path (at least its first folder) and the file name,
// and puts "..." for the folders between them:
//   C:\Program Files\My Company\My App\data\file.txt -> C:\Program Files\...\file.txt
// The head grows one folder at a time while the head plus the file name
// stay under limit and at least three characters are left to drop. Paths
// that are short enough, have fewer than two backslashes or too little
// between the first and the last backslash stay as they are. The result is
// never longer than the text, so it is written in place.
void ShortenPath(char* text, int limit) {
    int length = (int)strlen(text);
    if (length <= limit) return;
    int first = -1, last = -1;
    for (const char* p = text; *p; p = NextChar(p)) {
        if (*p != '\\') continue;
        if (first < 0) first = (int)(p - text);
        last = (int)(p - text);
    }
    if (first < 0 || first == last || last - first - 1 < 3) return;

    int tailLength = length - last;  // the last backslash and the file name
    int cut = first + 1;
    for (const char* p = text + first; p < text + last; p = NextChar(p)) {
        if (*p != '\\') continue;
        int i = (int)(p - text);
        if (last - i < 4 || i + tailLength >= limit) break;
        cut = i + 1;
    }
    memcpy(text + cut, "...", 3);
    memmove(text + cut + 3, text + last, (size_t)tailLength + 1);
}
