// Shortcuts through the shell's own link objects under Wine: the folders of
// the start menu list, a desktop shortcut, and their records in the
// uninstall log's shortcut section.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/writer.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "common/text.h"
#include "package/format.h"
#include "package/package.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "system/shortcuts.h"

using namespace testsupport;

namespace {

// Path of the shell folder for a CSIDL value, created if absent (last argument TRUE); the call's
// result is not checked, so a failure returns the empty string the buffer started as.
std::string Folder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
    return path;
}

// The target a link file points at, read back through the shell.
std::string LinkTarget(const std::string& link) {
    IShellLinkA* shell = nullptr;
    IPersistFile* file = nullptr;
    std::string target;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&shell)))
        return "";
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
    // The link file is opened through the shell link's IPersistFile interface and GetPath then
    // reports its target; any failed step leaves target empty, which the callers' EXPECT_EQs show
    // as a mismatch.
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void**)&file)) && SUCCEEDED(file->Load(wide, STGM_READ))) {
        char path[MAX_PATH] = "";
        shell->GetPath(path, sizeof path, nullptr, 0);
        target = path;
    }
    // file is set only when QueryInterface succeeded, so it is released only then; shell is always
    // set once CoCreateInstance succeeded.
    if (file) file->Release();
    shell->Release();
    return target;
}

class Shortcuts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // The shortcut pass and LinkTarget both create shell COM objects, which needs COM
        // initialised on this thread.
        CoInitialize(nullptr);
        StartFreshRun();
        CopyBounded(gRun.installFolder, kPathSize, (dir_.Path("App") + "\\").c_str());
        unique_ = UniqueName("setupkit-links");
    }
    void TearDown() override {
        ResetPackageState();
        RemoveTree(Folder(CSIDL_PROGRAMS) + "\\" + unique_);
        RemoveTree(Folder(CSIDL_STARTMENU) + "\\" + unique_);
        DeleteFileA((Folder(CSIDL_DESKTOPDIRECTORY) + "\\" + unique_ + ".lnk").c_str());
        CoUninitialize();
    }
    void Load(const std::vector<builder::FileSpec>& files) {
        builder::PackageSpec desc;
        builder::LanguageSpec l;
        l.files = files;
        desc.languages.push_back(l);
        ASSERT_EQ(LoadTestPackage(desc, dir_.Path("setup.exe")), "");
    }
    TempDir dir_;
    std::string unique_;
};

builder::FileSpec Program(const std::string& name, uint32_t flags = 0) {
    builder::FileSpec f;
    f.name = name;
    // kSystemMaskBits marks the entry for every system, so the run never passes it over for the
    // system detected.
    f.flags = flags | entry::kSystemMaskBits;
    f.contents = builder::Bytes(10, 'x');
    return f;
}

TEST_F(Shortcuts, StartMenuFoldersAndTheDesktopWithTheirLogRecords) {
    builder::FileSpec notes = Program("notes.exe");
    // Three folders separated by ';': A and B relative to Programs, and one starting with #Start
    // Menu#, which lands under the Start Menu folder itself.
    notes.startMenuFolders = unique_ + "\\A;" + unique_ + "\\B;#Start Menu#\\" + unique_ + "\\X\\Y";
    notes.startMenuName = "Notes.lnk";
    notes.desktopName = unique_ + ".lnk";
    // Flagged kKeepAtUninstall: its link is created, but the log gets no record of it.
    builder::FileSpec kept = Program("tool.exe", entry::kKeepAtUninstall);
    kept.startMenuFolders = unique_ + "\\Kept";
    kept.startMenuName = "Tool.lnk";
    Load({notes, kept});

    std::string logPath = dir_.Path("uninst.log");
    // The log starts empty, so the section ShortcutPass writes begins at offset 0.
    ASSERT_TRUE(WriteFileBytes(logPath, ""));
    FileHandle log = FileOpenReadWrite(logPath.c_str());
    ASSERT_NE(log, kNoFile);
    ShortcutPass(log);
    FileClose(log);

    std::string programs = Folder(CSIDL_PROGRAMS) + "\\" + unique_;
    std::string target = dir_.Path("App") + "\\notes.exe";
    EXPECT_EQ(LinkTarget(programs + "\\A\\Notes.lnk"), target);
    EXPECT_EQ(LinkTarget(programs + "\\B\\Notes.lnk"), target);
    EXPECT_TRUE(FileExists(Folder(CSIDL_STARTMENU) + "\\" + unique_ + "\\X\\Y\\Notes.lnk"));
    EXPECT_EQ(LinkTarget(Folder(CSIDL_DESKTOPDIRECTORY) + "\\" + unique_ + ".lnk"), target);
    EXPECT_TRUE(FileExists(programs + "\\Kept\\Tool.lnk"));  // made, but not recorded

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(logPath, &bytes));
    ASSERT_GE(bytes.size(), 12u);
    const uint8_t* b = (const uint8_t*)bytes.data();
    // Section header: 16-bit tag at 0, 32-bit length at 4 covering everything after the 8-byte
    // header, 32-bit record count at 8; the first record starts at 12.
    EXPECT_EQ(LoadU16(b), 0x1236);
    EXPECT_EQ(LoadU32(b + 4), bytes.size() - 8);
    EXPECT_EQ(LoadU32(b + 8), 4u);  // A, B, X\Y and the desktop
    EXPECT_EQ(b[12], 1);            // depth of <unique>\A: one level below the Programs folder
    EXPECT_NE(bytes.find("Notes.lnk"), std::string::npos);
    EXPECT_EQ(bytes.find("Tool.lnk"), std::string::npos);
    size_t deep = bytes.find(unique_ + "\\X\\Y");
    ASSERT_NE(deep, std::string::npos);
    // The stored folder is the full Start Menu path, a backslash, then the relative part; the
    // depth byte lies three bytes before it. With a 30-character Start Menu path and a match at
    // 100, the path starts at 69 and depth is read at 66.
    EXPECT_EQ(b[deep - (Folder(CSIDL_STARTMENU).size() + 1) - 3], 2);  // depth of <unique>\X\Y
}

}  // namespace
