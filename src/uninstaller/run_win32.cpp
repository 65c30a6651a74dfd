// The uninstaller's run, in order: own path and switches, the record stream
// after the own image, the main window, the questions, the command before
// removal, the removal phases, the final message, the document and the
// self-deletion.
#include <string.h>

#include "common/file_io.h"
#include "common/format.h"
#include "common/memory.h"
#include "package/format.h"
#include "run/process.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "uninstaller/uninstall_records.h"
#include "uninstaller/uninstaller_win32.h"
#include "variables/variables.h"

// The installer's resolver of install variables (variables/resolve_win32.cpp).
void ResolveVariableWin32(char* buffer);

UninstallerState gUninstaller;

// Larger own files are not an uninstaller file with its log.
static const uint32_t kMaxOwnFile = 256u << 20;

void ResetUninstallerState() {
    FreeBlock(gUninstaller.file);
    memset(&gUninstaller, 0, sizeof gUninstaller);
}

void ParseUninstallerSwitches(const char* p) {
    for (; p && *p; ++p) {
        if ((*p != '/' && *p != '-') || !p[1]) continue;
        // A switch is a letter standing alone after the sign.
        if (p[2] && p[2] != ' ' && p[2] != '\t') continue;
        char c = (char)(p[1] | 0x20);
        if (c == 'q') gUninstaller.quiet = true;
        if (c == 's') gUninstaller.silent = true;
        if (c == 'x') gUninstaller.forInstaller = true;
        ++p;
    }
}

// The install variables the uninstaller knows; any other name stays as it
// is in the text. The installation folder is the uninstaller folder.
void ResolveUninstallerVariable(char* buffer) {
    if (IsUninstallerVariable(buffer)) ResolveVariableWin32(buffer);
}

// Reads the own file whole. -1: cannot be opened; 0: read; 1: no memory.
static int ReadOwnFile(uint32_t* size) {
    FileHandle h = FileOpenRead(gUninstaller.ownPath);
    if (h == kNoFile) return -1;
    *size = FileSize(h);
    int result = -1;
    if (*size != 0xFFFFFFFFu && *size <= kMaxOwnFile) {
        gUninstaller.file = (uint8_t*)AllocBlock(*size);
        result = 1;
        uint32_t got = 0;
        if (gUninstaller.file)
            result = FileRead(h, gUninstaller.file, *size, &got) && got == *size ? 0 : -2;
    }
    FileClose(h);
    return result;
}

// Step 2: the record stream. 0 when read; otherwise the message has been
// shown and the run ends with -1.
static int LoadRecords() {
    uint32_t size = 0;
    int read = ReadOwnFile(&size);
    if (read == -1) return -1;
    RecordsResult result = kRecordsDamaged;
    if (read == 1) {
        result = kRecordsNoMemory;
    } else if (read == 0) {
        uint32_t start = ImageEnd(gUninstaller.file, size);
        if (start) result = ReadUninstallRecords(gUninstaller.file + start, size - start);
    }
    if (result == kRecordsOk) {
        gRun.native64 = gRecords.targetFlags & kLogTarget64;
        return 0;
    }
    char text[1024], message[1024 + kPathSize];
    RecordText(result == kRecordsNoMemory ? kTextNoMemory : kTextCannotRead, text, sizeof text);
    if (text[0]) {
        FormatText1(message, sizeof message, text, TextArg(gUninstaller.ownPath));
        UninstallerMessage(message, MB_OK | MB_ICONINFORMATION);
    }
    return -1;
}

// Step 3: the dialogs' controls are drawn without visual styles unless the
// options keep them.
static void ApplyThemeChoice() {
    HMODULE uxtheme = LoadSystemLibrary("uxtheme.dll");
    if (!uxtheme) return;
    typedef void(WINAPI * SetProperties)(DWORD);
    SetProperties set = (SetProperties)(void*)GetProcAddress(uxtheme, "SetThemeAppProperties");
    if (set && !(gRecords.optionFlags & kOptionKeepVisualStyles)) set(1);
}

// Step 4: the confirmation and the in-use loop; false ends the run.
static bool Confirmed() {
    char text[1024];
    RecordText(kTextConfirm, text, sizeof text);
    if (UninstallerMessage(text, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
    while (AnyRequiredFileInUse()) {
        RecordText(kTextInUse, text, sizeof text);
        if (UninstallerMessage(text, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) return false;
    }
    return true;
}

// Step 5: the command the package asks for before removal.
static void RunCommandBeforeRemoval() {
    const char* command = RecordCommand();
    if (!command || !*command) return;
    char program[kPathSize], arguments[2 * kPathSize];
    if (!PrepareRemovalCommand(command, gUninstaller.folder, program, sizeof program, arguments,
                               sizeof arguments))
        return;
    RunProgram(program, arguments, (gRecords.optionFlags & kOptionWaitForCommand) ? 1 : 0);
}

// Step 9: the document the package names, opened as the installer opens one.
static void OpenFinalDocument() {
    const char* document = RecordDocument();
    if (!document || !*document) return;
    const char* dot = FindExtension(document);
    OpenDocument(document, dot ? dot : ".");
}

static void RemoveEverything() {
    gUninstaller.progressTotal =
        ProgressTotal(gRecords.fileCount, gRecords.shortcutCount, gRecords.keyCount);
    if (!gUninstaller.quiet) OpenProgressWindow();
    RemoveFiles();
    RemoveExtraPatterns();
    SetProgressText(kTextShortcuts);
    RemoveShortcutFiles();
    RemoveShortcutFolders();
    SetProgressText(kTextFolders);
    RemoveFolders();
    SetProgressText(kTextRegistry);
    RemoveRegistryKeys();
    RemoveAssociations();
    CloseProgressWindow();
}

int RunUninstaller(HINSTANCE instance, const char* commandLine) {
    // Before anything loads a library: only the system folder is searched.
    RestrictLibrarySearch();
    // Paths are split by character of the system's code page.
    LoadCodePage();
    ResetUninstallerState();
    ResetRunControl();
    gUninstaller.instance = instance;

    // 1. System family, own path, uninstaller folder, switches.
    DetectSystem();
    DWORD n = GetModuleFileNameA(nullptr, gUninstaller.ownPath, kPathSize);
    if (n == 0 || n >= kPathSize) return -1;
    CopyBounded(gUninstaller.folder, kPathSize, gUninstaller.ownPath);
    CutLastComponent(gUninstaller.folder);
    ParseUninstallerSwitches(commandLine);
    if (gUninstaller.silent || gUninstaller.forInstaller) gUninstaller.quiet = true;
    CopyBounded(gRun.installFolder, kPathSize, gUninstaller.folder);
    CopyBounded(gRun.setupPath, kPathSize, gUninstaller.ownPath);
    gUi = UiHooks();
    gUi.resolveVariable = ResolveUninstallerVariable;
    gUi.showMessage = UninstallerMessage;
    gUi.pumpMessages = PumpUninstallerMessages;

    // 2. The record stream; nothing is removed unless all of it is sound.
    if (LoadRecords() != 0) return -1;

    // 3. Visual styles and the hidden main window.
    ApplyThemeChoice();
    if (!CreateUninstallerWindow()) return -1;

    // 4. Confirmation and files in use.
    if (!gUninstaller.quiet && !Confirmed()) {
        DestroyUninstallerWindows();
        return 0;
    }

    // 5-7. The command before removal, then the removal phases.
    CollectProtectedFolders();
    if (!gUninstaller.forInstaller || gUninstaller.silent) RunCommandBeforeRemoval();
    RemoveEverything();

    // 8-10. Final message, document, self-deletion.
    if (!gUninstaller.quiet) {
        char text[1024];
        RecordText(kTextDone, text, sizeof text);
        if (text[0]) UninstallerMessage(text, MB_OK | MB_ICONINFORMATION);
    }
    bool leaveSelf = gUninstaller.forInstaller || gUninstaller.silent;
    if (!leaveSelf) OpenFinalDocument();
    DestroyUninstallerWindows();
    if (!leaveSelf) DeleteSelfLater();
    return 0;
}
