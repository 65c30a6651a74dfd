/*
 * Creates shell links for the package's file entries and records them in the uninstall log.
 * ShortcutPass walks the file entries that match the system mask. For each start-menu folder in an
 * entry's list, and once for the desktop, it builds a ShortcutRequest and passes it to
 * CreateShortcut. CreateShortcut resolves the folder through ReadShortcutFolder and PlaceFolder,
 * makes any missing folders and saves the link through CreateLink. For logged entries it then
 * writes a record that includes the folder the shell really used. COM is initialized only for a
 * pass that creates links.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <string.h>

#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "system/shortcuts.h"
#include "variables/destination.h"
#include "variables/variables.h"

static const char kQuickLaunchTail[] = "\\Microsoft\\Internet Explorer\\Quick Launch";

// The special folder of a place, for the current user or all users.
static bool PlaceFolder(ShortcutPlace place, bool allUsers, char* out) {
    // Rows follow the order of ShortcutPlace, and the columns are per user and all users. Quick
    // launch uses the application-data folder, and its tail is appended below.
    static const int kFolders[][2] = {
        {CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU},
        {CSIDL_STARTUP, CSIDL_COMMON_STARTUP},
        {CSIDL_APPDATA, CSIDL_COMMON_APPDATA},
        {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY},
        {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS},
    };
    if (SpecialFolder(out, kFolders[place][allUsers ? 1 : 0])) {
        if (place == kPlaceQuickLaunch) AppendBounded(out, kPathSize, kQuickLaunchTail);
        return true;
    }
    // Only quick launch has a fallback when the shell returns no folder.
    if (place != kPlaceQuickLaunch) return false;
    if (!allUsers) {
        if (gRun.ntFamily) return false;
        // 9x without the shell's answer: the Windows folder's Application Data.
        GetWindowsDirectoryA(out, kPathSize);
        AppendBounded(out, kPathSize, "\\Application Data");
        AppendBounded(out, kPathSize, kQuickLaunchTail);
        return true;
    }
    // All users: beside the current user's profile.
    if (!SpecialFolder(out, CSIDL_APPDATA)) return false;
    for (int cut = 0; cut < 2; ++cut) {
        int slash = LastBackslash(out);
        if (slash < 0) {
            CopyBounded(out, kPathSize, "c:\\");
            return true;
        }
        out[slash] = 0;
    }
    AppendBounded(out, kPathSize, "\\All Users\\Application Data");
    AppendBounded(out, kPathSize, kQuickLaunchTail);
    return true;
}

static bool IsFolder(const char* path) {
    DWORD a = GetFileAttributesA(path);
    // False both for a missing path and for a plain file.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Saves a shell link; the link path's extension follows the name the shell
// really used. saved gets that name ("" when the shell gives none).
static HRESULT CreateLink(char* saved, const char* target, char* linkPath, const char* arguments,
                          const char* iconPath, int iconIndex, int showCommand) {
    saved[0] = 0;
    IShellLinkA* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  (void**)&link);
    if (FAILED(hr)) return hr;
    link->SetPath(target);
    char folder[kPathSize];
    CopyBounded(folder, sizeof folder, target);
    int slash = LastBackslash(folder);
    // The working directory is the target's folder; a target without a backslash keeps its whole
    // text.
    if (slash >= 0) folder[slash] = 0;
    link->SetWorkingDirectory(folder);
    if (*arguments) link->SetArguments(arguments);
    // An icon is set only when an index or a path is given; an index alone refers to an icon in
    // the target itself.
    if (iconIndex || *iconPath) link->SetIconLocation(*iconPath ? iconPath : target, iconIndex);
    link->SetShowCmd(showCommand == 1 ? SW_SHOWMINNOACTIVE : showCommand == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, (void**)&file);
    if (FAILED(hr)) {
        link->Release();
        return hr;
    }
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH);
    // The link path is cut to MAX_PATH wide characters and kept terminated.
    wide[MAX_PATH - 1] = 0;
    hr = file->Save(wide, TRUE);
    if (SUCCEEDED(hr)) {
        LPOLESTR current = nullptr;
        if (SUCCEEDED(file->GetCurFile(&current)) && current) {
            WideCharToMultiByte(CP_ACP, 0, current, -1, saved, kPathSize, nullptr, nullptr);
            saved[kPathSize - 1] = 0;
            CoTaskMemFree(current);
            const char* was = FindExtension(linkPath);
            const char* now = FindExtension(saved);
            // The shell may save the link under another extension. When the new extension is not
            // longer, it is written into linkPath in place, so "App.lnk" saved as "App.pif" leaves
            // linkPath ending in ".pif" for the log and the record.
            if (was && now && strlen(now) <= strlen(was)) memcpy((char*)was, now, strlen(now) + 1);
        }
    }
    file->Release();
    link->Release();
    if (!saved[0] && GetFileAttributesA(linkPath) == INVALID_FILE_ATTRIBUTES) {
        // The shell may have saved a program-information file instead.
        size_t n = strlen(linkPath);
        if (n >= 4 && EqualsNoCase(linkPath + n - 4, ".lnk")) {
            char pif[kPathSize];
            CopyBounded(pif, sizeof pif, linkPath);
            memcpy(pif + n - 4, ".pif", 4);
            if (GetFileAttributesA(pif) != INVALID_FILE_ATTRIBUTES) CopyBounded(linkPath, kPathSize, pif);
        }
    }
    // Returns the result of Save, or of the creation or query that failed before it.
    return hr;
}

int CreateShortcut(const ShortcutRequest& r, ShortcutSection* section, bool logIt) {
    ShortcutFolder where = ReadShortcutFolder(r.folderText);
    char folder[kPathSize];
    // A per-user install's shortcuts are the user's, as its registration is.
    bool allUsers = r.allUsers && gRun.ntFamily && !gRun.perUser;
    // With placeOnly the folder is only resolved and 0 is returned, so nothing is created or
    // logged.
    if (!PlaceFolder(where.place, allUsers, folder) || r.placeOnly) return 0;
    if (*where.subPath) {
        AppendBounded(folder, sizeof folder, "\\");
        AppendBounded(folder, sizeof folder, where.subPath);
    }
    TrimValueBackslash(folder);
    if (!IsFolder(folder)) {
        char chain[kPathSize];
        CopyBounded(chain, sizeof chain, folder);
        AppendBounded(chain, sizeof chain, "\\");  // the folder itself too
        CreateFolderChain(chain);
        if (!IsFolder(folder)) return 0;
    }
    char linkPath[kPathSize], saved[kPathSize];
    CopyBounded(linkPath, sizeof linkPath, folder);
    AppendBounded(linkPath, sizeof linkPath, "\\");
    AppendBounded(linkPath, sizeof linkPath, r.linkName);
    char requested[kPathSize];
    // The requested path is kept here because CreateLink may change linkPath's extension, and both
    // the failure log and ActualFolder need the original.
    CopyBounded(requested, sizeof requested, linkPath);
    if (FAILED(CreateLink(saved, r.target, linkPath, r.arguments, r.iconPath, r.iconIndex, r.showCommand))) {
        LogLine("shortcut: %s (failed)", requested);
        return 0;
    }
    LogLine("shortcut: %s -> %s", linkPath, r.target);
    if (logIt && section->log != kNoFile) {
        // name points into linkPath just after its last backslash, so it carries any extension the
        // shell chose.
        const char* name = linkPath + LastBackslash(linkPath) + 1;
        char actual[kPathSize];
        ActualFolder(requested, saved, name, gRun.version6, actual);
        WriteShortcutRecord(section, where.depth, folder, actual, name);
    }
    return 1;
}

// Icon file of an entry's shortcut: beside the installation, or beside the
// package for an entry that stays there; "" for none.
static void IconPath(const uint8_t* e, const char* icon, char* out) {
    out[0] = 0;
    if (!*icon) return;
    // An entry kept beside the setup program takes the setup file's folder with its backslash, so
    // "C:\Setup\setup.exe" and icon "app.ico" give "C:\Setup\app.ico".
    if (LoadU32(e + entry::kFlags) & entry::kStaysBesideSetup) {
        CopyBounded(out, kPathSize, gRun.setupPath);
        int slash = LastBackslash(out);
        if (slash >= 0) out[slash + 1] = 0;
    } else {
        CopyBounded(out, kPathSize, gRun.installFolder);
        AddBackslash(out, kPathSize);
    }
    AppendBounded(out, kPathSize, icon);
}

void ShortcutPass(FileHandle log, bool placesOnly) {
    // The section starts closed. OpenShortcutSection opens it once, at the first entry with a
    // shortcut name, so a package without shortcuts writes no section.
    ShortcutSection section = {log, false, 0, 0};
    bool com = !placesOnly && SUCCEEDED(CoInitialize(nullptr));
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (!e) continue;
        uint32_t flags = LoadU32(e + entry::kFlags), flags2 = LoadU32(e + entry::kFlags2);
        // Entries outside the current system's mask get no shortcuts.
        if (!(flags & gRun.systemMask)) continue;
        const char* menuName = FileEntryString(e, size, 2);
        const char* deskName = FileEntryString(e, size, 5);
        if (!*menuName && !*deskName) continue;
        char target[kPathSize];
        CopyBounded(target, sizeof target, EntryDestination(i, e, size));
        OpenShortcutSection(&section);
        // Entries kept at uninstall still get links but no log records, so an uninstall leaves
        // their links in place.
        bool logIt = !(flags & entry::kKeepAtUninstall);
        char* arguments = (char*)AllocBlock(kExpansionBufferSize + 1);
        // Without memory the pass stops here, and the section is still closed below.
        if (!arguments) break;
        char icon[kPathSize];
        if (*menuName) {
            ExpandVariables(arguments, FileEntryString(e, size, 3), kExpansionBufferSize + 1);
            IconPath(e, FileEntryString(e, size, 4), icon);
            const char* list = FileEntryString(e, size, 1);
            char where[kPathSize];
            // Every folder in the entry's list gets its own link with the same name, arguments and
            // icon. The show command comes from the low two bits of the second flag word.
            while (NextShortcutFolder(&list, where, sizeof where)) {
                ShortcutRequest r = {target, where, menuName, arguments, icon,
                                     LoadU16(e + entry::kIconIndex), (int)(flags2 & 3),
                                     (flags & entry::kAllUsersStartMenu) != 0, placesOnly};
                CreateShortcut(r, &section, logIt);
            }
        }
        if (*deskName) {
            ExpandVariables(arguments, FileEntryString(e, size, 6), kExpansionBufferSize + 1);
            IconPath(e, FileEntryString(e, size, 7), icon);
            // The desktop link takes its show command from bits 2 and 3, and its icon index is
            // always 0.
            ShortcutRequest r = {target, "#Desktop#", deskName, arguments, icon, 0, (int)((flags2 >> 2) & 3),
                                 (flags & entry::kAllUsersDesktop) != 0, placesOnly};
            CreateShortcut(r, &section, logIt);
        }
        FreeBlock(arguments);
    }
    CloseShortcutSection(&section);
    // Only a successful CoInitialize is balanced here.
    if (com) CoUninitialize();
}
