// A program planted beside another under the name of a system program
// (msiexec.exe, regedit.exe, cmd.exe, ...): when started, it leaves
// "planted-<its file name>.txt" in its own folder, so a test sees that a
// program took the planted copy instead of the system's. Started as
//   plantedprogram start NAME [ARGUMENTS]
// it is instead the test's control: it starts NAME by bare name, the way a
// careless program would, and waits for it.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "start") {
        std::string command = argv[2];
        for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 2;
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;
    }
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return 1;
    std::string own(path, n);
    size_t slash = own.rfind('\\');
    std::string marker = own.substr(0, slash + 1) + "planted-" + own.substr(slash + 1) + ".txt";
    HANDLE h = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return 0;
}
