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
// before anything shows on it: each time another file name appears, a new
// picture replaces it, as long as the page was still up when it was taken.
static void KeepProgressShot(WizardDriver& d, const std::string& shot) {
    std::string shown, next = shot + ".new";
    for (int i = 0; i < 5000 && d.Page() == "progress"; ++i) {
        std::string file = d.Text(1008);
        if (!file.empty() && file != shown) {
            Sleep(15);  // the page paints the new name
            d.Screenshot(next);
            if (d.Page() != "progress") break;
            MoveFileExA(next.c_str(), shot.c_str(), MOVEFILE_REPLACE_EXISTING);
            shown = file;
        }
        Sleep(2);
    }
    DeleteFileA(next.c_str());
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
        if (page != "progress") Sleep(400);  // let the page draw itself
        idle = GetTickCount();
        last = page;
        char name[64];
        wsprintfA(name, "%02d-%s.bmp", ++shown, page.c_str());
        std::string shot = shots + "\\" + name;
        d.Screenshot(shot);
        if (page == "progress") KeepProgressShot(d, shot);
        printf("page %d: %s\n", shown, page.c_str());
        fflush(stdout);
        if (page == "language" && argc > 4) {
            d.Click(1021 + atoi(argv[4]));
            Sleep(300);
            d.Screenshot(shot);  // the page again, in the chosen language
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
