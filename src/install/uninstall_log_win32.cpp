#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/file_io.h"
#include "common/format.h"
#include "common/text.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "system/shortcuts.h"
#include "package/uninstall_key.h"
#include "run/system_win32.h"
#include "system/uninstall_log.h"
#include "variables/destination.h"

static uint16_t LanguageFlags() {
    return gPackage.currentLanguage ? LoadU16(gPackage.currentLanguage + lang::kFlags) : 0;
}

// The results after which an entry's file is present.
static bool Present(uint16_t result) {
    return result == kResultUpdated || result == kResultInstalled || result == kResultAtRestart ||
           result == kResultKept;
}

// The file section, over the closing end record of the extracted uninstaller.
static void WriteFileSection(FileHandle f) {
    InstallRunState& r = gInstallRun;
    uint32_t start = FileTell(f);
    uint8_t zero[4] = {0};
    WriteLogBytes(f, zero, 4);
    uint32_t count = 0;
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (!e) continue;
        const char* dest = EntryDestination(i, e, size);
        if (!dest[0]) continue;
        uint32_t flags = LoadU32(e + entry::kFlags);
        uint8_t recordFlags;
        if (flags & entry::kFolderEntry) {
            recordFlags = 0;
        } else if (Present(LoadU16(e + entry::kState)) && !(flags & entry::kKeepAtUninstall)) {
            recordFlags = LogFileFlags(flags, LoadU32(e + entry::kFlags2), LoadU32(e + entry::kDestType));
        } else {
            continue;
        }
        char folder[kPathSize], name[kPathSize];
        LogPlace(dest, r.uninstallerFolder, folder, name);
        WriteLogString(f, folder);
        WriteLogString(f, name);
        WriteLogBytes(f, &recordFlags, 1);
        ++count;
    }
    uint32_t end = FileTell(f);
    uint32_t length = end - start;
    FileSeek(f, start - 8);
    WriteLogHeader(f, kLogFileSection, 0, length);
    uint8_t c[4];
    StoreU32(c, count);
    WriteLogBytes(f, c, 4);
    FileSeek(f, end);
}

void WriteUninstallRegistration() {
    const char* name = LanguageString(lang::kDisplayName);
    if (!name || !*name || !(LanguageFlags() & lang::kUninstallRegistration)) return;
    char path[kPathSize + 64];
    if (!UninstallKeyPath(name, path, sizeof path)) return;
    HKEY root = HKEY_LOCAL_MACHINE, key;
    REGSAM access = KEY_ALL_ACCESS | RegistryView();  // a 64-bit product's: the 64-bit view
    if (gRun.perUser || (gRun.ntFamily && !(LanguageFlags() & lang::kAllUsersRegistration))) {
        root = HKEY_CURRENT_USER;
        // Values of an earlier installation for all users would hide this
        // one; a per-user install leaves the machine's entry alone.
        if (!gRun.perUser &&
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "DisplayName");
            RegDeleteValueA(key, "UninstallString");
            RegCloseKey(key);
        }
    }
    DWORD disposition;
    if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        root = HKEY_CURRENT_USER;
        if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
            return;
    }
    // Stored without their terminating NUL.
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, (const BYTE*)name, (DWORD)strlen(name));
    // Quoted when the path holds a space: unquoted, the system would try
    // "C:\Apps\Tiny.exe" first for "C:\Apps\Tiny Pad\uninst.exe".
    char uninstaller[kPathSize + 2];
    const char* installed = gInstallRun.uninstallerPath;
    if (strchr(installed, ' '))
        FormatText1(uninstaller, sizeof uninstaller, "\"%s\"", TextArg(installed));
    else
        CopyBounded(uninstaller, sizeof uninstaller, installed);
    bool ok = RegSetValueExA(key, "UninstallString", 0, REG_SZ, (const BYTE*)uninstaller,
                             (DWORD)strlen(uninstaller)) == ERROR_SUCCESS;
    // The same command with the uninstaller's switch for a run without questions.
    AppendBounded(uninstaller, sizeof uninstaller, " /Q");
    RegSetValueExA(key, "QuietUninstallString", 0, REG_SZ, (const BYTE*)uninstaller,
                   (DWORD)strlen(uninstaller));
    RegCloseKey(key);
    LogLine("uninstall registration: %s\\%s: %s%s", root == HKEY_CURRENT_USER ? "HKCU" : "HKLM",
            path, uninstaller, ok ? "" : " (failed)");
}

void WriteUninstallLog() {
    InstallRunState& r = gInstallRun;
    if (!r.uninstallerPath[0]) {
        ShortcutPass(kNoFile);
        return;
    }
    FileHandle f = FileOpenReadWrite(r.uninstallerPath);
    uint32_t size = f != kNoFile ? FileSize(f) : 0xFFFFFFFFu;
    if (f != kNoFile && (size == 0xFFFFFFFFu || size < 8 || !FileSeek(f, size))) {
        FileClose(f);  // not an uninstaller that ends in a record header
        f = kNoFile;
    }
    if (f != kNoFile) WriteFileSection(f);
    else LogLine("uninstaller: %s cannot be opened, no uninstall log written", r.uninstallerPath);
    ShortcutPass(f);
    if (f != kNoFile) WriteNewKeyParents(f);  // before the registration makes its key
    if (f != kNoFile && gRun.perUser) {
        // The scope, for the uninstaller to find the associations' classes key.
        uint8_t b[4];
        StoreU32(b, scope::kLogPerUser);
        WriteLogHeader(f, kLogScope, 0, 4);
        WriteLogBytes(f, b, 4);
    }
    WriteUninstallRegistration();
    if (f == kNoFile) return;
    if (gRun.native64) {
        // The uninstaller removes in the same registry view and folders.
        uint8_t flags[4];
        StoreU32(flags, kLogTarget64);
        WriteLogHeader(f, kLogTarget, 0, 4);
        WriteLogBytes(f, flags, 4);
    }
    const RecordBlock& block = gPackage.slots[gPackage.currentSlot].uninstallerBlock;
    if (block.data) WriteLogBytes(f, block.data, block.size);
    WriteLogHeader(f, kEndRecordType, kEndRecordHasLog, 0);
    FileClose(f);
    LogLine("uninstaller: %s with its log", r.uninstallerPath);
}
