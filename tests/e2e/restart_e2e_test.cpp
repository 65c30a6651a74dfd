// Runs around removable media and restarts under Wine: a setup started from
// a CD-ROM drive goes on from a temporary copy of itself, so that the disk
// can be changed, and that copy is deleted at the next restart.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/wizard_driver.h"

using namespace testsupport;

namespace {

// scripts/test maps build/e2e/cd as drive M: and declares it a CD-ROM drive.
const char kCdRoot[] = "M:\\";

std::string E2ePath(const std::string& relative) {
    return HostToWindowsPath(std::string(E2E_DIR) + "/" + relative);
}

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

// The value the system keeps for renames and deletions at the next restart.
std::string PendingRenames() {
    HKEY key;
    std::string all;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return all;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        size) {
        all.resize(size);
        RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, (BYTE*)&all[0], &size);
        for (char& c : all)
            if (c == 0) c = '|';
    }
    RegCloseKey(key);
    return all;
}

// From the CD-ROM drive the program copies itself to "_inst<n>.exe" in the
// temporary folder and goes on there; the copy asks for the next disk when
// it is missing, finishes the install from the disk in the drive, and is
// marked for deletion at the next restart.
TEST(Removable, ASetupOnACdRunsFromATemporaryCopyThatAsksForTheNextDisk) {
    if (GetDriveTypeA(kCdRoot) != DRIVE_CDROM) GTEST_SKIP() << "no CD-ROM drive M:";
    if (!FileExists(E2ePath("volumes/setup.exe"))) GTEST_SKIP() << "no split package";
    TempDir dir;
    std::string cd = E2ePath("cd");
    RemoveTree(cd);
    CreateDirectoryA(cd.c_str(), nullptr);
    for (const char* ext : {"exe", "D01", "D03", "D04"})
        CopyFileA(E2ePath(std::string("volumes/setup.") + ext).c_str(), (cd + "\\setup." + ext).c_str(), FALSE);
    std::string target = dir.Path("Split");

    WizardDriver d;
    ASSERT_TRUE(d.Start(std::string(kCdRoot) + "setup.exe", {}));
    std::string copy;
    ASSERT_TRUE(d.FollowChild("_inst", 15000, &copy));
    ASSERT_TRUE(d.WaitPage("welcome"));
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("folder"));
    d.Type(1004, target);
    d.Press(1);
    d.Answer("", IDYES);  // create the folder
    ASSERT_TRUE(d.WaitPage("ready"));
    d.Press(1);
    std::string prompt;
    for (int i = 0; i < 300 && prompt.empty(); ++i, Sleep(100)) prompt = d.MessageBoxText();
    EXPECT_NE(prompt.find("disk 3"), std::string::npos) << prompt;
    ASSERT_TRUE(CopyFileA(E2ePath("volumes/setup.D02").c_str(), (cd + "\\setup.D02").c_str(), FALSE));
    d.Answer("insert", IDOK);
    ASSERT_TRUE(d.WaitPage("finish", 60000)) << d.Page() << " [" << d.MessageBoxText() << "]";
    d.Press(1);
    ASSERT_TRUE(d.WaitPage("closing"));
    d.Press(2);
    EXPECT_EQ(d.Wait(), 0u);
    EXPECT_EQ(Contents(target + "\\volume-a.bin").size(), 40000u);
    EXPECT_EQ(Contents(target + "\\volume-b.bin").size(), 40000u);

    // The copy holds the program and the package records, no file data, and
    // waits in the temporary folder for its deletion at the next restart.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string copyPath = std::string(temp) + copy;
    std::string head = Contents(copyPath);
    EXPECT_GT(head.size(), 1000u);
    EXPECT_LT(head.size(), Contents(cd + "\\setup.exe").size());
    EXPECT_EQ(head, Contents(cd + "\\setup.exe").substr(0, head.size()));
    EXPECT_NE(PendingRenames().find(copy), std::string::npos) << PendingRenames();
    RemoveTree(cd);
    CreateDirectoryA(cd.c_str(), nullptr);  // the drive's folder stays
}

}  // namespace
