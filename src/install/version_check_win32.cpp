// Version and language rules for an existing destination.
#include <windows.h>

#include "common/bytes.h"
#include "common/format.h"
#include "common/memory.h"
#include "install/install.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"

// The version library, loaded from the system folder on first use rather
// than imported: an imported library would be looked for in the program's
// own folder first, where anyone could have put one.
typedef DWORD(WINAPI* GetVersionSize)(LPCSTR, LPDWORD);
typedef BOOL(WINAPI* GetVersionInfo)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* QueryVersionValue)(LPCVOID, LPCSTR, LPVOID*, PUINT);
struct VersionLibrary {
    bool tried;
    GetVersionSize size;
    GetVersionInfo info;
    QueryVersionValue query;
};
static VersionLibrary gVersion;

static bool LoadVersionLibrary() {
    if (!gVersion.tried) {
        gVersion.tried = true;
        gVersion.size = (GetVersionSize)(void*)SystemLibraryProc("version.dll", "GetFileVersionInfoSizeA");
        gVersion.info = (GetVersionInfo)(void*)SystemLibraryProc("version.dll", "GetFileVersionInfoA");
        gVersion.query = (QueryVersionValue)(void*)SystemLibraryProc("version.dll", "VerQueryValueA");
    }
    return gVersion.size && gVersion.info && gVersion.query;
}

// Version block of a file entry (20 bytes after the fixed part, present
// with flag 0x2 or 0x4):
//   0  u32  file version, most significant half
//   4  u32  file version, least significant half
//   8  u32  not read
//  12  u32  not read
//  16  u32  language identifier
const uint32_t kVersionMS = entry::kFixedSize;
const uint32_t kVersionLS = entry::kFixedSize + 4;
const uint32_t kVersionLanguage = entry::kFixedSize + 16;

const uint32_t kMessageSize = 2048;
const unsigned kQuestionNoDefault = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

// True when string group 7 of the current language holds item index, even
// an empty one.
static bool MessageItemPresent(int index) {
    const uint8_t* record = gPackage.currentLanguage;
    uint32_t size = gPackage.currentLanguageSize;
    uint32_t offset = FieldU32(record, size, lang::kStringGroups + 4 * kMessageStrings);
    if (!record || offset == 0) return false;
    return FieldU16(record, size, offset) > (uint32_t)index;
}

// Asks item index of group 7 about the destination, No being the default.
static bool AskAboutDestination(char* message, int index) {
    FormatText1(message, kMessageSize, LookupString(MessageString(index)), TextArg(gDestination));
    return ShowMessage(message, kQuestionNoDefault) == kIdYes;
}

// The existing file is newer when its version is greater; the user may be
// asked (item 29) whether to overwrite it anyway. Then, when the languages
// differ, the user is asked (item 30) whether to replace it. Missing version
// data never keeps a file.
static int CompareWithExisting(const uint8_t* entryData, uint32_t size, const uint8_t* info,
                               char* message) {
    uint32_t flags = FieldU32(entryData, size, entry::kFlags);
    void* value = nullptr;
    UINT length = 0;

    if (flags & entry::kCheckVersion) {
        if (gVersion.query(info, "\\", &value, &length) && value &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            const VS_FIXEDFILEINFO* fixed = (const VS_FIXEDFILEINFO*)value;
            uint64_t existing = ((uint64_t)fixed->dwFileVersionMS << 32) | fixed->dwFileVersionLS;
            uint64_t packed = ((uint64_t)FieldU32(entryData, size, kVersionMS) << 32) |
                              FieldU32(entryData, size, kVersionLS);
            if (existing > packed) {
                if (!LookupString(kNewerFileQuestion)[0]) return 0;
                if (!AskAboutDestination(message, kNewerFileQuestion.item)) return 0;
            }
        }
    }

    if (flags & entry::kCheckLanguage) {
        if (gVersion.query(info, "\\VarFileInfo\\Translation", &value, &length) && value &&
            length >= 4) {
            uint32_t existing = LoadU16((const uint8_t*)value);
            if (existing != FieldU32(entryData, size, kVersionLanguage) &&
                MessageItemPresent(kOtherLanguageQuestion.item) &&
                !AskAboutDestination(message, kOtherLanguageQuestion.item))
                return 0;
        }
    }
    return 1;
}

int CheckVersion(const uint8_t* entryData, uint32_t size) {
    if (!LoadVersionLibrary()) return 1;  // no version data: the file is replaced
    char* message = (char*)AllocBlock(kMessageSize);
    if (!message) return 1;
    int answer = 1;
    DWORD handle = 0;
    DWORD infoSize = gVersion.size(gDestination, &handle);
    void* info = infoSize ? AllocBlock(infoSize) : nullptr;
    if (info && gVersion.info(gDestination, handle, infoSize, info))
        answer = CompareWithExisting(entryData, size, (const uint8_t*)info, message);
    FreeBlock(info);
    FreeBlock(message);
    return answer;
}
