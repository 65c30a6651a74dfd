// The action pass: runs the programs and opens the documents that file
// entries carry, at the stage the run has reached.
#include <windows.h>
#include <string.h>

#include "actions/action_rules.h"
#include "actions/actions.h"
#include "actions/requirements.h"
#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "package/string_ids.h"
#include "run/install_log.h"
#include "run/process.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "variables/destination.h"
#include "variables/variables.h"

namespace {

// An installer that is not needed, or one that ran and asked to go: a file
// still held by its ending process gets one more try after two seconds.
void DeleteActionFile(const char* path) {
    if (DeleteFileA(path)) return;
    Sleep(2000);
    DeleteFileA(path);
}

// 1 when the user agrees to the entry's action, or when the package has no
// question for its kind.
bool UserAgrees(const uint8_t* e, uint32_t size, bool document) {
    const char* pattern = LookupString(MessageString(document ? kViewDocumentQuestion.item : kRunProgramQuestion.item));
    if (!*pattern) return true;
    char question[2 * kPathSize + 256];
    FormatActionQuestion(question, sizeof question, pattern, FileEntryString(e, size, 0));
    return ShowMessage(question, kMbYesNo | kMbIconQuestion) == kIdYes;
}

void OpenEntryDocument(const char* path) {
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
    char extension[kPathSize];
    CopyBounded(extension, sizeof extension, DocumentExtension(path));
    char shortPath[kDestinationSize];
    DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
    if (n == 0 || n >= sizeof shortPath) CopyBounded(shortPath, sizeof shortPath, path);
    OpenDocument(shortPath, extension);
}

void RunEntryProgram(const uint8_t* e, uint32_t size, uint32_t flags, const char* path) {
    SetCurrentDirectoryA(gRun.installFolder);
    // The argument text may be long; it is cut to the command line later.
    char* arguments = (char*)AllocBlock(kArgumentTextSize);
    if (!arguments) return;
    ExpandVariables(arguments, FileEntryString(e, size, 8), kArgumentTextSize);
    int wait = (flags & entry::kActionWait) ? 1 : 0;
    if (IsInstallerPackage(path)) {
        char installer[kCommandLineSize], msiexec[kPathSize];
        FormatInstallerArguments(installer, sizeof installer, path, arguments);
        if (SystemProgramPath("msiexec.exe", false, msiexec, sizeof msiexec))
            RunProgram(msiexec, installer, wait);
        else
            LogLine("program: msiexec.exe is in neither the system nor the Windows folder");
    } else {
        RunProgram(path, arguments, wait);
    }
    FreeBlock(arguments);
    if (DeletesAfterRun(flags)) DeleteActionFile(path);
}

}  // namespace

void RunActions(uint32_t stage, int kindFilter, int runFlag) {
    if (gPackage.fixedPageRun) return;
    bool restartPending = gRun.restartRequest != kRestartNone;
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (!e || size < entry::kFixedSize) continue;
        uint32_t flags = LoadU32(e + entry::kFlags), flags2 = LoadU32(e + entry::kFlags2);
        if (!ActionInPass(flags, stage, kindFilter)) continue;
        // A prerequisite installer whose framework is already there is not run.
        int dotNet = RequiredDotNet(flags2);
        if (dotNet && FrameworkPresent(dotNet - 1)) {
            LogLine("program not run, its framework is present: %s", FileEntryString(e, size, 0));
            if (DeletesAfterRun(flags)) {
                DeleteActionFile(EntryDestination(i, e, size));
            }
            continue;
        }
        if (!StageRulesAllow(flags, runFlag, restartPending)) continue;
        bool document = (flags & entry::kActionDocument) != 0;
        if ((flags & entry::kActionAsk) && !UserAgrees(e, size, document)) continue;
        // The shared destination buffer is refilled by later calls.
        char path[kDestinationSize];
        CopyBounded(path, sizeof path, EntryDestination(i, e, size));
        if (document)
            OpenEntryDocument(path);
        else
            RunEntryProgram(e, size, flags, path);
    }
}

int ActionsAfterRestartNeeded() {
    for (uint32_t i = 0; i < gPackage.fileCount; ++i) {
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(i, &size);
        if (!e || size < entry::kFixedSize) continue;
        uint32_t flags = LoadU32(e + entry::kFlags), flags2 = LoadU32(e + entry::kFlags2);
        int dotNet = RequiredDotNet(flags2);
        bool present = dotNet && FrameworkPresent(dotNet - 1);
        if (ActionNeedsStageRun(flags, flags2, present)) return 1;
    }
    return 0;
}
