// Installs that end before their last file: a cancel at every step and in
// the middle of a large file, a full disk at every step, and the process
// killed while it writes a large file. Whatever the point, a file that was
// there before holds either its old bytes or the whole new file, a new file
// is either absent or whole, and no temporary file stays behind (except the
// one that waits for the restart to replace a file in use, which holds the
// whole new file).
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/bytes.h"
#include "install/install.h"
#include "install/progress.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "startup/startup_win32.h"
#include "support/package_loader.h"
#include "support/test_support.h"

using builder::Bytes;
using namespace testsupport;

namespace {

bool gCancel;
bool Cancelled() { return gCancel; }
int AnswerNo(const char*, unsigned) { return kIdNo; }

std::string Pattern(size_t n, uint32_t seed) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 900) % 2 ? "install"[i % 7] : (char)(seed >> 24);
    }
    return b;
}

// One file of the package and what the folder holds before the run.
struct Planned {
    std::string name;
    std::string now;       // contents before the run; empty: the file is new
    std::string next;      // contents in the package
    bool readOnly = false;
    bool held = false;     // kept open by another process during the run
};

builder::PackageSpec PackageOf(const std::vector<Planned>& plan) {
    builder::PackageSpec desc;
    builder::LanguageSpec lang;
    lang.displayName = "Product";
    std::vector<std::string> g7(33);
    g7[0] = "Setup";
    lang.groups[7] = g7;
    for (const Planned& p : plan) {
        builder::FileSpec f;
        f.name = p.name;
        f.contents = Bytes(p.next.begin(), p.next.end());
        f.flags = entry::kSystemMaskBits;
        lang.files.push_back(f);
    }
    desc.languages.push_back(lang);
    return desc;
}

// The files and folders in folder whose name ends in ".$$" and one letter.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(JoinPath(folder, "*.$$?").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return found;
    do found.push_back(d.cFileName);
    while (FindNextFileA(h, &d));
    FindClose(h);
    std::sort(found.begin(), found.end());
    return found;
}

// Forgets the replacements at the next restart that were scheduled for files
// under folder, so that a restart another test simulates does not do them.
void ForgetRestartReplacements(const std::string& folder) {
    const char* key = "System\\CurrentControlSet\\Control\\Session Manager";
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &h) != ERROR_SUCCESS)
        return;
    DWORD type = 0, size = 0;
    const char* name = "PendingFileRenameOperations";
    if (RegQueryValueExA(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        std::string data(size, '\0');
        if (RegQueryValueExA(h, name, nullptr, &type, (BYTE*)&data[0], &size) == ERROR_SUCCESS) {
            std::vector<std::string> items;
            for (size_t at = 0; at < data.size() && data[at];) {
                size_t end = data.find('\0', at);
                if (end == std::string::npos) end = data.size();
                items.push_back(data.substr(at, end - at));
                at = end + 1;
            }
            std::string lower = folder;
            CharLowerA(&lower[0]);
            std::string kept;
            for (size_t i = 0; i + 1 < items.size(); i += 2) {
                std::string source = items[i];
                CharLowerA(&source[0]);
                if (source.find(lower) != std::string::npos) continue;
                kept += items[i] + '\0' + items[i + 1] + '\0';
            }
            if (kept.empty()) RegDeleteValueA(h, name);
            else {
                kept += '\0';
                RegSetValueExA(h, name, 0, REG_MULTI_SZ, (const BYTE*)kept.data(), (DWORD)kept.size());
            }
        }
    }
    RegCloseKey(h);
}

// What the checks found over all points of one test.
struct Tally {
    int points = 0;
    int changed = 0;      // a file neither as before nor whole and new
    int leftovers = 0;    // temporaries that nothing will use
    int waiting = 0;      // whole new files waiting for the restart
    void Report(const char* kind) const {
        printf("[ interrupted ] %s: %d points, %d files changed, %d temporaries left, "
               "%d waiting for the restart\n",
               kind, points, changed, leftovers, waiting);
    }
};

class Interrupted : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        setup_ = dir_.Path("setup.exe");
    }
    void TearDown() override {
        AbortInstall();
        ResetInstallRunState();
        ResetPackageState();
        ResetProgressDisplay();
        ClearUserHooks();
        ForgetRestartReplacements(dir_.path());
    }
    // Writes the package beside a copy of setup.exe.
    void Write(const std::vector<Planned>& plan) {
        Bytes stub;
        ASSERT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(PackageOf(plan), stub, &written), builder::kWriteOk) << written.message;
        ASSERT_EQ(builder::WritePackageFiles(written, setup_), builder::kWriteOk);
    }
    // Loads the package afresh for a run into folder.
    void Load(const std::string& folder) {
        AbortInstall();
        StartFreshRun();
        gUi.showMessage = AnswerNo;
        gUi.cancelRequested = Cancelled;
        ResetProgressDisplay();
        gCancel = false;
        CopyBounded(gRun.setupPath, kPathSize, setup_.c_str());
        ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
        CopyBounded(gRun.installFolder, kPathSize, folder.c_str());
    }
    // Puts the files that exist before the run into folder.
    static void Arrange(const std::string& folder, const std::vector<Planned>& plan) {
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const Planned& p : plan) {
            if (p.now.empty()) continue;
            std::string path = JoinPath(folder, p.name);
            ASSERT_TRUE(WriteFileBytes(path, p.now)) << path;
            if (p.readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        }
    }
    static std::vector<std::string> HeldPaths(const std::string& folder, const std::vector<Planned>& plan) {
        std::vector<std::string> held;
        for (const Planned& p : plan)
            if (p.held) held.push_back(JoinPath(folder, p.name));
        return held;
    }
    // Checks folder after a run that placed the first `placed` entries (at
    // most) and was then interrupted; adds what it finds to tally.
    static void Check(const std::string& folder, const std::vector<Planned>& plan, size_t placed,
                      Tally* tally, const std::string& point) {
        SCOPED_TRACE(point);
        std::set<std::string> waiting;  // temporaries of files in use
        for (size_t i = 0; i < plan.size(); ++i) {
            const Planned& p = plan[i];
            std::string path = JoinPath(folder, p.name), bytes;
            bool there = ReadFileBytes(path, &bytes);
            bool asBefore = p.now.empty() ? !there : there && bytes == p.now;
            bool whole = i < placed && there && bytes == p.next;
            if (!asBefore && !whole) {
                ++tally->changed;
                ADD_FAILURE() << p.name << (there ? " holds " + std::to_string(bytes.size()) + " other bytes"
                                                  : std::string(" is gone"));
            }
            if (there && p.readOnly && !(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY)) {
                ++tally->changed;
                ADD_FAILURE() << p.name << " lost its read-only attribute";
            }
            // A file in use with other contents waits for the restart under
            // its first temporary name, whole.
            if (p.held && i < placed && p.now != p.next) {
                std::string base = p.name.substr(0, p.name.rfind('.'));
                std::string temp = base + ".$$A", pending;
                if (ReadFileBytes(JoinPath(folder, temp), &pending) && pending == p.next) {
                    waiting.insert(temp);
                    ++tally->waiting;
                }
            }
        }
        for (const std::string& t : Temporaries(folder)) {
            if (waiting.count(t)) continue;
            ++tally->leftovers;
            ADD_FAILURE() << "temporary file left: " << t;
        }
    }

    TempDir dir_;
    std::string setup_;
};

// Existing files replaced (one read-only, two held open by another process,
// one of them with new contents), new files, and a large file replacing a
// smaller one.
std::vector<Planned> MixedPlan() {
    std::vector<Planned> plan(7);
    plan[0] = {"readme.txt", "old readme", "new readme, longer than before"};
    plan[1] = {"locked.txt", "read-only before", "read-only replaced", true};
    plan[2] = {"same.dll", Pattern(6000, 1), Pattern(6000, 1), false, true};
    plan[3] = {"diff.dll", Pattern(5000, 2), Pattern(7000, 3), false, true};
    plan[4] = {"fresh.txt", "", "a file the package adds"};
    plan[5] = {"large.bin", Pattern(300000, 4), Pattern(3 << 20, 5)};
    plan[6] = {"last.cfg", "setting=old", "setting=new"};
    return plan;
}

// The progress of a whole run, as the pump hook sees it: for each read of
// the package, the entry being written and how much of its temporary
// exists.
struct PumpPoint {
    int entry;
    DWORD written;
};
std::vector<PumpPoint> gPumps;
int gPumpCount, gCancelAtPump;
void RecordPump() {
    WIN32_FILE_ATTRIBUTE_DATA a;
    DWORD size = 0;
    if (gInstallRun.tempPath[0] && GetFileAttributesExA(gInstallRun.tempPath, GetFileExInfoStandard, &a))
        size = a.nFileSizeLow;
    gPumps.push_back({gInstallRun.lastIndex, size});
}
void CancelAtPump() {
    if (++gPumpCount == gCancelAtPump) {
        gCancel = true;
        AbortInstall();  // what the install page does on a confirmed cancel
    }
}

// A cancel after every step, and at reads in the middle of files (the first
// read of every entry and several along the large file).
TEST_F(Interrupted, CancelAtEveryStepAndInTheMiddleOfFiles) {
    const std::vector<Planned> plan = MixedPlan();
    Write(plan);

    // A whole run first: it shows where the reads fall.
    std::string whole = dir_.Path("whole");
    Arrange(whole, plan);
    {
        HeldFiles held(HeldPaths(whole, plan), dir_.Path("ready-whole"));
        ASSERT_TRUE(held.ok());
        Load(whole);
        gPumps.clear();
        gUi.pumpMessages = RecordPump;
        ASSERT_EQ(PrepareInstall(), 1);
        int steps = 0;
        while (InstallStep()) ++steps;
        ASSERT_EQ(steps, (int)plan.size());
        ASSERT_EQ(gRun.runError, 0);
    }
    Tally wholeRun;
    Check(whole, plan, plan.size(), &wholeRun, "whole run");
    ASSERT_EQ(wholeRun.changed + wholeRun.leftovers, 0);

    struct Point {
        int afterSteps;  // cancel between steps; -1: at a read
        int pump;        // cancel at this read (1-based)
        std::string label;
    };
    std::vector<Point> points;
    for (int k = 0; k <= (int)plan.size(); ++k)
        points.push_back({k, 0, "cancel after step " + std::to_string(k)});
    std::vector<int> largeReads;
    for (size_t i = 0; i < gPumps.size(); ++i) {
        if (i == 0 || gPumps[i].entry != gPumps[i - 1].entry)
            points.push_back({-1, (int)i + 1, "cancel at the first read of entry " + std::to_string(gPumps[i].entry)});
        if (gPumps[i].entry == 5 && gPumps[i].written > 0) largeReads.push_back((int)i + 1);
    }
    ASSERT_GE(largeReads.size(), 8u) << "the large file is written in too few reads";
    for (int part = 0; part < 6; ++part) {
        int pump = largeReads[largeReads.size() * part / 6];
        points.push_back({-1, pump, "cancel in the large file at read " + std::to_string(pump)});
    }
    points.push_back({-1, largeReads.back(), "cancel at the large file's last read"});

    Tally tally;
    for (size_t n = 0; n < points.size(); ++n) {
        const Point& pt = points[n];
        std::string folder = dir_.Path("point" + std::to_string(n));
        Arrange(folder, plan);
        size_t placed = 0;
        {
            HeldFiles held(HeldPaths(folder, plan), dir_.Path("ready" + std::to_string(n)));
            ASSERT_TRUE(held.ok());
            Load(folder);
            gPumpCount = 0;
            gCancelAtPump = pt.pump;
            gUi.pumpMessages = CancelAtPump;
            ASSERT_EQ(PrepareInstall(), 1);
            if (pt.afterSteps >= 0) {
                while ((int)placed < pt.afterSteps && InstallStep()) ++placed;
                gCancel = true;
                AbortInstall();
            } else {
                while (!gCancel && InstallStep()) ++placed;
                EXPECT_TRUE(gCancel) << pt.label << ": the run ended before the read";
            }
            EXPECT_EQ(InstallStep(), 0) << pt.label;
            EXPECT_EQ(gRun.runError, 0) << pt.label;
        }
        ++tally.points;
        Check(folder, plan, placed, &tally, pt.label);
        ForgetRestartReplacements(folder);
    }
    tally.Report("cancel");
    EXPECT_EQ(tally.changed, 0);
    EXPECT_EQ(tally.leftovers, 0);
}

// A drive with little room (S:, a small memory file system the test script
// mounts, marked by S:\setupkit-small-disk) filled so that the run finds it
// full at each step in turn.
TEST_F(Interrupted, FullDiskAtEveryStep) {
    if (!FileExists("S:\\setupkit-small-disk")) GTEST_SKIP() << "no small drive S:";
    // Each entry needs more room than it gives back, so every step can be
    // the one that finds the disk full.
    std::vector<Planned> plan(5);
    plan[0] = {"readme.txt", Pattern(3000, 6), Pattern(11000, 7)};
    plan[1] = {"locked.txt", Pattern(2000, 8), Pattern(13000, 9), true};
    plan[2] = {"fresh.bin", "", Pattern(9000, 10)};
    plan[3] = {"notes.txt", Pattern(1000, 11), Pattern(21000, 12)};
    plan[4] = {"last.bin", "", Pattern(17000, 13)};
    Write(plan);
    std::string root = "S:\\" + UniqueName("full");
    CreateDirectoryA(root.c_str(), nullptr);
    std::string filler = root + "\\filler";

    Tally tally;
    std::set<size_t> failedAt;
    const ULONGLONG page = 4096;
    for (ULONGLONG room = 0;; room += page) {
        std::string folder = root + "\\App";
        RemoveTree(folder);
        DeleteFileA(filler.c_str());
        Arrange(folder, plan);
        ULARGE_INTEGER free;
        ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &free, nullptr, nullptr));
        ASSERT_GE(free.QuadPart, room) << "the drive is too small";
        ASSERT_TRUE(WriteFileBytes(filler, std::string((size_t)(free.QuadPart - room), 'f')));

        Load(folder);
        gInstallRun.folderChecksDone = true;  // the disk fills while the run goes on
        ASSERT_EQ(PrepareInstall(), 1);
        size_t placed = 0;
        while (InstallStep()) ++placed;
        int error = gRun.runError;
        AbortInstall();
        ++tally.points;
        std::string label = "room " + std::to_string(room / 1024) + " KiB, stopped after step " +
                            std::to_string(placed);
        Check(folder, plan, placed, &tally, label);
        if (placed == plan.size()) {
            EXPECT_EQ(error, 0) << label;
            break;
        }
        EXPECT_TRUE(error == kErrDiskFull || error == kErrCannotWrite || error == kErrCannotCreate)
            << label << ": run error " << error;
        failedAt.insert(placed);
        ASSERT_LT(room, 1024u * 1024u) << "the run never finished";
    }
    DeleteFileA(filler.c_str());
    RemoveTree(root);
    tally.Report("full disk");
    printf("[ interrupted ] full disk found at %u different steps of %u\n", (unsigned)failedAt.size(),
           (unsigned)plan.size());
    EXPECT_EQ(failedAt.size(), plan.size()) << "not every step met the full disk";
    EXPECT_EQ(tally.changed, 0);
    EXPECT_EQ(tally.leftovers, 0);
}

// The installing process killed while it writes a large file over an older
// one: the old file is intact and only the temporary file of the large file
// stays; the next run of the same package removes it and installs all.
TEST_F(Interrupted, KilledInTheMiddleOfALargeFileAndRunAgain) {
    std::vector<Planned> plan = MixedPlan();
    for (Planned& p : plan) p.held = false;
    Write(plan);
    const size_t large = 5;
    const DWORD newSize = (DWORD)plan[large].next.size();

    Tally tally;
    int leftAfterKill = 0;
    for (DWORD cut : {newSize / 8, newSize / 2, newSize - newSize / 8}) {
        std::string label = "killed after " + std::to_string(cut) + " bytes";
        SCOPED_TRACE(label);
        std::string folder = dir_.Path("killed" + std::to_string(cut));
        std::string ready = dir_.Path("ready" + std::to_string(cut));
        Arrange(folder, plan);
        std::string line = BuildCommandLine(HelperPath("installrun"),
                                            {setup_, folder, std::to_string(cut), ready});
        STARTUPINFOA si;
        ZeroMemory(&si, sizeof si);
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
        for (int i = 0; i < 1200 && !FileExists(ready); ++i) {
            if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        }
        bool stopped = FileExists(ready);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        ASSERT_TRUE(stopped) << "the install did not reach the large file";
        ++tally.points;

        // The entries before the large file are placed, the large file is
        // as before, and its temporary holds the beginning of the new file.
        std::string temp = JoinPath(folder, "large.$$A"), part;
        ASSERT_TRUE(ReadFileBytes(temp, &part));
        EXPECT_GE(part.size(), (size_t)cut);
        EXPECT_LT(part.size(), (size_t)newSize);
        EXPECT_EQ(part, plan[large].next.substr(0, part.size()));
        std::vector<std::string> left = Temporaries(folder);
        EXPECT_EQ(left, std::vector<std::string>{"large.$$A"});
        leftAfterKill += (int)left.size();
        DeleteFileA(temp.c_str());  // set aside while the rest is checked
        Check(folder, plan, large, &tally, label);
        ASSERT_TRUE(WriteFileBytes(temp, part));

        // The same package again: everything new, the remnant gone.
        Load(folder);
        ASSERT_EQ(PrepareInstall(), 1);
        size_t placed = 0;
        while (InstallStep()) ++placed;
        EXPECT_EQ(gRun.runError, 0);
        EXPECT_EQ(placed, plan.size());
        for (const Planned& p : plan) {
            std::string bytes;
            EXPECT_TRUE(ReadFileBytes(JoinPath(folder, p.name), &bytes) && bytes == p.next) << p.name;
        }
        Check(folder, plan, plan.size(), &tally, label + ", run again");
    }
    tally.Report("kill");
    printf("[ interrupted ] kill: %d temporaries left by the killed runs, removed by the next run\n",
           leftAfterKill);
    EXPECT_EQ(tally.changed, 0);
    EXPECT_EQ(tally.leftovers, 0);
}

// The next run removes only what a cut-off write of the same contents left:
// a temporary name holding other bytes belongs to someone else and stays.
TEST_F(Interrupted, NextRunKeepsTemporaryNamesWithOtherContents) {
    std::vector<Planned> plan = {{"data.bin", "old", Pattern(50000, 14)}};
    Write(plan);
    std::string folder = dir_.Path("App");
    Arrange(folder, plan);
    ASSERT_TRUE(WriteFileBytes(JoinPath(folder, "data.$$A"), "someone else's"));
    ASSERT_TRUE(WriteFileBytes(JoinPath(folder, "data.$$B"), plan[0].next.substr(0, 20000)));
    Load(folder);
    ASSERT_EQ(PrepareInstall(), 1);
    EXPECT_EQ(InstallStep(), 1);
    EXPECT_EQ(InstallStep(), 0);
    EXPECT_EQ(gRun.runError, 0);
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(JoinPath(folder, "data.bin"), &bytes) && bytes == plan[0].next);
    EXPECT_EQ(Temporaries(folder), std::vector<std::string>{"data.$$A"});
    EXPECT_TRUE(ReadFileBytes(JoinPath(folder, "data.$$A"), &bytes) && bytes == "someone else's");
}

}  // namespace
