// The action pass under Wine: installed programs run and documents open at
// their stage only, are waited for and deleted when asked, and a .NET
// version found in the registry makes its installer unneeded. The programs
// are copies of actionlog.exe, which appends its arguments to a log file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/action_rules.h"
#include "actions/actions.h"
#include "actions/requirements.h"
#include "builder/writer.h"
#include "common/text.h"
#include "install/install.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "startup/startup_win32.h"
#include "support/package_loader.h"
#include "support/test_support.h"

using builder::Bytes;
using namespace testsupport;

namespace {

const uint32_t kWait = entry::kActionWait, kDelete = entry::kActionDelete,
               kAsk = entry::kActionAsk, kDoc = entry::kActionDocument,
               kAfter = entry::kActionAfterRestart;

std::vector<std::string> gQuestions;
std::string gRefuse;  // questions naming this are answered No
int Answer(const char* text, unsigned type) {
    gQuestions.push_back(text);
    if (type != (kMbYesNo | kMbIconQuestion)) return kIdCancel;
    return !gRefuse.empty() && strstr(text, gRefuse.c_str()) ? kIdNo : kIdYes;
}
int gPumps;
void CountPump() { ++gPumps; }
std::vector<int> gEnables;
void RecordEnable(int enabled) { gEnables.push_back(enabled); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Actions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        gUi.showMessage = Answer;
        gUi.pumpMessages = CountPump;
        gUi.enableWizard = RecordEnable;
        gQuestions.clear();
        gRefuse.clear();
        gPumps = 0;
        gEnables.clear();
        ASSERT_TRUE(ReadFileBytes(HelperPath("actionlog"), &logger_));
        log_ = dir_.Path("log.txt");
    }
    void TearDown() override {
        AbortInstall();
        ResetInstallRunState();
        ResetPackageState();
        ClearUserHooks();
        // Nothing may stay current inside the folder that is removed next.
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        SetCurrentDirectoryA(temp);
    }
    // A program entry: actionlog.exe under name, started with the log and
    // marker (and more) as its arguments.
    builder::FileSpec Program(const std::string& name, uint32_t flags, const std::string& arguments,
                              uint32_t flags2 = 0) {
        builder::FileSpec f;
        f.name = name;
        f.contents = Text(logger_);
        f.flags = flags | entry::kSystemMaskBits;
        f.flags2 = flags2;
        f.actionArgs = QuoteArgument(log_) + " " + arguments;
        return f;
    }
    builder::FileSpec Document(const std::string& name, uint32_t flags) {
        builder::FileSpec f;
        f.name = name;
        f.contents = Text("a document\r\n");
        f.flags = flags | kDoc | entry::kSystemMaskBits;
        return f;
    }
    // Writes the package beside a copy of setup.exe, loads it and installs
    // every file into dir/App.
    void Install(std::vector<builder::FileSpec> files, std::vector<std::string> group7 = {}) {
        builder::PackageSpec desc;
        builder::LanguageSpec lang;
        lang.displayName = "Product";
        group7.resize(std::max<size_t>(group7.size(), 35));
        group7[0] = "Setup";
        lang.groups[7] = group7;
        lang.files = std::move(files);
        desc.languages.push_back(lang);
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(desc, Text(stub()), &written), builder::kWriteOk)
            << written.message;
        CreateDirectoryA(dir_.Path("src").c_str(), nullptr);
        std::string setup = dir_.Path("src\\setup.exe");
        ASSERT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
        CopyBounded(gRun.installFolder, kPathSize, dir_.Path("App").c_str());
        ASSERT_TRUE(PrepareInstall());
        while (InstallStep()) {
        }
        ASSERT_EQ(gRun.runError, 0);
    }
    std::string stub() {
        std::string s;
        ReadFileBytes(SetupExePath(), &s);
        return s;
    }
    // The log's lines, sorted; the log is emptied.
    std::vector<std::string> TakeLog() {
        std::string text;
        ReadFileBytes(log_, &text);
        DeleteFileA(log_.c_str());
        std::vector<std::string> lines;
        size_t start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Waits (up to 20 s) until the log holds count lines: for programs
    // that the pass starts without waiting.
    bool LogReaches(size_t count) {
        for (int i = 0; i < 400; ++i) {
            std::string text;
            ReadFileBytes(log_, &text);
            if ((size_t)std::count(text.begin(), text.end(), '\n') >= count) return true;
            Sleep(50);
        }
        return false;
    }
    std::string App(const std::string& name) { return dir_.Path("App\\" + name); }

    TempDir dir_;
    std::string logger_, log_;
};

using Lines = std::vector<std::string>;

TEST_F(Actions, EachProgramRunsAtItsStageOnly) {
    Install({Program("s1.exe", kStage1 | kWait, "s1 \"#InstallDir#\""),
             Program("s1r.exe", kStage1 | kAfter | kWait, "s1r"),
             Program("s2.exe", kStage2 | kWait, "s2"),
             Program("s2r.exe", kStage2 | kAfter | kWait, "s2r"),
             Program("bin\\s3.exe", kStage3 | kWait, "s3"),
             Program("s4.exe", kStage4 | kWait, "s4"),
             Program("never.exe", kWait, "never")});
    const std::string folder = "s1 " + dir_.Path("App");
    struct Pass {
        uint32_t stage;
        int filter, runFlag, restart;
        Lines ran;
    } passes[] = {
        {kStage1, 0, 1, kRestartNone, {folder, "s1r"}},
        {kStage1, 0, 1, kRestartNeeded, {folder}},  // s1r waits for the stage run
        {kStage2, 0, 1, kRestartNone, {"s2", "s2r"}},
        {kStage2, 0, 1, kRestartNow, {"s2"}},
        {kStage3, 0, 1, kRestartNone, {"s3"}},
        {kStage3, 0, 1, kRestartNeeded, {}},
        {kStage4, 1, 1, kRestartNone, {"s4"}},
        {kStage4, 1, 1, kRestartNeeded, {}},
        {kStage4, 2, 1, kRestartNone, {}},  // documents only
        // The stage run after a restart.
        {kStage1, 0, 0, kRestartNone, {"s1r"}},
        {kStage2, 0, 0, kRestartNone, {"s2r"}},
        {kStage3, 0, 0, kRestartNone, {"s3"}},
    };
    for (const Pass& p : passes) {
        gRun.restartRequest = p.restart;
        RunActions(p.stage, p.filter, p.runFlag);
        EXPECT_EQ(TakeLog(), p.ran) << "stage " << (p.stage >> 24) << " filter " << p.filter
                                    << " run flag " << p.runFlag << " restart " << p.restart;
    }
    EXPECT_EQ(ActionsAfterRestartNeeded(), 1);  // stages 3 and 4 and bit 31
    // A fixed-page run runs nothing.
    gPackage.fixedPageRun = true;
    RunActions(kStage1, 0, 1);
    EXPECT_EQ(TakeLog(), Lines{});
}

TEST_F(Actions, WaitKeepsMessagesFlowingAndDeleteAfterRemovesTheProgram) {
    Install({Program("once.exe", kStage1 | kWait | kDelete, "slow-once"),
             Program("kept.exe", kStage1 | kWait, "slow-kept"),
             Program("nowait.exe", kStage1 | kDelete, "nowait")});  // delete needs the wait
    RunActions(kStage1, 0, 1);
    EXPECT_FALSE(FileExists(App("once.exe")));
    EXPECT_TRUE(FileExists(App("kept.exe")));
    EXPECT_TRUE(FileExists(App("nowait.exe")));
    EXPECT_EQ(gEnables, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_GE(gPumps, 2);
    ASSERT_TRUE(LogReaches(3));
    EXPECT_EQ(TakeLog(), (Lines{"nowait", "slow-kept", "slow-once"}));
}

TEST_F(Actions, QuestionAnsweredNoSkipsOnlyThatEntry) {
    std::vector<std::string> g7(35);
    g7[33] = "Run %s now?";
    g7[34] = "View %s now?";
    Install({Program("bin\\first.exe", kStage1 | kWait | kAsk, "first"),
             Program("bin\\second.exe", kStage1 | kWait | kAsk, "second"),
             Program("third.exe", kStage1 | kWait, "third"),
             Document("notes.unknown-type", kStage1 | kAsk)},
            g7);
    gRefuse = "first.exe";
    RunActions(kStage1, 0, 1);
    EXPECT_EQ(TakeLog(), (Lines{"second", "third"}));
    // An unknown document type is asked about, then opens nowhere, silently.
    EXPECT_EQ(gQuestions, (std::vector<std::string>{"Run first.exe now?", "Run second.exe now?",
                                                    "View notes.unknown-type now?"}));
}

TEST_F(Actions, NoQuestionTextMeansNoQuestion) {
    Install({Program("asked.exe", kStage3 | kWait | kAsk, "asked")});
    RunActions(kStage3, 0, 1);
    EXPECT_EQ(TakeLog(), Lines{"asked"});
    EXPECT_TRUE(gQuestions.empty());
}

TEST_F(Actions, DocumentsOpenThroughTheirRegisteredTypeFromTheViewButton) {
    // A file type of this test's own whose open command is actionlog.
    std::string ext = "." + UniqueName("skdoc");
    std::string type = UniqueName("setupkit.actiondoc");
    ScopedRegKey extKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + ext);
    ScopedRegKey typeKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + type);
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, extKey.key(), nullptr, type));
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, typeKey.Subkey("shell\\open\\command"), nullptr,
                             QuoteArgument(HelperPath("actionlog")) + " " + QuoteArgument(log_) +
                                 " doc \"%1\""));
    Install({Document("docs\\readme" + ext, kStage4),
             Document("docs\\gone" + ext, kStage4),
             Program("bad.exe", kStage4 | kWait, "unused")});
    // A missing document and a program that cannot start are skipped silently.
    ASSERT_TRUE(DeleteFileA(App("docs\\gone" + ext).c_str()));
    ASSERT_TRUE(WriteFileBytes(App("bad.exe"), "not a program"));
    gRun.restartRequest = kRestartNeeded;
    RunActions(kStage4, kProgramsOnly, 1);
    RunActions(kStage4, kDocumentsOnly, 1);  // the view button, even with a restart pending
    ASSERT_TRUE(LogReaches(1));
    Lines lines = TakeLog();
    ASSERT_EQ(lines.size(), 1u);
    // The document is handed over by its short name.
    std::string opened = lines[0].substr(4);
    char longName[MAX_PATH] = "";
    GetLongPathNameA(opened.c_str(), longName, sizeof longName);
    EXPECT_EQ(lines[0].substr(0, 4), "doc ");
    EXPECT_TRUE(EqualsNoCase(longName, App("docs\\readme" + ext).c_str())) << opened;
}

TEST_F(Actions, InstallerPackageRunsThroughMsiexec) {
    std::string msi;
    ASSERT_TRUE(ReadFileBytes(JoinPath(HelpersDir(), "actionprobe.msi"), &msi));
    builder::FileSpec f;
    f.name = "redist\\PROBE.MSI";
    f.contents = Text(msi);
    f.flags = kStage1 | kWait | kDelete | entry::kSystemMaskBits;
    std::string target = dir_.Path("msi-target") + "\\";
    f.actionArgs = "/qn \"INSTALLDIR=" + target + "\"";
    Install({f});
    RunActions(kStage1, 0, 1);
    EXPECT_TRUE(FileExists(target + "marker.txt"));
    EXPECT_FALSE(FileExists(App("PROBE.MSI")));
    // Leave the product unregistered for the next run.
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    RunProcess(JoinPath(system, "msiexec.exe"), {"/x", "{6A1E8D52-3C0B-4F7A-9E21-5B7C0D4A9F10}", "/qn"},
               120000);
}

// The test owns the framework keys: it runs only in a prefix without them
// (the test prefix has no .NET) and removes the whole tree at its end.
TEST_F(Actions, DotNetVersionPresentMakesItsInstallerUnneeded) {
    const std::string top = "Software\\Microsoft\\NET Framework Setup";
    const std::string ndp = top + "\\NDP\\";
    for (const std::string& k : {top, std::string("Software\\Microsoft\\.NETFramework")})
        if (RegKeyExists(HKEY_LOCAL_MACHINE, k)) GTEST_SKIP() << "the prefix has " << k;
    ScopedRegKey frameworks(HKEY_LOCAL_MACHINE, top);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(FrameworkPresent(i), 0) << i;

    const uint32_t net35 = 5u << entry::kDotNetShift, net4 = 6u << entry::kDotNetShift;
    Install({Program("dotnet35.exe", kStage1 | kWait | kDelete, "net35", net35),
             Program("dotnet4.exe", kStage2 | kWait | kAfter, "net4", net4)});
    // Absent: both installers run, the first is deleted after, and the
    // second is left for the stage run after a restart.
    EXPECT_EQ(ActionsAfterRestartNeeded(), 1);
    RunActions(kStage1, 0, 1);
    RunActions(kStage2, 0, 1);
    EXPECT_EQ(TakeLog(), (Lines{"net35", "net4"}));
    EXPECT_FALSE(FileExists(App("dotnet35.exe")));

    // Present (an Install value of 0 counts; v4 through its Full key alone):
    // nothing runs, the first installer is deleted without running.
    ASSERT_TRUE(SetRegDword(HKEY_LOCAL_MACHINE, ndp + "v3.5", "Install", 0));
    ASSERT_TRUE(SetRegDword(HKEY_LOCAL_MACHINE, ndp + "v4\\Full", "Install", 1));
    ASSERT_TRUE(WriteFileBytes(App("dotnet35.exe"), logger_));
    EXPECT_EQ(ActionsAfterRestartNeeded(), 0);
    gRun.restartRequest = kRestartNeeded;
    RunActions(kStage1, 0, 1);
    RunActions(kStage1, 0, 0);
    RunActions(kStage2, 0, 0);
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_FALSE(FileExists(App("dotnet35.exe")));
    EXPECT_TRUE(FileExists(App("dotnet4.exe")));

    // The value decides, whatever its data, but it must fit in four bytes;
    // the Client key is tried before the Full key; number 7 is never there.
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, ndp + "v2.0.50727", "Install", "a long text"));
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, ndp + "v3.0\\Setup", "Install", "1"));
    ASSERT_TRUE(SetRegDword(HKEY_LOCAL_MACHINE, ndp + "v4\\Client", "Install", 0));
    ASSERT_TRUE(DeleteRegKey(HKEY_LOCAL_MACHINE, ndp + "v4\\Full"));
    EXPECT_EQ(FrameworkPresent(2), 0);  // data too long
    EXPECT_EQ(FrameworkPresent(3), 0);  // v3.0 asks for InstallSuccess
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, ndp + "v3.0\\Setup", "InstallSuccess", "1"));
    EXPECT_EQ(FrameworkPresent(3), 1);
    EXPECT_EQ(FrameworkPresent(4), 1);
    EXPECT_EQ(FrameworkPresent(5), 1);
    EXPECT_EQ(FrameworkPresent(6), 0);
    EXPECT_EQ(FrameworkPresent(-1), 0);
    EXPECT_EQ(FrameworkPresent(7), 0);
}

}  // namespace
