// Removal of earlier installations: the uninstaller that an earlier install
// registered is started with our switches, waited for, and its file deleted.
#include <windows.h>
#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "run/install_log.h"
#include "run/process.h"
#include "run/run_control.h"
#include "package/uninstall_key.h"
#include "run/system_win32.h"
#include "uninstall/remove_earlier.h"
#include "uninstall/uninstall_command.h"

// Extra arguments kept from the registered command, at most.
static const size_t kMaxExtraArguments = 252;
// The uninstaller's file is given this long to become deletable.
static const DWORD kDeleteWindowMs = 3000;
// Our uninstaller carries its dialog under this number.
static const WORD kUninstallerDialogId = 109;

// The display name of a language whose first file entry is the uninstaller
// entry, or null when that language installs no uninstaller to remove.
static const char* CandidateName(int slot) {
    uint32_t size = 0;
    const uint8_t* first = SlotFileEntryAt(slot, 0, &size);
    if (!first || !(LoadU16(first + entry::kState) & entry::kStateUninstaller)) return nullptr;
    const RecordBlock& language = gPackage.slots[slot].language;
    uint32_t offset = FieldU32(language.data, language.size, lang::kDisplayName);
    if (!IsStringAt(language.data, language.size, offset)) return nullptr;
    const char* name = (const char*)language.data + offset;
    return *name ? name : nullptr;
}

// Reads the registered command of displayName (machine-wide first; the
// user's alone for a per-user install).
static bool ReadUninstallString(const char* displayName, char* command) {
    char path[kPathSize + 64];
    if (!UninstallKeyPath(displayName, path, sizeof path)) return false;
    HKEY key;
    REGSAM access = KEY_READ | RegistryView();
    if ((gRun.perUser || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key) != ERROR_SUCCESS) &&
        RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, &key) != ERROR_SUCCESS)
        return false;
    // Zero-filled and read one byte short, so a value stored without its
    // terminating NUL still ends.
    memset(command, 0, kUninstallCommandSize);
    DWORD type = 0, size = kUninstallCommandSize - 1;
    LONG r = RegQueryValueExA(key, "UninstallString", nullptr, &type, (BYTE*)command, &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

static bool FileExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when the file holds our uninstaller's dialog, or cannot be read as
// data (then it is taken to be ours).
static bool HoldsUninstallerDialog(const char* path) {
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return true;
    bool found = FindResourceA(module, MAKEINTRESOURCEA(kUninstallerDialogId), (LPCSTR)RT_DIALOG) != nullptr;
    FreeLibrary(module);
    return found;
}

// Our uninstaller, started with /X, leaves its own file behind: delete it
// once the process has let go of it.
static void DeleteUninstaller(const char* path) {
    DWORD start = GetTickCount();
    do {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        if (DeleteFileA(path)) return;
        Sleep(20);
    } while (GetTickCount() - start < kDeleteWindowMs);
}

int RemoveInstallation(int language, int otherLanguage) {
    const char* name = CandidateName(language);
    if (!name) return 0;
    char registered[kUninstallCommandSize];
    if (!ReadUninstallString(name, registered)) return 0;
    UninstallCommand command;
    SplitUninstallCommand(registered, FileExists, &command);
    if (!FileExists(command.path)) return 0;
    if (command.plain && !HoldsUninstallerDialog(command.path)) command.plain = false;

    // "/X": uninstall for an installer, asking nothing; "/S": silently.
    char arguments[16 + kMaxExtraArguments];
    CopyBounded(arguments, sizeof arguments, command.plain ? (otherLanguage ? "/X" : "/X /S") : "/S");
    if (command.arguments[0]) {
        AppendBounded(arguments, sizeof arguments, " ");
        size_t used = strlen(arguments);
        size_t n = strlen(command.arguments);
        if (n > kMaxExtraArguments) n = kMaxExtraArguments;
        memcpy(arguments + used, command.arguments, n);
        arguments[used + n] = 0;
    }
    LogLine("earlier installation of %s: running its uninstaller", name);
    if (!RunProgram(command.path, arguments, 1)) return 0;
    // Only a file that was started as ours: a command with its own
    // arguments may name a shared program (an installer service) that must stay.
    if (command.plain) DeleteUninstaller(command.path);
    return 1;
}

int RemoveOtherLanguages() {
    if (gPackage.fixedPageRun) return 0;
    int result = 0;
    for (int slot = 0; slot < gPackage.languageCount; ++slot)
        if (slot != gPackage.currentSlot) result = RemoveInstallation(slot, 1);
    return result;
}

void RemoveSameLanguage() {
    if (gPackage.fixedPageRun) return;
    RemoveInstallation(gPackage.currentSlot, 0);
}
