// Removes an installed product the way a person does it from the system's
// list of programs: runs the uninstall command that the install registered,
// confirms, and acknowledges the final message, saving a picture of the
// confirmation, of the progress window and of the final message.
//   uninstall_driver DISPLAY_NAME SHOTS_FOLDER
// Exits with the uninstaller's exit code (2 usage, 3 no registration, 4 not
// started, 0xDEAD when it got stuck).
#include <windows.h>
#include <stdio.h>

#include <string>

#include "support/test_support.h"
#include "support/wizard_driver.h"

using namespace testsupport;

static const char kUninstallKeys[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The progress window's bar.
static const int kProgressBar = 1009;

// Waits for a message box, pictures it and presses id; false after timeout_ms.
static bool AnswerWithPicture(WizardDriver& d, const std::string& shot, int id, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 50) {
        if (HWND box = d.MessageBoxWindow()) {
            Sleep(400);  // let it draw itself
            SaveWindowPicture(box, shot);
            printf("message: %s\n", d.MessageBoxText().c_str());
            d.Answer("", id, 2000);
            return true;
        }
        if (!d.Running()) return false;
        Sleep(50);
    }
    return false;
}

// The progress window may show for a moment only: the program is let run in
// short slices until it shows, then held still for the picture.
static void PictureProgress(WizardDriver& d, const std::string& shot) {
    for (int i = 0; i < 20000 && d.Running(); ++i) {
        HoldProcess(d.pid(), true);
        HWND progress = d.DialogWith(kProgressBar);
        if (progress) {
            HoldProcess(d.pid(), false);
            Sleep(15);  // let it paint its text and bar
            HoldProcess(d.pid(), true);
            SaveWindowPicture(progress, shot);
            HoldProcess(d.pid(), false);
            printf("progress window shown\n");
            return;
        }
        bool done = d.MessageBoxWindow() != nullptr;
        HoldProcess(d.pid(), false);
        if (done) return;  // already at the final message
        Sleep(1);
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: uninstall_driver DISPLAY_NAME SHOTS_FOLDER\n");
        return 2;
    }
    std::string key = std::string(kUninstallKeys) + argv[1], shots = argv[2], command;
    if (!ReadRegString(HKEY_LOCAL_MACHINE, key, "UninstallString", &command) &&
        !ReadRegString(HKEY_CURRENT_USER, key, "UninstallString", &command)) {
        fprintf(stderr, "uninstall_driver: no uninstall registration for %s\n", argv[1]);
        return 3;
    }
    printf("uninstall command: %s\n", command.c_str());
    // The registered command quotes a path that holds a space.
    if (command.size() > 1 && command.front() == '"' && command.back() == '"')
        command = command.substr(1, command.size() - 2);
    fflush(stdout);
    CreateDirectoryA(shots.c_str(), nullptr);
    WizardDriver d;
    if (!d.Start(command, {})) return 4;
    if (!AnswerWithPicture(d, shots + "\\uninstall-1-confirm.bmp", IDOK, 30000)) return (int)d.Wait(0);
    PictureProgress(d, shots + "\\uninstall-2-progress.bmp");
    AnswerWithPicture(d, shots + "\\uninstall-3-done.bmp", IDOK, 60000);
    DWORD code = d.Wait(30000);
    printf("uninstaller exit code: %d\n", (int)code);
    return (int)code;
}
