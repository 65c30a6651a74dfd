// Progress of the install run as the user sees it: the percentage and the
// name of the file being written. The run reports through ReportProgress
// and ShowFileName (install.h); the progress page attaches itself by filling
// gUi's setPercent and setFileName, and a run without that page leaves them null.
#pragma once

// Detaches the display (gUi's setPercent and setFileName null).
void ResetProgressDisplay();

// Width of the progress page's file line, in characters.
const int kFileLineLimit = 30;
