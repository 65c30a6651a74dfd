// One run of a setup file at a time, also where the window test cannot see
// the other run: a quiet run has no window, and runs in other sessions or as
// other users have theirs on another desktop. A quiet run held at its
// finish-page program (probe.exe waiting for a file) keeps the package's
// run going while a second quiet run and a wizard run of the same file start.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions/actions.h"
#include "builder/writer.h"
#include "common/checksum.h"
#include "package/format.h"
#include "support/test_support.h"
#include "support/wizard_driver.h"

using builder::Bytes;
using namespace testsupport;

namespace {

std::string Contents(const std::string& path) {
    std::string s;
    ReadFileBytes(path, &s);
    return s;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A package with a wizard (welcome, folder, ready, progress, finish), one
// data file and a finish-page program that waits: probe.exe, which creates
// ready and then waits until go exists.
std::string MakeWaitingPackage(const TempDir& dir, const std::string& ready, const std::string& go) {
    builder::PackageSpec desc;
    builder::ApplyDefaultLayouts(&desc.config);
    builder::LanguageSpec lang;
    lang.displayName = "Waiting Product";
    lang.defaultFolder = dir.Path("Default");
    lang.pages = {0, 3, 4, 5, 6};
    std::vector<std::string> g7(36);
    g7[0] = "Waiting Product Setup";
    lang.groups[7] = g7;
    lang.groups[8] = std::vector<std::string>{"< &Back", "&Next >", "Cancel", "&Install", "OK", "Cancel"};
    builder::FileSpec data;
    data.name = "data.txt";
    data.contents = Bytes(100, 'd');
    data.flags = entry::kSystemMaskBits;
    lang.files.push_back(data);
    std::string probe;
    EXPECT_TRUE(ReadFileBytes(HelperPath("probe"), &probe));
    builder::FileSpec waiter;
    waiter.name = "waiter.exe";
    waiter.contents = Bytes(probe.begin(), probe.end());
    waiter.flags = entry::kSystemMaskBits | kStage2 | entry::kActionWait;
    waiter.actionArgs = "await " + QuoteArgument(ready) + " " + QuoteArgument(go);
    lang.files.push_back(waiter);
    desc.languages.push_back(lang);

    std::string stub;
    EXPECT_TRUE(ReadFileBytes(SetupExePath(), &stub));
    builder::WriteResult written;
    EXPECT_EQ(builder::WritePackage(desc, Bytes(stub.begin(), stub.end()), &written), builder::kWriteOk)
        << written.message;
    std::string setup = dir.Path("setup.exe");
    EXPECT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
    return setup;
}

// A program started without waiting; at the end the go file lets its
// waiting program end, and the program itself is waited for (terminated if
// it does not end).
class Started {
  public:
    Started(const std::string& exe, const std::vector<std::string>& args, const std::string& go) : go_(go) {
        std::string cmd = BuildCommandLine(exe, args);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            pi_ = PROCESS_INFORMATION();
    }
    ~Started() {
        if (!pi_.hProcess) return;
        WriteFileBytes(go_, "");
        if (WaitForSingleObject(pi_.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(pi_.hProcess, 0xDEAD);
            WaitForSingleObject(pi_.hProcess, 10000);
        }
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    bool ok() const { return pi_.hProcess != nullptr; }
    bool Running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    // Lets the waiting program end and waits for the run: its exit code, or
    // 0xDEAD when it did not end within the limit.
    DWORD Finish() {
        WriteFileBytes(go_, "");
        DWORD code = 0xDEAD;
        if (WaitForSingleObject(pi_.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION pi_ = {};
    std::string go_;
};

// A wizard run of setup: whether its main window opened before it ended
// by itself (it is then closed through its close box).
bool WizardOpened(const std::string& setup, const std::vector<std::string>& args, DWORD* exitCode) {
    WizardDriver d;
    if (!d.Start(setup, args)) return false;
    bool opened = false;
    for (int i = 0; i < 1200 && d.Running() && !opened; ++i) {
        opened = d.MainWindow() != nullptr;
        if (!opened) Sleep(50);
    }
    if (opened) {
        d.WaitPage("welcome");
        d.CloseAll();
    }
    *exitCode = d.Wait();
    return opened;
}

// The window of the class that answers the instance query with checksum,
// the way a second start looks for the running one; null when none does.
HWND InstanceWindow(uint32_t checksum) {
    for (HWND w = FindWindowExA(nullptr, nullptr, "DezaDiClass", nullptr); w;
         w = FindWindowExA(nullptr, w, "DezaDiClass", nullptr)) {
        DWORD_PTR reply = 0;
        if (SendMessageTimeoutA(w, 0x8001, 1, 2, SMTO_ABORTIFHUNG, 5000, &reply) && (uint32_t)reply == checksum)
            return w;
    }
    return nullptr;
}

// The run's mark across sessions taken by an object of another kind, so
// that no run can hold it: the instance query is then the only test left.
class TakenRunMark {
  public:
    TakenRunMark(uint32_t checksum, const std::string& path) {
        uint32_t hash = 2166136261u;  // FNV-1a of the path, the mark's second part
        for (char c : path) hash = (hash ^ (uint8_t)c) * 16777619u;
        char name[64];
        wsprintfA(name, "Global\\DezaDiRun%X-%X", checksum, hash);
        events_[0] = CreateEventA(nullptr, TRUE, FALSE, name);
        events_[1] = CreateEventA(nullptr, TRUE, FALSE, name + 7);
    }
    ~TakenRunMark() {
        for (HANDLE e : events_)
            if (e) CloseHandle(e);
    }
    TakenRunMark(const TakenRunMark&) = delete;
    TakenRunMark& operator=(const TakenRunMark&) = delete;
    bool ok() const { return events_[0] && events_[1]; }

  private:
    HANDLE events_[2] = {};
};

// A quiet run held at its waiting program refuses a second quiet run and a
// wizard run of the same file; with takeMark, no run can hold the mark
// across sessions and the refusal rests on the quiet run's hidden window.
void CheckRefusalsDuringQuietRun(bool takeMark) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string ready = dir.Path("ready"), go = dir.Path("go");
    std::string setup = MakeWaitingPackage(dir, ready, go);
    ASSERT_TRUE(FileExists(setup));
    char full[MAX_PATH];
    ASSERT_NE(GetFullPathNameA(setup.c_str(), sizeof full, full, nullptr), 0u);
    uint32_t checksum = ChecksumOfString(full);
    std::unique_ptr<TakenRunMark> mark;
    if (takeMark) {
        mark.reset(new TakenRunMark(checksum, full));
        ASSERT_TRUE(mark->ok());
    }
    auto logSwitch = [&dir](const std::string& name) { return "/LOG=" + dir.Path(name + ".log"); };

    // The first quiet run installs and then waits at its finish-page program.
    Started first(setup, {"/Q", "/N", logSwitch("first"), "/D=" + dir.Path("First")}, go);
    ASSERT_TRUE(first.ok());
    for (int i = 0; i < 1200 && first.Running() && !FileExists(ready); ++i) Sleep(50);
    ASSERT_TRUE(FileExists(ready)) << Contents(dir.Path("first.log"));
    ASSERT_TRUE(first.Running());
    // Where the mark cannot be held, the quiet run answers the instance query
    // as a wizard run does, through a hidden window; with the mark held it
    // needs no window (and spares the start of the window system).
    HWND window = InstanceWindow(checksum);
    if (takeMark) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsWindowVisible(window));
    } else {
        EXPECT_EQ(window, nullptr);
    }

    // A second quiet run ends at once with the quiet refusal and installs nothing.
    ProcessResult second = RunProcess(setup, {"/Q", "/N", logSwitch("second"), "/D=" + dir.Path("Second")});
    ASSERT_TRUE(second.started && !second.timed_out);
    EXPECT_EQ((int)second.exit_code, -1) << Contents(dir.Path("second.log"));
    EXPECT_FALSE(DirectoryExists(dir.Path("Second")));
    EXPECT_TRUE(Has(Contents(dir.Path("second.log")), "another instance of this setup program is running"))
        << Contents(dir.Path("second.log"));

    // A wizard run ends as the wizard's refusal does: no window, exit code 0.
    DWORD wizardCode = 0xDEAD;
    EXPECT_FALSE(WizardOpened(setup, {logSwitch("wizard"), "/D=" + dir.Path("Wizard")}, &wizardCode));
    EXPECT_EQ(wizardCode, 0u);
    EXPECT_FALSE(DirectoryExists(dir.Path("Wizard")));
    EXPECT_TRUE(Has(Contents(dir.Path("wizard.log")), "another instance of this setup program is running"))
        << Contents(dir.Path("wizard.log"));

    ASSERT_TRUE(first.Running()) << "the refusals above were made while the first run held the package";
    EXPECT_EQ(first.Finish(), 0u) << Contents(dir.Path("first.log"));
    EXPECT_TRUE(FileExists(dir.Path("First\\data.txt")));

    // Once the first run has ended, the same runs go ahead.
    second = RunProcess(setup, {"/Q", "/N", logSwitch("second"), "/D=" + dir.Path("Second")});
    ASSERT_TRUE(second.started && !second.timed_out);
    EXPECT_EQ(second.exit_code, 0u) << Contents(dir.Path("second.log"));
    EXPECT_TRUE(FileExists(dir.Path("Second\\data.txt")));
    EXPECT_TRUE(WizardOpened(setup, {"/D=" + dir.Path("Wizard")}, &wizardCode));
    EXPECT_EQ(InstanceWindow(checksum), nullptr);
}

TEST(SingleInstance, ARunningQuietRunRefusesQuietAndWizardRunsOfTheSameFile) { CheckRefusalsDuringQuietRun(false); }

TEST(SingleInstance, TheQuietRunsWindowRefusesThemWhereTheRunMarkCannotBeHeld) {
    CheckRefusalsDuringQuietRun(true);
}

}  // namespace
