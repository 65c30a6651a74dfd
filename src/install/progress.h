// Progress of the install run as the user sees it: the percentage and the
// name of the file being written. The run reports through ReportProgress
// and ShowFileName (install.h); the progress page attaches itself by filling
// gProgressDisplay, and a run without that page leaves the table empty.
#pragma once

struct ProgressDisplay {
    // Shows a percentage, 0 to 100 (the percentage text and the bar).
    void (*setPercent)(int percent);
    // Shows an already shortened path in the file line.
    void (*setFileName)(const char* text);
};

// Null entries do nothing: no progress page is open.
extern ProgressDisplay gProgressDisplay;

// Detaches the display (both entries null).
void ResetProgressDisplay();

// Width of the progress page's file line, in characters.
const int kFileLineLimit = 30;
