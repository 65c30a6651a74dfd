// actionlog.exe: the program and document handler of the action tests.
//   actionlog LOG MARKER [ARGS...]
// appends one line "MARKER ARGS..." (arguments separated by one space) to
// LOG. A MARKER that starts with "slow" first waits half a second, so that
// a waiting caller has to keep its messages flowing.
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (strncmp(argv[2], "slow", 4) == 0) Sleep(500);
    // Several handlers may write at once: retry while another holds the log.
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE log = CreateFileA(argv[1], FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log == INVALID_HANDLE_VALUE) {
            Sleep(20);
            continue;
        }
        char line[2048] = "";
        for (int i = 2; i < argc; ++i) {
            if (i > 2) strncat(line, " ", sizeof line - strlen(line) - 1);
            strncat(line, argv[i], sizeof line - strlen(line) - 1);
        }
        strncat(line, "\n", sizeof line - strlen(line) - 1);
        DWORD written = 0;
        WriteFile(log, line, (DWORD)strlen(line), &written, nullptr);
        CloseHandle(log);
        return 0;
    }
    return 3;
}
