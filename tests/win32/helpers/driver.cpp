// Walks a setup program through every page of its wizard the way a person
// installing it would, saving a screenshot of each page.
//   driver SETUP.EXE SHOTS_FOLDER INSTALL_FOLDER [LANGUAGE_INDEX]
// Exits with the setup program's exit code (or 0xDEAD when it got stuck).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "support/test_support.h"
#include "support/wizard_driver.h"

using namespace testsupport;

// The progress page may last a moment only, and its first picture is taken
// before anything shows on it. The program is let run in short slices until
// a file name shows (read without a message, as it is held), given a moment
// to paint it, and held still for a second picture while the page is up.
static void KeepProgressShot(WizardDriver& d, const std::string& shot) {
    HWND line = GetDlgItem(d.Body(), 1008);
    for (int i = 0; line && i < 5000; ++i) {
        char text[300] = "";
        HoldProcess(d.pid(), true);
        bool up = d.Page() == "progress";
        if (up) GetWindowTextA(line, text, sizeof text);
        HoldProcess(d.pid(), false);
        if (!up) return;
        if (text[0]) {
            Sleep(10);  // the page paints the name
            HoldProcess(d.pid(), true);
            if (d.Page() == "progress") d.Screenshot(shot);
            HoldProcess(d.pid(), false);
            return;
        }
        Sleep(1);
    }
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: driver SETUP.EXE SHOTS_FOLDER INSTALL_FOLDER\n");
        return 2;
    }
    std::string shots = argv[2], folder = argv[3];
    CreateDirectoryA(shots.c_str(), nullptr);
    WizardDriver d;
    if (!d.Start(argv[1], {})) return 3;
    std::string last;
    int shown = 0;
    DWORD idle = GetTickCount();
    while (d.Running()) {
        std::string box = d.MessageBoxText();
        if (!box.empty()) {
            printf("question: %s -> yes\n", box.c_str());
            d.Answer("", IDYES, 2000);
            d.Answer("", IDOK, 500);
            continue;
        }
        std::string page = d.Page();
        if (page.empty() || page == last) {
            if (GetTickCount() - idle > 120000) {
                printf("stuck on page '%s'\n", last.c_str());
                return (int)d.Wait(0);
            }
            // After Install the progress page may last a moment only.
            Sleep(last == "ready" ? 5 : 100);
            continue;
        }
        if (page.rfind("unknown", 0) == 0) {
            printf("%s\n", page.c_str());
            return (int)d.Wait(0);
        }
        if (page != "progress") Sleep(400);  // let the page draw itself
        idle = GetTickCount();
        last = page;
        char name[64];
        wsprintfA(name, "%02d-%s.bmp", ++shown, page.c_str());
        std::string shot = shots + "\\" + name;
        if (page == "progress") {
            HoldProcess(d.pid(), true);  // the run goes on only between pictures
            d.Screenshot(shot);
            HoldProcess(d.pid(), false);
            KeepProgressShot(d, shot);
        } else {
            d.Screenshot(shot);
        }
        printf("page %d: %s\n", shown, page.c_str());
        fflush(stdout);
        if (page == "language" && argc > 4) {
            d.Click(1021 + atoi(argv[4]));
            Sleep(300);
            d.Screenshot(shot);  // the page again, in the chosen language
        }
        if (page == "finish") {
            // The view button opens the readme through the shell: the whole
            // screen is pictured a moment later, with the readme's window.
            d.ClickLater(1014);
            Sleep(2500);
            wsprintfA(name, "%02d-readme-opened.bmp", ++shown);
            SaveWindowPicture(GetDesktopWindow(), shots + "\\" + name);
            printf("page %d: the finish page's view button opened the readme\n", shown);
            // The example's program is a stand-in that does not run.
            if (d.IsChecked(1015)) d.Click(1015);
        }
        if (page == "licence") d.Click(1002);
        if (page == "folder") d.Type(1004, folder);
        if (page == "progress") continue;  // moves on by itself
        d.Press(page == "closing" ? 2 : 1);
    }
    DWORD code = d.Wait(10000);
    printf("setup exit code: %d\n", (int)code);
    return (int)code;
}
