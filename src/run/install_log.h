// The administrator's install log (/LOG=<file>): plain UTF-8 text, one event
// per line with the local time in front. Each line goes to the system as
// soon as it is formed (no buffer in the program), so a run that ends
// abruptly leaves every line up to that point. Without /LOG= every call is
// a test of one handle and returns.
#pragma once

// Creates (or empties) the log file; false when it cannot be created.
bool OpenInstallLog(const char* path);
void CloseInstallLog();
bool InstallLogOpen();

// Formats and writes one line. The format takes the formatter's
// conversions; each %s takes a text (null: nothing), each numeric
// conversion an int. Texts are in the system's code page, as everything the
// program handles; the log holds them in UTF-8. Variable arguments keep the
// many call sites small.
void LogLine(const char* format, ...);
// Writes format with subject and then the system's own text for error
// number ("...%s...%s").
void LogSystemError(const char* format, const char* subject, unsigned long error);
