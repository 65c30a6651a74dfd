// The install log's file: one WriteFile per line, text converted from the
// system code page to UTF-8.
#include <windows.h>
#include <stdarg.h>

#include "common/format.h"
#include "common/memory.h"
#include "common/text.h"
#include "run/install_log.h"

// Invalid while no log is open; the writing functions test it before using the file.
static HANDLE gLogFile = INVALID_HANDLE_VALUE;

bool OpenInstallLog(const char* path) {
    // Closing first keeps a repeated open from leaking the earlier handle.
    CloseInstallLog();
    // Others may read the log while the run writes it.
    gLogFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return gLogFile != INVALID_HANDLE_VALUE;
}

void CloseInstallLog() {
    if (gLogFile != INVALID_HANDLE_VALUE) CloseHandle(gLogFile);
    gLogFile = INVALID_HANDLE_VALUE;
}

bool InstallLogOpen() { return gLogFile != INVALID_HANDLE_VALUE; }

const int kLineSize = 1200;  // two paths and words fit; longer lines are cut

const int kMaxLogArgs = 8;

void LogLine(const char* format, ...) {
    if (gLogFile == INVALID_HANDLE_VALUE) return;
    // The arguments in the order of the format's conversions.
    FormatArg args[kMaxLogArgs];
    int count = 0;
    va_list ap;
    va_start(ap, format);
    // Collects one argument per s, d, u or X conversion, skipping precision, width digits and l;
    // %% and other conversions take none, and parsing stops once kMaxLogArgs are taken.
    for (const char* f = format; *f && count < kMaxLogArgs; ++f) {
        if (*f != '%') continue;
        ++f;
        while (*f == '.' || *f == 'l' || (*f >= '0' && *f <= '9')) ++f;
        if (*f == 's')
            args[count++] = TextArg(va_arg(ap, const char*));
        else if (*f == 'd' || *f == 'u' || *f == 'X')
            args[count++] = NumberArg(*f == 'd' ? (int64_t)va_arg(ap, int) : (int64_t)va_arg(ap, unsigned));
        else if (!*f)
            break;
    }
    va_end(ap);

    // One block holds the line (kLineSize bytes), its wide copy (kLineSize WCHARs starting at
    // kLineSize) and the UTF-8 copy (3 * kLineSize bytes, enough at up to 3 bytes per wide unit)
    // plus 2 bytes for CR LF.
    char* line = (char*)AllocBlock(kLineSize * 6 + 2);
    if (!line) return;
    WCHAR* wide = (WCHAR*)(line + kLineSize);
    char* utf8 = line + kLineSize * 3;
    SYSTEMTIME t;
    GetLocalTime(&t);
    FormatArg stamp[7] = {NumberArg(t.wYear), NumberArg(t.wMonth), NumberArg(t.wDay), NumberArg(t.wHour),
                          NumberArg(t.wMinute), NumberArg(t.wSecond), NumberArg(t.wMilliseconds)};
    size_t n = FormatText(line, kLineSize, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%3.3d  ", stamp, 7);
    // When the stamp already filled the line, the message is left out.
    if (n < (size_t)kLineSize) FormatText(line + n, kLineSize - n, format, args, count);
    // Length -1 converts the terminator too, so wn counts it; wn - 1 keeps it out of the UTF-8
    // text, where CR LF takes its place. If either conversion fails, un is 0 and the line written
    // is a bare CR LF.
    int wn = MultiByteToWideChar(CP_ACP, 0, line, -1, wide, kLineSize);
    int un = wn > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, wn - 1, utf8, kLineSize * 3, nullptr, nullptr) : 0;
    utf8[un++] = '\r';
    utf8[un++] = '\n';
    DWORD written = 0;
    WriteFile(gLogFile, utf8, (DWORD)un, &written, nullptr);
    FreeBlock(line);
}

void LogSystemError(const char* format, const char* subject, unsigned long error) {
    if (gLogFile == INVALID_HANDLE_VALUE) return;
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, sizeof text, nullptr);
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    // System texts end in a period and CR LF; these are trimmed so the text can sit inside the log
    // line.
    text[n] = 0;
    // When the system has no text for the number, the number itself is logged instead.
    if (!n) FormatText1(text, sizeof text, "system error %lu", NumberArg((int64_t)error));
    LogLine(format, subject, text);
}
