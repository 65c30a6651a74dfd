// The install run driven as the wizard drives it: PrepareInstall, then
// InstallStep until it answers 0, against real files under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "actions/requirements.h"
#include "builder/writer.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "install/install.h"
#include "install/progress.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "variables/destination.h"

using builder::Bytes;
using namespace testsupport;

namespace {

// Collects every percentage that the progress display reports through gUi.setPercent, in order.
// SetUp clears it, so each test sees only the values from its own runs.
std::vector<int> gPercents;
void RecordPercent(int p) { gPercents.push_back(p); }
// Read through gUi.cancelRequested. Tests set it to true just before they call AbortInstall, which
// is how a confirmed cancel looks.
bool gCancel;
bool Cancelled() { return gCancel; }
// The reply that Answer gives to every message. It stays kIdNo unless a test changes it, so every
// damaged-data question is refused by default.
int gAnswer = kIdNo;
std::vector<std::string> gQuestions;
// Stands in for gUi.showMessage. It records the text of each message, which already has the entry
// name in it, so tests can count the questions and check which file was named.
int Answer(const char* text, unsigned) {
    gQuestions.push_back(text);
    return gAnswer;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Makes n bytes in blocks of 700. Even-numbered blocks take the top byte of a linear congruential
// step, and odd-numbered blocks repeat "abcdefgh". For example, bytes 0 to 699 come from the
// generator, and byte 700 is "abcdefgh"[700 % 8 = 4], which is 'e'. The same seed always gives the
// same bytes.
Bytes Mixed(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 700) % 2 ? (uint8_t)("abcdefgh"[i % 8]) : (uint8_t)(seed >> 24);
    }
    return b;
}

builder::FileSpec File(const std::string& name, const Bytes& contents, uint32_t dest = 0,
                       uint32_t flags = 0) {
    builder::FileSpec f;
    f.name = name;
    f.contents = contents;
    f.destType = dest;
    // The system mask bits are always added, so by default no entry is filtered out by
    // gRun.systemMask. The other-systems test clears these bits by hand.
    f.flags = flags | entry::kSystemMaskBits;
    return f;
}

builder::PackageSpec PackageOf(std::vector<builder::FileSpec> files) {
    builder::PackageSpec desc;
    builder::LanguageSpec lang;
    lang.displayName = "Product";
    // Group 7 has 33 slots, indexes 0 to 32. Only three are filled. Slot 32 is the question asked
    // about damaged data, and its %s takes the entry name.
    std::vector<std::string> g7(33);
    g7[0] = "Setup";
    g7[21] = "CRC error, cannot install file %s";
    g7[32] = "Damaged data in file %s: continue anyway?";
    lang.groups[7] = g7;
    lang.files = std::move(files);
    desc.languages.push_back(lang);
    return desc;
}

class InstallRun : public ::testing::Test {
  protected:
    // Each test starts from a fresh run. Message and cancel hooks go through the file-level
    // globals, progress goes to gPercents, and the cancel flag and answer go back to their
    // defaults.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        gUi.showMessage = Answer;
        gUi.cancelRequested = Cancelled;
        ResetProgressDisplay();
        gUi.setPercent = RecordPercent;
        gPercents.clear();
        gQuestions.clear();
        gCancel = false;
        gAnswer = kIdNo;
    }
    void TearDown() override {
        // AbortInstall runs first so that temporaries and deferred files of an unfinished run are
        // dropped. Only then are the run, package, progress and hook state cleared.
        AbortInstall();
        ResetInstallRunState();
        ResetPackageState();
        ResetProgressDisplay();
        ClearUserHooks();
    }
    // Writes the package beside a copy of setup.exe and loads it; the
    // installation folder is dir/App.
    void Load(const builder::PackageSpec& desc) {
        Bytes stub;
        ASSERT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(desc, stub, &written), builder::kWriteOk) << written.message;
        CreateDirectoryA(dir_.Path("src").c_str(), nullptr);
        setup_ = dir_.Path("src\\setup.exe");
        ASSERT_EQ(builder::WritePackageFiles(written, setup_), builder::kWriteOk);
        // The package path is set before LoadPackage. PrepareInstall opens the package again from
        // gRun.setupPath, and the missing-package test sees that path in runErrorArg.
        CopyBounded(gRun.setupPath, kPathSize, setup_.c_str());
        ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
        // The install folder is set after the package is loaded. A test that wants another folder
        // must set it again after calling Load.
        CopyBounded(gRun.installFolder, kPathSize, dir_.Path("App").c_str());
    }
    // Runs the install to its end; returns the number of steps that did something.
    int RunAll() {
        // -1 means the preparation failed, for example when a required file is missing or the
        // package cannot be opened. Otherwise the result counts the InstallStep calls that
        // returned nonzero, so four files give 4.
        if (!PrepareInstall()) return -1;
        int steps = 0;
        while (InstallStep()) ++steps;
        return steps;
    }
    uint16_t Result(uint32_t index) {
        uint32_t size = 0;
        // Reads the 16-bit result field that the run writes into the entry at index. The size that
        // is passed out is not used.
        return LoadU16(FileEntryAt(index, &size) + entry::kState);
    }
    std::string Contents(const std::string& path) {
        std::string s;
        ReadFileBytes(path, &s);
        return s;
    }
    TempDir dir_;
    std::string setup_;
};

TEST_F(InstallRun, InstallsEveryDestinationTypeByteForByte) {
    std::string custom = dir_.Path("Custom");
    char windows[MAX_PATH], temp[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    GetTempPathA(sizeof temp, temp);
    std::string unique = UniqueName("setupkit-dest-");
    std::vector<builder::FileSpec> files = {
        File("data\\maps\\a.bin", Mixed(70000, 1), kDestInstallFolder),
        File("sub\\flat.txt", Text("flat"), kDestInstallFolderFlat),
        File("tmp\\" + unique + ".tmp", Text("temp"), kDestTemp, 0),
        File("x\\" + unique + ".ini", Text("[a]\r\n"), kDestWindows),
        File("c\\custom.bin", Mixed(3000, 2), kDestCustom),
        File("Docs\\" + unique + ".txt", Text("doc"), kDestDocuments),
        File("Cfg\\" + unique + ".cfg", Text("cfg"), kDestAppData),
        File(unique + ".lnk.txt", Text("desk"), kDestDesktop),
    };
    // The path is relative to the install folder dir\App, so it resolves to dir\Custom, the value
    // checked below.
    files[4].customFolder = "#InstallDir#\\..\\Custom";
    // The flat entry is stored with bzip2, so one entry of this run also goes through that
    // decoder. Its "sub" folder is dropped on install, and the file ends up directly in App.
    files[1].method = kMethodBzip2;
    Load(PackageOf(files));
    // One step is expected per entry, and every entry installs.
    EXPECT_EQ(RunAll(), (int)files.size());
    EXPECT_EQ(gRun.runError, 0);

    char documents[MAX_PATH] = "", appData[MAX_PATH] = "", desktop[MAX_PATH] = "";
    // Fills each buffer with the folder where those destination types are expected to land.
    SpecialFolder(documents, 5);
    SpecialFolder(appData, 26);
    SpecialFolder(desktop, 16);
    std::string app = dir_.Path("App");
    const std::string expected[] = {
        app + "\\data\\maps\\a.bin",
        app + "\\flat.txt",
        std::string(temp) + unique + ".tmp",
        std::string(windows) + "\\" + unique + ".ini",
        custom + "\\custom.bin",
        std::string(documents) + "\\Docs\\" + unique + ".txt",
        std::string(appData) + "\\Cfg\\" + unique + ".cfg",
        std::string(desktop) + "\\" + unique + ".lnk.txt",
    };
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(Contents(expected[i]), std::string(files[i].contents.begin(), files[i].contents.end()))
            << expected[i];
        EXPECT_EQ(Result((uint32_t)i), kResultInstalled) << i;
    }
    // Only files outside the temporary test folder are deleted. Index 0 and 1 are under App and
    // index 4 is under dir\Custom, so those go away with the TempDir. The unique name keeps these
    // files apart from anything already present.
    for (size_t i = 2; i < files.size(); ++i)
        if (i != 4) DeleteFileA(expected[i].c_str());
}

TEST_F(InstallRun, ProgressAfterFourEntriesReadsQuarterSteps) {
    Load(PackageOf({File("a", Text("1")), File("b", Text("2")), File("c", Text("3")), File("d", Text("4"))}));
    EXPECT_EQ(RunAll(), 4);
    // Each step reports done * 100 / 4, giving 1 → 25, 2 → 50, 3 → 75 and 4 → 100.
    EXPECT_EQ(gPercents, (std::vector<int>{25, 50, 75, 100}));
}

TEST_F(InstallRun, EmptyFileListEndsAtOnceWithoutError) {
    Load(PackageOf({}));
    // PrepareInstall succeeds, and the first InstallStep already returns 0.
    EXPECT_EQ(RunAll(), 0);
    EXPECT_EQ(gRun.runError, 0);
}

// The required file may be a pattern; a missing one stops the run before
// any file, and once found it is not looked up again in the same run.
TEST_F(InstallRun, RequiredFileByPatternIsLookedUpUntilFound) {
    builder::PackageSpec desc = PackageOf({File("a.txt", Text("a"))});
    std::string need = dir_.Path("runtime");
    desc.config.requiredFile = need + "\\core-*.dll";
    Load(desc);
    CreateDirectoryA(need.c_str(), nullptr);
    // The runtime folder exists but nothing matches core-*.dll, so PrepareInstall refuses. No
    // entry is written.
    EXPECT_EQ(RunAll(), -1);
    EXPECT_EQ(gRun.runError, kErrRequiredFile);
    EXPECT_FALSE(FileExists(dir_.Path("App\\a.txt")));

    ASSERT_TRUE(WriteFileBytes(need + "\\core-2.1.dll", "x"));
    // The run remembers that the requirement was checked. Clearing the flag makes the second
    // RunAll look for the file again.
    gInstallRun.requiredFileChecked = false;
    EXPECT_EQ(RunAll(), 1);
    EXPECT_EQ(gRun.runError, 0);
    DeleteFileA((need + "\\core-2.1.dll").c_str());
    // The file is now gone, yet the answer is still 1, because the result of the first successful
    // lookup is kept.
    EXPECT_EQ(RequiredFilePresent(), 1);  // found before: not looked up again
}

TEST_F(InstallRun, ResultCodesFromRealSituations) {
    std::string app = dir_.Path("App");
    CreateDirectoryA(app.c_str(), nullptr);
    WriteFileBytes(app + "\\old.txt", "old contents");
    WriteFileBytes(app + "\\keep.txt", "kept as it is");
    WriteFileBytes(app + "\\readonly.txt", "old read-only");
    SetFileAttributesA((app + "\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<builder::FileSpec> files = {
        File("old.txt", Text("new contents")),                             // 23
        File("new.txt", Text("brand new")),                                // 25
        File("keep.txt", Text("would replace"), 0, entry::kOnlyIfMissing), // 501
        File("shared.dll", Text("deferred"), kDestSharedSystem),            // 502
        File("readonly.txt", Text("new read-only")),                       // 23, read-only again
    };
    // This register flag together with the shared-system destination is what makes the entry
    // deferred (502) instead of installed in place.
    files[3].flags |= entry::kRegister;
    Load(PackageOf(files));
    EXPECT_EQ(RunAll(), 5);
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_EQ(Result(0), kResultUpdated);
    EXPECT_EQ(Result(1), kResultInstalled);
    EXPECT_EQ(Result(2), kResultKept);
    EXPECT_EQ(Result(3), kResultDeferred);
    EXPECT_EQ(Result(4), kResultUpdated);
    EXPECT_EQ(Contents(app + "\\old.txt"), "new contents");
    EXPECT_EQ(Contents(app + "\\keep.txt"), "kept as it is");
    EXPECT_EQ(Contents(app + "\\readonly.txt"), "new read-only");
    // The replaced read-only file keeps its read-only attribute.
    EXPECT_TRUE(GetFileAttributesA((app + "\\readonly.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(gInstallRun.deferred, nullptr);
    // deferred is indexed by entry. Slot 3 holds the path of the temporary that waits for later
    // handling.
    ASSERT_NE(gInstallRun.deferred[3], nullptr);
    EXPECT_TRUE(FileExists(gInstallRun.deferred[3]));
    AbortInstall();  // deferred temporaries go with a cancel
    EXPECT_FALSE(FileExists(dir_.Path("App\\shared.$$A")));
}

// A file held open by another process that lets others read it but not
// write or delete it (as a running program holds its files): identical
// contents keep it (23, no restart), different contents wait for the
// restart (500).
TEST_F(InstallRun, DestinationHeldOpenByAnotherProcess) {
    std::string app = dir_.Path("App");
    CreateDirectoryA(app.c_str(), nullptr);
    WriteFileBytes(app + "\\same.dll", "identical");
    WriteFileBytes(app + "\\diff.dll", "old version");
    Load(PackageOf({File("same.dll", Text("identical")), File("diff.dll", Text("new version"))}));
    // The helper keeps both files open for writing until released.
    HeldFiles held({app + "\\same.dll", app + "\\diff.dll"}, dir_.Path("ready"));
    ASSERT_TRUE(held.ok());

    // Both entries count as steps, even though neither target could be opened for writing.
    EXPECT_EQ(RunAll(), 2);
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_EQ(Result(0), kResultUpdated);
    EXPECT_EQ(Result(1), kResultAtRestart);
    EXPECT_TRUE(gInstallRun.restartNeeded);
    // Identical contents need no temporary, so same.dll leaves none behind.
    EXPECT_FALSE(FileExists(app + "\\same.$$A"));
    EXPECT_TRUE(FileExists(app + "\\diff.$$A"));
    held.Release();
    EXPECT_EQ(Contents(app + "\\diff.dll"), "old version");
    // A simulated restart performs the scheduled replacement.
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    // wineboot -r, with a two-minute limit, performs the replacements that were scheduled for the
    // restart.
    ProcessResult restart = RunProcess(std::string(system) + "\\wineboot.exe", {"-r"}, 120000);
    EXPECT_TRUE(restart.started && !restart.timed_out);
    EXPECT_EQ(Contents(app + "\\diff.dll"), "new version");
    EXPECT_FALSE(FileExists(app + "\\diff.$$A"));
}

TEST_F(InstallRun, TemporaryNamesSkipTakenOnesAndIgnoreFolderDots) {
    char out[kPathSize];
    const struct { const char* path; const char* expected; } cases[] = {
        {"C:\\App\\readme.txt", "C:\\App\\readme.$$A"},
        {"C:\\App\\LICENSE", "C:\\App\\LICENSE.$$A"},
        {"C:\\App.v2\\LICENSE", "C:\\App.v2\\LICENSE.$$A"},
    };
    for (const auto& c : cases) {
        // Only the extension of the last path part is replaced. A name with none gets the suffix
        // appended, and a dot in a folder name such as App.v2 is left alone.
        ASSERT_TRUE(ReplaceExtension(out, sizeof out, c.path, ".$$A"));
        EXPECT_STREQ(out, c.expected);
    }
    // A taken .$$A moves the temporary file to .$$B; both stay intact.
    std::string app = dir_.Path("App.v2");
    CreateDirectoryA(app.c_str(), nullptr);
    // Puts a foreign file under the first temporary name, so the run has to choose another one.
    WriteFileBytes(app + "\\readme.$$A", "someone else's");
    CopyBounded(gRun.installFolder, kPathSize, app.c_str());
    Load(PackageOf({File("readme.txt", Text("hello")), File("LICENSE", Text("licence"))}));
    // Load sets the install folder to dir\App, so App.v2 has to be set again after it. The copy
    // made before Load has no effect.
    CopyBounded(gRun.installFolder, kPathSize, app.c_str());
    EXPECT_EQ(RunAll(), 2);
    EXPECT_EQ(Contents(app + "\\readme.txt"), "hello");
    EXPECT_EQ(Contents(app + "\\LICENSE"), "licence");
    EXPECT_EQ(Contents(app + "\\readme.$$A"), "someone else's");
    // The fallback temporary readme.$$B was renamed into place, so it no longer exists. The
    // foreign readme.$$A is left as it was.
    EXPECT_FALSE(FileExists(app + "\\readme.$$B"));
}

TEST_F(InstallRun, CopiesFromTheSetupFolderOrReportsTheSystemError) {
    // With kFromSetupFolder the package holds no data for the entry. The file is copied from the
    // same relative path beside setup.exe, here src\extra\manual.txt.
    Load(PackageOf({File("extra\\manual.txt", Text(""), 0, entry::kFromSetupFolder)}));
    CreateDirectoryA(dir_.Path("src\\extra").c_str(), nullptr);
    WriteFileBytes(dir_.Path("src\\extra\\manual.txt"), "beside the setup program");
    // A read-only source is still copied.
    SetFileAttributesA(dir_.Path("src\\extra\\manual.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(RunAll(), 1);
    EXPECT_EQ(Contents(dir_.Path("App\\extra\\manual.txt")), "beside the setup program");

    SetFileAttributesA(dir_.Path("src\\extra\\manual.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(dir_.Path("src\\extra\\manual.txt").c_str());
    AbortInstall();
    // Clears the first run before the package is loaded again for the failure case.
    ResetInstallRunState();
    Load(PackageOf({File("extra\\manual.txt", Text(""), 0, entry::kFromSetupFolder)}));
    // Removes the first run's copy, so the second run has no existing destination.
    DeleteFileA(dir_.Path("App\\extra\\manual.txt").c_str());
    EXPECT_EQ(RunAll(), 0);
    EXPECT_EQ(gRun.runError, kErrSystem);
    // The Windows error code of the failed open is passed on, and runErrorArg holds the entry
    // name.
    EXPECT_EQ(gRun.systemErrorNumber, (uint32_t)ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(gRun.runErrorArg, "extra\\manual.txt");
    EXPECT_FALSE(FileExists(dir_.Path("App\\extra\\manual.$$A")));
}

TEST_F(InstallRun, DamagedDataAsksAndRefusalStopsWithChecksumError) {
    std::vector<builder::FileSpec> files = {File("good.txt", Text("fine")), File("bad.txt", Text("stored"))};
    // A checksum that does not match the stored bytes. The run asks once using slot 32, and the
    // default reply No stops it.
    files[1].checksumOverride = 0x1234;
    Load(PackageOf(files));
    // Only good.txt counts as a step, because the refused entry ends the run.
    EXPECT_EQ(RunAll(), 1);
    EXPECT_EQ(gRun.runError, kErrChecksum);
    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_NE(gQuestions[0].find("bad.txt"), std::string::npos);
    EXPECT_EQ(Contents(dir_.Path("App\\good.txt")), "fine");
    EXPECT_FALSE(FileExists(dir_.Path("App\\bad.txt")));
    EXPECT_FALSE(FileExists(dir_.Path("App\\bad.$$A")));

    // With the switch that accepts damaged data the file is kept as written.
    AbortInstall();
    ResetInstallRunState();
    gQuestions.clear();
    Load(PackageOf(files));
    // With acceptDamaged set, no question is asked and the mismatch is ignored.
    gRun.acceptDamaged = true;
    EXPECT_EQ(RunAll(), 2);
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_TRUE(gQuestions.empty());
    EXPECT_EQ(Contents(dir_.Path("App\\bad.txt")), "stored");
}

// The uninstaller entry's size and checksum are those of the file as
// installed, the program followed by the entry's data: correct figures and
// 0/0 install without a question, wrong ones ask and a refusal stops the run.
TEST_F(InstallRun, UninstallerEntryIsCheckedAsTheWholeFile) {
    const Bytes program = Mixed(5000, 3);
    const Bytes data = builder::MakeUninstallerEntryData({"Uninstall", "Remove?"});
    // An empty optional leaves the size and checksum to the builder, which computes them for the
    // whole file. The value 0 writes "none carried".
    struct Case {
        const char* name;
        std::optional<uint32_t> size, checksum;
        bool asks;
    } cases[] = {
        {"whole-file figures", {}, {}, false},
        {"none carried", 0u, 0u, false},
        {"figures of the data alone", (uint32_t)data.size(),
         ChecksumUpdate(0, data.data(), data.size()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no run state and no uninstaller left by the case before.
        AbortInstall();
        ResetInstallRunState();
        gQuestions.clear();
        DeleteFileA(dir_.Path("App\\uninst.exe").c_str());
        builder::FileSpec u = File("uninst.exe", data);
        u.state = entry::kStateUninstaller;
        u.sizeOverride = c.size;
        u.checksumOverride = c.checksum;
        builder::PackageSpec desc = PackageOf({u, File("a.txt", Text("a"))});
        desc.uninstaller = program;
        Load(desc);
        Bytes whole = program;
        // whole is the uninstaller program followed by the entry data, which is the file expected
        // on disk.
        whole.insert(whole.end(), data.begin(), data.end());
        if (c.asks) {
            EXPECT_EQ(RunAll(), 0);
            EXPECT_EQ(gRun.runError, kErrChecksum);
            EXPECT_EQ(gQuestions.size(), 1u);
            EXPECT_FALSE(FileExists(dir_.Path("App\\uninst.exe")));
            EXPECT_FALSE(FileExists(dir_.Path("App\\uninst.$$A")));
        } else {
            EXPECT_EQ(RunAll(), 2);
            EXPECT_EQ(gRun.runError, 0);
            EXPECT_TRUE(gQuestions.empty());
            EXPECT_EQ(Contents(dir_.Path("App\\uninst.exe")), std::string(whole.begin(), whole.end()));
            // After a good install the uninstaller entry's result field is expected to read 0.
            EXPECT_EQ(Result(0), 0);
        }
    }
}

// Cancelling in the middle of a large file: the stream pumps messages while
// it reads; the cancel arrives there and the run ends without an error.
TEST_F(InstallRun, CancelDuringALargeFileLeavesNoTemporaryFile) {
    Load(PackageOf({File("first.txt", Text("placed before")), File("large.bin", Mixed(3 << 20, 7))}));
    // The lambda captures nothing, so it can only keep its count in a static. It is reset for each
    // run of the test.
    static int reads;
    reads = 0;
    gUi.pumpMessages = [] {
        if (++reads == 5) {  // reads of up to 64 KiB: well inside the large file
            gCancel = true;
            AbortInstall();  // what the install page does on a confirmed cancel
        }
    };
    ASSERT_EQ(PrepareInstall(), 1);
    // first.txt is placed. The second step starts the large file, meets the cancel while reading
    // it, and returns 0.
    EXPECT_EQ(InstallStep(), 1);
    EXPECT_EQ(InstallStep(), 0);
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_EQ(Contents(dir_.Path("App\\first.txt")), "placed before");
    EXPECT_FALSE(FileExists(dir_.Path("App\\large.bin")));
    EXPECT_FALSE(FileExists(dir_.Path("App\\large.$$A")));
}

TEST_F(InstallRun, EntriesOfOtherSystemsMoveProgressButInstallNothing) {
    std::vector<builder::FileSpec> files = {File("mine.txt", Text("x")), File("other.txt", Text("y"))};
    // The default system bits are cleared and other bits put in their place, along with two action
    // flags. With the XP mask set below, the entry does not apply to this system.
    files[1].flags = (files[1].flags & ~entry::kSystemMaskBits) | 0x2000 | entry::kRegister | entry::kMustNotBeInUse;
    Load(PackageOf(files));
    gRun.systemMask = kSystemXP;
    EXPECT_EQ(RunAll(), 2);
    // The skipped entry still moves progress, so the values are 50 and 100.
    EXPECT_EQ(gPercents, (std::vector<int>{50, 100}));
    EXPECT_FALSE(FileExists(dir_.Path("App\\other.txt")));
    uint32_t size = 0;
    // The flags of the skipped entry are cleared in the loaded table, so no register or in-use
    // handling is left for it.
    EXPECT_EQ(LoadU32(FileEntryAt(1, &size) + entry::kFlags) & (entry::kRegister | entry::kMustNotBeInUse), 0u);
}

TEST_F(InstallRun, MissingPackageFileStopsThePreparation) {
    Load(PackageOf({File("a.txt", Text("a"))}));
    std::string moved = setup_ + ".moved";
    // The package was loaded, but PrepareInstall has to open setup.exe again, and it is gone.
    MoveFileA(setup_.c_str(), moved.c_str());
    EXPECT_EQ(PrepareInstall(), 0);
    EXPECT_EQ(gRun.runError, kErrCannotOpen);
    EXPECT_STREQ(gRun.runErrorArg, setup_.c_str());
}

}  // namespace

namespace {

// Patch entries in a real run: the base entry's data is rebuilt into the
// temporary file and the patch turns it into the new file.
TEST_F(InstallRun, PatchEntriesRebuildTheNewFileFromTheirBase) {
    Bytes base = Mixed(200000, 3), target = base;
    // Together these make the target 205000 bytes: 100 bytes altered in place and 5000 'n' bytes
    // inserted at offset 150000.
    for (size_t i = 1000; i < 1100; ++i) target[i] ^= 0x5A;  // an edit in the middle
    target.insert(target.begin() + 150000, 5000, 'n');         // and an insertion
    // The same patch is tried stored (0), with zlib and with bzip2.
    for (uint8_t method : {uint8_t(0), uint8_t(kMethodZlib), uint8_t(kMethodBzip2)}) {
        builder::FileSpec patch = File("new.dat", target);
        patch.patchBase = base;
        // baseIndex 0 names base.dat, the first entry of the package.
        patch.baseIndex = 0;
        patch.method = method;
        AbortInstall();
        ResetInstallRunState();
        Load(PackageOf({File("base.dat", base), patch}));
        EXPECT_EQ(RunAll(), 2) << int(method);
        EXPECT_EQ(gRun.runError, 0) << gRun.runErrorArg;
        EXPECT_EQ(Contents(dir_.Path("App\\new.dat")), std::string(target.begin(), target.end()));
        EXPECT_EQ(Contents(dir_.Path("App\\base.dat")), std::string(base.begin(), base.end()));
        // Deleting the result makes the next method's run create new.dat afresh.
        DeleteFileA(dir_.Path("App\\new.dat").c_str());
    }
}

// An LZMA item (made by liblzma: the Windows tests have no encoder) is
// decoded into place; the same item asking for a 4 GB dictionary is damaged
// data that stops the run naming the entry, with nothing left behind.
TEST_F(InstallRun, LzmaItemsInstallAndADamagedOneStopsTheRun) {
    static const uint8_t kItem[] = {
        0x03, 0x5D, 0x00, 0x10, 0x00, 0x00, 0x00, 0x36, 0x1A, 0x4A, 0x1F, 0x08, 0xA0, 0x26, 0x03, 0x4D,
        0x06, 0x9D, 0xF8, 0xB2, 0xA5, 0xAC, 0x99, 0x17, 0x0C, 0x66, 0x25, 0x42, 0x53, 0x94, 0x8B, 0x61,
        0xB3, 0x5E, 0x6E, 0x5E, 0x6B, 0x44, 0x7C, 0xFE, 0xCF, 0x5E, 0xAB, 0x65, 0x85, 0xB3, 0x96, 0x35,
        0x55, 0xC2, 0x82, 0x59, 0x37, 0xD6, 0x00, 0x5D, 0x46, 0xA2, 0x5E, 0x47, 0x49, 0x5A, 0x7E, 0x84,
        0x66, 0x3C, 0x45, 0x6D, 0xD4, 0xB9, 0xDA, 0xE8, 0x9C, 0x1F, 0xAF, 0xD3, 0x0E, 0xDC, 0xFB, 0x1E,
        0x57, 0x02, 0x1F, 0x17, 0x62, 0x5F, 0x10, 0x60, 0x90, 0xE4, 0x8E, 0xD6, 0x61, 0x7D, 0xA1, 0x5E,
        0x80, 0xFF, 0xC9, 0xC3, 0x30, 0xD3, 0x24, 0xC6, 0xE4, 0x29, 0x26, 0x06, 0xAE, 0x00, 0x60, 0x3B,
        0x22, 0xDB, 0x81, 0x03, 0x7D, 0x0E, 0x72, 0x02, 0xD9, 0xFF, 0xFF, 0xB9, 0x83, 0x00, 0x00};
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of the LZMA item\r\n";
    builder::FileSpec f = File("lzma.txt", Text(text));
    // packed supplies the item's stored bytes directly. The text above is the contents the decoded
    // file must match.
    f.packed = Bytes(kItem, kItem + sizeof kItem);
    Load(PackageOf({f}));
    EXPECT_EQ(RunAll(), 1);
    EXPECT_EQ(gRun.runError, 0) << gRun.runErrorArg;
    EXPECT_EQ(Contents(dir_.Path("App\\lzma.txt")), text);
    DeleteFileA(dir_.Path("App\\lzma.txt").c_str());

    // packed was set above, so it can be dereferenced. Bytes 2 to 5 become 0xFF.
    for (int i = 2; i < 6; ++i) (*f.packed)[i] = 0xFF;
    AbortInstall();
    ResetInstallRunState();
    Load(PackageOf({f}));
    EXPECT_EQ(RunAll(), 0);
    EXPECT_EQ(gRun.runError, kErrInvalidData);
    EXPECT_STREQ(gRun.runErrorArg, "lzma.txt");
    EXPECT_FALSE(FileExists(dir_.Path("App\\lzma.txt")));
    EXPECT_FALSE(FileExists(dir_.Path("App\\lzma.$$A")));
}

TEST_F(InstallRun, RefusedPatchResultLeavesNothingBehind) {
    Bytes base = Mixed(50000, 4), target = Mixed(50000, 5);
    builder::FileSpec patch = File("new.dat", target);
    patch.patchBase = base;
    // A wrong checksum for the patched result. It is refused through the default No reply, after
    // base.dat has been installed.
    patch.checksumOverride = 77;
    Load(PackageOf({File("base.dat", base), patch}));
    EXPECT_EQ(RunAll(), 1);
    EXPECT_EQ(gRun.runError, kErrChecksum);
    EXPECT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(Contents(dir_.Path("App\\base.dat")), std::string(base.begin(), base.end()));
    EXPECT_FALSE(FileExists(dir_.Path("App\\new.dat")));
    EXPECT_FALSE(FileExists(dir_.Path("App\\new.$$A")));
    // Neither temporary name may remain for the refused patch.
    EXPECT_FALSE(FileExists(dir_.Path("App\\new.$AA")));
}

}  // namespace
