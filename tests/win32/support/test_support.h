// Support for the Win32 tests: throwaway folders, child processes with a
// time limit, registry fixtures, the Windows version Wine pretends for one
// program, and where the programs under test live.
//
// Tests run in parallel in one shared prefix: every name a test creates
// (folders, registry keys, program names given to ScopedWindowsVersion)
// must be unique to that test. TempDir and UniqueName() take care of that.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// --- Paths --------------------------------------------------------------------

// A host path as the program sees it under Wine, which maps Z: to the host's
// root: "/a/b" becomes "Z:\a\b". A path that already starts with a drive
// letter only has its slashes turned into backslashes.
std::string HostToWindowsPath(const std::string& host_path);

// The build's setup.exe (the bare stub, no package appended).
std::string SetupExePath();
// The folder holding the helper programs (tests/win32/helpers/*.cpp).
std::string HelpersDir();
// A helper program by name, "probe" or "probe.exe".
std::string HelperPath(const std::string& name);

// a + "\" + b, without doubling a separator.
std::string JoinPath(const std::string& a, const std::string& b);
// The system folder, as GetSystemDirectoryA gives it.
std::string SystemFolder();
// The last component of a path ("C:\x\probe.exe" -> "probe.exe").
std::string FileNamePart(const std::string& path);
// A name no other test running now uses: prefix + process id + counter.
std::string UniqueName(const std::string& prefix);

// --- Files --------------------------------------------------------------------

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole file; false if it cannot be read.
bool ReadFileBytes(const std::string& path, std::string* bytes);
// Deletes a folder and everything in it, read-only files included.
// True if the folder is gone afterwards (also when it never existed).
bool RemoveTree(const std::string& path);

// A new empty folder under GetTempPathA, removed with its contents when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "\" + relative.
    std::string Path(const std::string& relative) const { return JoinPath(path_, relative); }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// --- Child processes ----------------------------------------------------------

// Suspends (hold) or resumes every thread of a process, so that its windows
// hold still while a picture is taken.
void HoldProcess(DWORD pid, bool hold);

struct ProcessResult {
    bool started = false;     // CreateProcessA succeeded
    bool timed_out = false;   // killed after the time limit
    DWORD exit_code = 0;      // valid when started and not timed out
    DWORD error = 0;          // GetLastError() when not started
    DWORD pid = 0;            // the process id, when started
};

// Waits until every process that process pid started (found by their parent
// id, so also after pid itself ended) has ended; false after timeout_ms.
bool WaitForProcessesStartedBy(DWORD pid, DWORD timeout_ms = 60000);

// Quotes one argument the way the C runtime's command-line parser reads it
// back (backslashes before a quote are doubled).
std::string QuoteArgument(const std::string& arg);
// "exe" arg1 arg2 ... with each part quoted as needed.
std::string BuildCommandLine(const std::string& exe, const std::vector<std::string>& args);

// Starts exe with args, waits up to timeout_ms and returns its exit code. A
// child still running at the limit is terminated and reported as timed out.
// The child's standard input and output are NUL: have it write what a test
// checks to a file.
ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                         DWORD timeout_ms = 60000, const std::string& working_dir = "");

// Keeps files open for writing (others may only read them) in a helper
// process, until the object goes away or Release is called.
class HeldFiles {
public:
    // readOnly: held for reading, others may read too (a program can still
    // be started from such a file, but not deleted).
    HeldFiles(const std::vector<std::string>& files, const std::string& ready_file, bool readOnly = false);
    ~HeldFiles() { Release(); }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    bool ok() const { return process_ != nullptr; }   // the files are held
    void Release();

private:
    HANDLE process_ = nullptr;
};

// --- Registry -----------------------------------------------------------------

// Each Set* creates the key as needed. A null name means the key's default value.
bool SetRegString(HKEY root, const std::string& key, const char* name, const std::string& value);
bool SetRegExpandString(HKEY root, const std::string& key, const char* name,
                        const std::string& value);
bool SetRegDword(HKEY root, const std::string& key, const char* name, DWORD value);
bool SetRegBinary(HKEY root, const std::string& key, const char* name, const std::string& bytes);
bool ReadRegString(HKEY root, const std::string& key, const char* name, std::string* value);
bool ReadRegDword(HKEY root, const std::string& key, const char* name, DWORD* value);
bool RegValueExists(HKEY root, const std::string& key, const char* name);
bool RegKeyExists(HKEY root, const std::string& key);
// True if the value is gone afterwards.
bool DeleteRegValue(HKEY root, const std::string& key, const char* name);
// Deletes the key with all its subkeys; true if it is gone afterwards.
bool DeleteRegKey(HKEY root, const std::string& key);
// The launch-at-restart values ("KVLaunch" and three digits) under root's
// RunOnce key, as name and command.
std::vector<std::pair<std::string, std::string>> LaunchAtRestartValues(HKEY root);

// Removes the stage runs that an install waiting for a restart registered
// (launch-at-restart values that start an "_inst" copy) and their copies;
// returns what was removed ("NAME=command").
std::vector<std::string> RemoveStageRunRegistrations();

// True when the system font table lists the font family.
bool InFontTable(const std::string& family);

// A registry key for one test's fixtures, deleted with its subkeys at the end.
// Without a path it is a fresh key under HKCU\Software\setupkit-tests.
class ScopedRegKey {
public:
    explicit ScopedRegKey(HKEY root = HKEY_CURRENT_USER, const std::string& key = "");
    ~ScopedRegKey();
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    HKEY root() const { return root_; }
    const std::string& key() const { return key_; }
    std::string Subkey(const std::string& relative) const { return key_ + "\\" + relative; }

private:
    HKEY root_;
    std::string key_;
};

// --- Windows version ----------------------------------------------------------

// Makes Wine report a Windows version to one program, chosen by its file name
// (HKCU\Software\Wine\AppDefaults\<name>\Version), and puts the earlier
// setting back at the end. version is one of win95, win98, winme, nt40,
// win2k, winxp, vista, win7. The program must be started after this object
// is made: Wine reads the setting when a process starts. Give the program a
// name of its own (copy it, see UniqueName) so tests running at the same
// time do not see each other's setting.
class ScopedWindowsVersion {
public:
    ScopedWindowsVersion(const std::string& program, const std::string& version);
    ~ScopedWindowsVersion();
    ScopedWindowsVersion(const ScopedWindowsVersion&) = delete;
    ScopedWindowsVersion& operator=(const ScopedWindowsVersion&) = delete;

    bool ok() const { return ok_; }
    static std::string KeyFor(const std::string& program);

private:
    std::string key_;
    bool ok_ = false;
    bool key_existed_ = false;
    bool had_value_ = false;
    std::string old_value_;
};

}  // namespace testsupport
