// The administrator's install log (/LOG=<file>): plain UTF-8 text, one event
// per line with the local time in front. Each line goes to the system as
// soon as it is formed (no buffer in the program), so a run that ends
// abruptly leaves every line up to that point. Without /LOG= every call is
// a test of one handle and returns.
#pragma once
#include "common/format.h"

// Creates (or empties) the log file; false when it cannot be created.
bool OpenInstallLog(const char* path);
void CloseInstallLog();
bool InstallLogOpen();

// Formats one line (the formatter's conversions) and writes it. Texts are in
// the system's code page, as everything the program handles; the log holds
// them in UTF-8.
void LogLine(const char* format, const FormatArg* args, int count);
inline void LogLine(const char* text) { LogLine(text, nullptr, 0); }
inline void LogLine(const char* format, FormatArg a) { LogLine(format, &a, 1); }
inline void LogLine(const char* format, FormatArg a, FormatArg b) {
    FormatArg args[2] = {a, b};
    LogLine(format, args, 2);
}
inline void LogLine(const char* format, FormatArg a, FormatArg b, FormatArg c) {
    FormatArg args[3] = {a, b, c};
    LogLine(format, args, 3);
}
inline void LogLine(const char* format, FormatArg a, FormatArg b, FormatArg c, FormatArg d) {
    FormatArg args[4] = {a, b, c, d};
    LogLine(format, args, 4);
}
// Writes format with the system's own text for error number as its last
// argument ("%s" at the end of format).
void LogSystemError(const char* format, const char* subject, unsigned long error);
