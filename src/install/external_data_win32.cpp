// External data files: packed items kept outside the setup program, found
// in a temporary folder of this run or fetched there from the download base
// (a local or shared path behind "file://", or a web address).
#include <windows.h>
#include <wininet.h>
#include <string.h>

#include "common/bytes.h"
#include "common/format.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"

static const char kLocalScheme[] = "file://";
static const size_t kLocalSchemeLength = 7;

// The internet library is loaded on first use and released at the end of
// the run (or by a cancel).
struct InternetLibrary {
    // Loaded once; a later OpenInternet whose exports were missing fails again without reloading.
    HMODULE module;
    HINTERNET session;
    // Resolved with GetProcAddress and null when an export is missing; OpenInternet opens no
    // session unless all six are present.
    HINTERNET(WINAPI* open)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
    HINTERNET(WINAPI* openUrl)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
    BOOL(WINAPI* available)(HINTERNET, LPDWORD, DWORD, DWORD_PTR);
    BOOL(WINAPI* read)(HINTERNET, LPVOID, DWORD, LPDWORD);
    BOOL(WINAPI* close)(HINTERNET);
    BOOL(WINAPI* queryInfo)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
};
static InternetLibrary gInternet;

static bool OpenInternet() {
    // An open session is reused, so only the first download pays for loading the library.
    if (gInternet.session) return true;
    if (!gInternet.module) {
        gInternet.module = LoadSystemLibrary("wininet.dll");
        if (!gInternet.module) return false;
        gInternet.open = (decltype(gInternet.open))(void*)GetProcAddress(gInternet.module, "InternetOpenA");
        gInternet.openUrl = (decltype(gInternet.openUrl))(void*)GetProcAddress(gInternet.module, "InternetOpenUrlA");
        gInternet.available = (decltype(gInternet.available))(void*)GetProcAddress(gInternet.module, "InternetQueryDataAvailable");
        gInternet.read = (decltype(gInternet.read))(void*)GetProcAddress(gInternet.module, "InternetReadFile");
        gInternet.close = (decltype(gInternet.close))(void*)GetProcAddress(gInternet.module, "InternetCloseHandle");
        gInternet.queryInfo = (decltype(gInternet.queryInfo))(void*)GetProcAddress(gInternet.module, "HttpQueryInfoA");
    }
    if (!gInternet.open || !gInternet.openUrl || !gInternet.available || !gInternet.read || !gInternet.close ||
        !gInternet.queryInfo)
        return false;
    // INTERNET_OPEN_TYPE_PRECONFIG takes the proxy settings from the system's configuration.
    gInternet.session = gInternet.open("setup", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    return gInternet.session != nullptr;
}

// Zeroing the whole struct lets the next OpenInternet load the library afresh; with nothing opened
// it only clears the struct.
void ReleaseDownloads() {
    if (gInternet.session) gInternet.close(gInternet.session);
    if (gInternet.module) FreeLibrary(gInternet.module);
    memset(&gInternet, 0, sizeof gInternet);
}

// Dispatches every queued window message without waiting, so the window keeps repainting between
// reads of a long download.
static void PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// file://X:/dir/name or file://\\server\share\name: copied with CopyFileA.
static int CopyLocal(const char* localPath, const char* remoteName) {
    char path[kPathSize];
    CopyBounded(path, sizeof path, remoteName + kLocalSchemeLength);
    for (char* p = path; *p; ++p)
        if (*p == '/') *p = '\\';
    const char* drive = strstr(path, ":\\");
    const char* start = drive && drive > path ? drive - 1 : nullptr;
    if (!start && path[0] == '\\' && path[1] == '\\') start = path;  // a share
    if (!start) return 0;
    // FALSE lets the copy overwrite an existing local file.
    return CopyFileA(start, localPath, FALSE) ? 1 : 0;
}

int Download(const char* localPath, const char* remoteName, uint32_t expectedSize, int from, int to) {
    if (_strnicmp(remoteName, kLocalScheme, kLocalSchemeLength) == 0) {
        if (!CopyLocal(localPath, remoteName)) return 0;
        // A local copy reports no intermediate progress; it jumps straight to the end of its
        // range.
        ReportProgress(to);
        return 1;
    }
    if (!OpenInternet()) return 0;
    HINTERNET remote = gInternet.openUrl(gInternet.session, remoteName, nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (!remote) return 0;
    // CREATE_ALWAYS truncates whatever an earlier attempt left at the local path.
    HANDLE local = CreateFileA(localPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (local == INVALID_HANDLE_VALUE) {
        gInternet.close(remote);
        return 0;
    }
    uint8_t* buffer = (uint8_t*)AllocBlock(4096);
    // A failed allocation skips the read loop but still goes through the cleanup below.
    bool failed = buffer == nullptr, ended = false;
    // A web server (http:// and https:// addresses) answers a missing file
    // or its own failure with a page of text: only a success status (2xx)
    // brings the data file.
    DWORD status = 0, length = sizeof status;
    if (_strnicmp(remoteName, "http", 4) == 0 &&
        (!gInternet.queryInfo(remote, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) ||
         status - 200 > 99)) {  // not 2xx
        LogLine("download failed: %s: HTTP status %d", remoteName, (int)status);
        failed = true;
    }
    uint64_t transferred = 0;
    int shown = -1;
    while (!failed && !CancelRequested()) {
        DWORD available = 0;
        // No data available is taken as the end of the transfer.
        if (!gInternet.available(remote, &available, 0, 0) || available == 0) {
            ended = true;
            break;
        }
        DWORD want = available < 4096 ? available : 4096, got = 0, written = 0;
        if (!gInternet.read(remote, buffer, want, &got) || !WriteFile(local, buffer, got, &written, nullptr) ||
            written != got) {
            failed = true;
            break;
        }
        if (got == 0) {
            ended = true;
            break;
        }
        transferred += got;
        if (from != to && expectedSize > 0) {
            // Example: from 10, to 50, expectedSize 1000, 250 bytes in gives 10 + 40*250/1000 =
            // 20; 64-bit math keeps the product from overflowing, and expectedSize 0 skips this to
            // avoid dividing by zero.
            int p = from + (int)((int64_t)(to - from) * (int64_t)transferred / expectedSize);
            if (p != shown) {
                ReportProgress(p);
                shown = p;
            }
        }
        PumpPending();
    }
    FreeBlock(buffer);
    CloseHandle(local);
    gInternet.close(remote);
    // A cancel, even one confirmed after the last read, makes the download fail.
    if (!ended || failed || CancelRequested()) return 0;
    ReportProgress(to);
    return 1;
}

// The temporary folder of this run's external data files: kvqtmp1,
// kvqtmp2, ... in the system's temporary folder, the first that is free.
static bool MakeExternalFolder() {
    char* folder = gInstallRun.externalFolder;
    // The folder is made once per run; later calls return at once.
    if (folder[0]) return true;
    char base[kPathSize], candidate[kPathSize];
    DWORD n = GetTempPathA(sizeof base, base);
    // On failure base is empty, so candidates begin with a lone backslash, the root of the current
    // drive.
    if (n == 0 || n >= sizeof base) base[0] = 0;
    size_t len = strlen(base);
    if (!len || base[len - 1] != '\\') AppendBounded(base, sizeof base, "\\");
    for (int i = 1; i <= 998; ++i) {
        FormatArg args[2] = {TextArg(base), NumberArg(i)};
        FormatText(candidate, sizeof candidate, "%skvqtmp%d", args, 2);
        if (GetFileAttributesA(candidate) != INVALID_FILE_ATTRIBUTES) {
            // Every name up to kvqtmp998 taken ends the search with the error naming the last
            // candidate; a failed CreateDirectoryA ends it at once.
            if (i == 998) break;
            continue;
        }
        if (!CreateDirectoryA(candidate, nullptr)) break;
        CopyBounded(folder, kPathSize, candidate);
        return true;
    }
    SetRunError(kErrCannotCreate, candidate);
    return false;
}

FileHandle OpenExternalData(const uint8_t* e, int from, int to) {
    if (!MakeExternalFolder()) return kNoFile;
    char local[kPathSize], remote[kPathSize * 2];
    // The data offset field holds the external file's number here, shown signed by %d; number 7
    // gives "<folder>\7.bin".
    int32_t number = (int32_t)LoadU32(e + entry::kDataOffset);
    FormatArg localArgs[2] = {TextArg(gInstallRun.externalFolder), NumberArg(number)};
    FormatText(local, sizeof local, "%s\\%d.bin", localArgs, 2);
    FileHandle h = FileOpenRead(local);
    // A copy fetched earlier in this run is opened without downloading again.
    if (h != kNoFile) {
        ReportProgress(to);
        return h;
    }
    const char* base = ConfigString(config::kDownloadBase);
    FormatArg remoteArgs[2] = {TextArg(base), NumberArg(number)};
    // No separator is added, so the download base must end with its own.
    FormatText(remote, sizeof remote, "%s%d.bin", remoteArgs, 2);
    // The packed size is the expected length, used only to scale progress.
    if (!Download(local, remote, LoadU32(e + entry::kPackedSize), from, to)) {
        DeleteFileA(local);  // a partial download must not be taken for a whole one
        // A cancel returns kNoFile without a run error, since a cancel ends the run without one.
        if (!CancelRequested()) SetRunError(kErrCannotOpen, remote);
        return kNoFile;
    }
    h = FileOpenRead(local);
    if (h == kNoFile) {
        SetRunError(kErrCannotOpen, local);
        return kNoFile;
    }
    ReportProgress(to);
    return h;
}

// Removes this run's external data folder with its "*.bin" files.
void RemoveExternalFolder() {
    char* folder = gInstallRun.externalFolder;
    if (!folder[0]) return;
    char pattern[kPathSize], path[kPathSize];
    CopyBounded(pattern, sizeof pattern, folder);
    // Only ".bin" files are deleted; any other file keeps RemoveDirectoryA from removing the
    // folder.
    AppendBounded(pattern, sizeof pattern, "\\*.bin");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            CopyBounded(path, sizeof path, folder);
            AppendBounded(path, sizeof path, "\\");
            // cFileName holds only the file's name, so the folder is put in front of it.
            AppendBounded(path, sizeof path, fd.cFileName);
            DeleteFileA(path);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder);
    // Cleared even when the folder could not be removed, so a later MakeExternalFolder picks a
    // fresh one.
    folder[0] = 0;
}
