/*
 * Implements the helpers the Win32 tests share. These cover paths built from build-time macros,
 * file and folder utilities, and child processes started with NUL standard handles and a time
 * limit. They also cover a helper process that holds files open, registry fixtures, and Wine's
 * per-program Windows version. The pieces build on each other: TempDir uses UniqueName and
 * RemoveTree, HelperPath uses HelpersDir and JoinPath, and DeleteRegKey recurses and then confirms
 * with RegKeyExists. ScopedWindowsVersion records the earlier state in its constructor so that its
 * destructor can restore it. Failures come back as return values or empty results.
 */
#include "support/test_support.h"

#include <stdio.h>
#include <tlhelp32.h>

#ifndef SETUP_EXE_PATH
#error "SETUP_EXE_PATH must name the build's setup.exe (tests/CMakeLists.txt)"
#endif
#ifndef HELPERS_DIR
#error "HELPERS_DIR must name the folder of the helper programs (tests/CMakeLists.txt)"
#endif

namespace testsupport {

// --- Paths --------------------------------------------------------------------

static bool HasDriveLetter(const std::string& p) {
    // Only an ASCII letter followed by a colon counts: "c:" and "Z:\x" qualify, while "1:" does
    // not.
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::string HostToWindowsPath(const std::string& host_path) {
    std::string out;
    // Only a leading slash gets "Z:". A relative "a/b" becomes "a\b" with no drive, and an empty
    // input stays empty.
    if (!HasDriveLetter(host_path) && !host_path.empty() && host_path[0] == '/') out = "Z:";
    out += host_path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string SetupExePath() { return HostToWindowsPath(SETUP_EXE_PATH); }

std::string HelpersDir() { return HostToWindowsPath(HELPERS_DIR); }

std::string HelperPath(const std::string& name) {
    std::string file = name;
    // The suffix test ignores case, so "probe.EXE" keeps its name while "probe" becomes
    // "probe.exe".
    if (file.size() < 4 || lstrcmpiA(file.c_str() + file.size() - 4, ".exe") != 0) file += ".exe";
    return JoinPath(HelpersDir(), file);
}

std::string SystemFolder() {
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, sizeof path);
    // GetSystemDirectoryA returns the length without the terminator, or the size it needs when the
    // buffer is too small. A result of 0 or one that is too large both give an empty string.
    return n && n < sizeof path ? std::string(path, n) : std::string();
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    // Either slash counts as an existing separator: both "C:\t\" and "C:\t" joined with "x" give
    // "C:\t\x". An empty a returns b unchanged.
    if (a.back() == '\\' || a.back() == '/') return a + b;
    return a + "\\" + b;
}

std::string FileNamePart(const std::string& path) {
    // A colon also ends a component, so "C:probe.exe" yields "probe.exe". A path with no separator
    // is returned whole.
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UniqueName(const std::string& prefix) {
    // InterlockedIncrement keeps the counts distinct across this process's threads, and the
    // process id separates parallel test processes. Prefix "k-" gives "k-1234-1", then "k-1234-2"
    // in process 1234.
    static LONG counter = 0;
    char buf[64];
    snprintf(buf, sizeof buf, "%lu-%ld", (unsigned long)GetCurrentProcessId(),
             (long)InterlockedIncrement(&counter));
    return prefix + buf;
}

// --- Files --------------------------------------------------------------------

bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // WriteFile is skipped for empty data, which leaves written at 0. That equals bytes.size(), so
    // a zero-length file reports success.
    BOOL ok = bytes.empty() ||
              WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
    // Sharing both read and write lets the caller read a file that another process still has open
    // for writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buf[16384];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        // A successful read of 0 bytes marks the end of the file. A failed read keeps what was
        // already appended but returns false.
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes->append(buf, got);
    }
    CloseHandle(h);
    return ok;
}

bool RemoveTree(const std::string& path) {
    DWORD attrs = GetFileAttributesA(path.c_str());
    // A path that does not exist counts as already removed.
    if (attrs == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        // The read-only attribute is cleared first, because DeleteFileA refuses read-only files.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(path.c_str()) != 0;
    }
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(JoinPath(path, "*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (lstrcmpA(fd.cFileName, ".") == 0 || lstrcmpA(fd.cFileName, "..") == 0) continue;
            // The result of each child's removal is not checked here; the final existence test
            // decides the outcome.
            RemoveTree(JoinPath(path, fd.cFileName));
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
    // Success means the path is gone, not that RemoveDirectoryA returned nonzero.
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

TempDir::TempDir() {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof base, base);
    // If GetTempPathA fails or does not fit the buffer, path_ stays empty, and ok() reports that.
    if (n == 0 || n >= sizeof base) return;
    // The loop retries only on a name clash, up to 100 times. Any other CreateDirectoryA error
    // gives up with path_ empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = JoinPath(base, UniqueName("setupkit-test-"));
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

// Nothing is removed when construction failed and path_ is empty.
TempDir::~TempDir() {
    if (!path_.empty()) RemoveTree(path_);
}

// --- Child processes ----------------------------------------------------------

std::string QuoteArgument(const std::string& arg) {
    // Arguments without whitespace or quotes pass through unchanged. An empty one still becomes ""
    // so that it is not lost.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        // Backslashes are counted rather than copied, because what they become depends on the
        // character after them.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Before a quote, n backslashes become 2n+1: input a\"b becomes "a\\\"b", which the
            // parser reads back as a\"b.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string BuildCommandLine(const std::string& exe, const std::vector<std::string>& args) {
    std::string line = QuoteArgument(exe);
    for (const std::string& a : args) {
        line += ' ';
        line += QuoteArgument(a);
    }
    return line;
}

ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                         DWORD timeout_ms, const std::string& working_dir) {
    ProcessResult result;
    std::string line = BuildCommandLine(exe, args);
    // CreateProcessA may modify its command-line argument, so it gets a writable, NUL-terminated
    // copy.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');

    // The child's standard handles are NUL: under ctest they would otherwise
    // be ctest's output pipe, and a long-lived program the child starts (Wine
    // services, a relaunched installer) would keep it open and stall ctest.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // Both NUL handles are inheritable, and CreateProcessA is called with inheritance on, so the
    // child receives them as its standard handles.
    HANDLE null_in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    HANDLE null_out = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in;
    si.hStdOutput = null_out;
    si.hStdError = null_out;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    // exe is both the module to run and the first quoted word of the command line. An empty
    // working_dir keeps the caller's current folder.
    BOOL created = CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  working_dir.empty() ? nullptr : working_dir.c_str(), &si, &pi);
    // The error is read before the CloseHandle calls, which could change the last error.
    if (!created) result.error = GetLastError();
    // The parent's copies of the NUL handles are closed whether or not the child started.
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
    if (!created) return result;
    result.started = true;
    result.pid = pi.dwProcessId;
    CloseHandle(pi.hThread);
    // Any result other than signalled, including a failed wait, counts as a timeout, and exit_code
    // then stays 0.
    if (WaitForSingleObject(pi.hProcess, timeout_ms) != WAIT_OBJECT_0) {
        result.timed_out = true;
        TerminateProcess(pi.hProcess, 1);
        // A bounded wait so the terminated process has ended before its handle is closed.
        WaitForSingleObject(pi.hProcess, 10000);
    } else {
        GetExitCodeProcess(pi.hProcess, &result.exit_code);
    }
    CloseHandle(pi.hProcess);
    return result;
}

HeldFiles::HeldFiles(const std::vector<std::string>& files, const std::string& ready_file, bool readOnly) {
    std::vector<std::string> args;
    if (readOnly) args.push_back("/r");
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(ready_file);
    std::string line = BuildCommandLine(HelperPath("holdfiles"), args);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // Unlike RunProcess, the helper keeps the caller's standard handles, inherits no handles and
    // has no time limit. It runs until Release.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    // Polls for ready_file for up to 200 × 50 ms, about 10 seconds. If ready_file never appears,
    // the helper is terminated and ok() reports false.
    for (int i = 0; i < 200 && !FileExists(ready_file); ++i) Sleep(50);
    if (!FileExists(ready_file)) Release();
}

void HeldFiles::Release() {
    // After the first call process_ is null, so a later Release or the destructor does nothing.
    if (!process_) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 10000);
    CloseHandle(process_);
    process_ = nullptr;
}

// --- Registry -----------------------------------------------------------------

static bool SetValue(HKEY root, const std::string& key, const char* name, DWORD type,
                     const void* data, DWORD size) {
    HKEY h;
    // RegCreateKeyExA opens the key when it exists and otherwise creates it.
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

bool SetRegString(HKEY root, const std::string& key, const char* name, const std::string& value) {
    // The size includes the terminating NUL, so "abc" is stored as 4 bytes.
    return SetValue(root, key, name, REG_SZ, value.c_str(), (DWORD)value.size() + 1);
}

bool SetRegExpandString(HKEY root, const std::string& key, const char* name,
                        const std::string& value) {
    return SetValue(root, key, name, REG_EXPAND_SZ, value.c_str(), (DWORD)value.size() + 1);
}

bool SetRegDword(HKEY root, const std::string& key, const char* name, DWORD value) {
    return SetValue(root, key, name, REG_DWORD, &value, sizeof value);
}

bool SetRegBinary(HKEY root, const std::string& key, const char* name, const std::string& bytes) {
    return SetValue(root, key, name, REG_BINARY, bytes.data(), (DWORD)bytes.size());
}

static bool QueryValue(HKEY root, const std::string& key, const char* name, DWORD* type,
                       std::string* data) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first call only asks for the size. When data is null, as for RegValueExists, nothing
    // more is read.
    LONG rc = RegQueryValueExA(h, name, nullptr, type, nullptr, &size);
    if (rc == ERROR_SUCCESS && data) {
        data->assign(size, '\0');
        rc = RegQueryValueExA(h, name, nullptr, type,
                              reinterpret_cast<BYTE*>(size ? &(*data)[0] : nullptr), &size);
        // Trims to the size the second call reports.
        data->resize(size);
    }
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

bool ReadRegString(HKEY root, const std::string& key, const char* name, std::string* value) {
    DWORD type = 0;
    std::string data;
    // Both string types are accepted, and all trailing NULs are stripped, so stored "abc\0" and
    // "abc\0\0" both read back as "abc".
    if (!QueryValue(root, key, name, &type, &data)) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    while (!data.empty() && data.back() == '\0') data.pop_back();
    *value = data;
    return true;
}

bool ReadRegDword(HKEY root, const std::string& key, const char* name, DWORD* value) {
    DWORD type = 0;
    std::string data;
    if (!QueryValue(root, key, name, &type, &data)) return false;
    // Data of the wrong type or length is rejected, so a 3-byte value returns false instead of
    // being copied.
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) return false;
    CopyMemory(value, data.data(), sizeof(DWORD));
    return true;
}

bool RegValueExists(HKEY root, const std::string& key, const char* name) {
    DWORD type = 0;
    return QueryValue(root, key, name, &type, nullptr);
}

bool RegKeyExists(HKEY root, const std::string& key) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool DeleteRegValue(HKEY root, const std::string& key, const char* name) {
    HKEY h;
    // A key that cannot be opened counts as the value already being gone.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return true;
    LONG rc = RegDeleteValueA(h, name);
    RegCloseKey(h);
    // A value that was already missing also counts as success.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool DeleteRegKey(HKEY root, const std::string& key) {
    HKEY h;
    // When the key cannot be opened, the result only says whether it exists: a missing key returns
    // true.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WRITE, &h) != ERROR_SUCCESS)
        return !RegKeyExists(root, key);
    // Collect the names first: deleting while enumerating shifts the indexes.
    std::vector<std::string> children;
    char name[256];
    // Enumeration stops at the first error, and the normal end of the list is one such error.
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(h);
    // Subkeys are removed depth first, because RegDeleteKeyA will not delete a key that still has
    // subkeys.
    for (const std::string& child : children) DeleteRegKey(root, key + "\\" + child);
    RegDeleteKeyA(root, key.c_str());
    // The result is judged by whether the key still exists, not by what RegDeleteKeyA returned.
    return !RegKeyExists(root, key);
}

// An empty key gets a fresh name such as "Software\setupkit-tests\key-1234-1". The key is created
// once, and a failure to create it is not recorded.
ScopedRegKey::ScopedRegKey(HKEY root, const std::string& key)
    : root_(root), key_(key.empty() ? "Software\\setupkit-tests\\" + UniqueName("key-") : key) {
    HKEY h;
    if (RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(h);
}

// Removes the whole subtree, including keys the test created below key_.
ScopedRegKey::~ScopedRegKey() { DeleteRegKey(root_, key_); }

// --- Windows version ----------------------------------------------------------

static bool KeyIsEmpty(HKEY root, const std::string& key) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0, values = 0;
    LONG rc = RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(h);
    // A key that cannot be opened or queried is reported as not empty, so the caller leaves it in
    // place.
    return rc == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

static int CALLBACK NoteFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *(bool*)found = true;
    return 0;
}

bool InFontTable(const std::string& family) {
    HDC dc = GetDC(nullptr);
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynA truncates to LF_FACESIZE characters, counting the terminator.
    lstrcpynA(lf.lfFaceName, family.c_str(), LF_FACESIZE);
    bool found = false;
    // With DEFAULT_CHARSET and a face name, only that family is enumerated. found stays false if
    // the family is not listed.
    EnumFontFamiliesExA(dc, &lf, NoteFamily, (LPARAM)&found, 0);
    ReleaseDC(nullptr, dc);
    return found;
}

void HoldProcess(DWORD pid, bool hold) {
    // The snapshot covers every thread on the system, and the loop keeps only those owned by pid.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 t;
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t)) {
        if (t.th32OwnerProcessID != pid) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, t.th32ThreadID);
        if (!thread) continue;
        // SuspendThread counts suspensions, so each hold needs a matching release before a thread
        // runs again.
        if (hold) SuspendThread(thread);
        else ResumeThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(snap);
}

bool WaitForProcessesStartedBy(DWORD pid, DWORD timeout_ms) {
    std::vector<DWORD> children;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 p;
    p.dwSize = sizeof p;
    for (BOOL more = Process32First(snap, &p); more; more = Process32Next(snap, &p))
        if (p.th32ParentProcessID == pid && p.th32ProcessID != pid) children.push_back(p.th32ProcessID);
    CloseHandle(snap);
    bool ended = true;
    for (DWORD child : children) {
        HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, child);
        if (!h) continue;  // already gone
        // Each child gets the full timeout_ms. The wait runs before ended is checked, so every
        // child is still waited for after one has timed out.
        ended = WaitForSingleObject(h, timeout_ms) == WAIT_OBJECT_0 && ended;
        CloseHandle(h);
    }
    return ended;
}

std::vector<std::pair<std::string, std::string>> LaunchAtRestartValues(HKEY root) {
    std::vector<std::pair<std::string, std::string>> values;
    HKEY key;
    if (RegOpenKeyExA(root, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char name[256], data[1024];
        // One byte is kept free so that data[size] can terminate the string even when the value
        // fills the buffer.
        DWORD nameLen = sizeof name, size = sizeof data - 1, type = 0;
        // Enumeration ends at the first failure, which includes a name or value too large for
        // these buffers.
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, (BYTE*)data, &size) != ERROR_SUCCESS)
            break;
        data[size] = 0;
        // rfind with position 0 is a starts-with test: "KVLaunch001" matches and "XKVLaunch" does
        // not.
        if (std::string(name).rfind("KVLaunch", 0) == 0) values.push_back({name, data});
    }
    RegCloseKey(key);
    return values;
}

std::vector<std::string> RemoveStageRunRegistrations() {
    std::vector<std::string> removed;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                      KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return removed;
    std::vector<std::pair<std::string, std::string>> values;
    // Matching values are collected before any is deleted, so the deletions cannot disturb the
    // enumeration.
    for (const auto& v : LaunchAtRestartValues(HKEY_LOCAL_MACHINE))
        if (v.second.find("_inst") != std::string::npos) values.push_back(v);
    for (const auto& [name, command] : values) {
        RegDeleteValueA(key, name.c_str());
        // npos + 1 wraps to 0, so start is 0 exactly when the command has no quote. For
        // "\"C:\t\x_inst.exe\" /a", the quoted C:\t\x_inst.exe is deleted.
        size_t start = command.find('"') + 1;
        if (start > 0) DeleteFileA(command.substr(start, command.find('"', start) - start).c_str());
        removed.push_back(name + "=" + command);
    }
    RegCloseKey(key);
    return removed;
}

std::string ScopedWindowsVersion::KeyFor(const std::string& program) {
    // Only the file name is used, so "C:\a\probe.exe" and "D:\probe.exe" share one key.
    return "Software\\Wine\\AppDefaults\\" + FileNamePart(program);
}

ScopedWindowsVersion::ScopedWindowsVersion(const std::string& program, const std::string& version)
    : key_(KeyFor(program)) {
    // Records whether the key existed and the earlier Version, if any, before writing, so the
    // destructor can undo exactly this change.
    key_existed_ = RegKeyExists(HKEY_CURRENT_USER, key_);
    had_value_ = ReadRegString(HKEY_CURRENT_USER, key_, "Version", &old_value_);
    ok_ = SetRegString(HKEY_CURRENT_USER, key_, "Version", version);
}

ScopedWindowsVersion::~ScopedWindowsVersion() {
    // An earlier value is written back and the key is left in place.
    if (had_value_) {
        SetRegString(HKEY_CURRENT_USER, key_, "Version", old_value_);
        return;
    }
    DeleteRegValue(HKEY_CURRENT_USER, key_, "Version");
    // The key is deleted only when it did not exist before and nothing else has been put into it
    // since.
    if (!key_existed_ && KeyIsEmpty(HKEY_CURRENT_USER, key_)) RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
}

}  // namespace testsupport
