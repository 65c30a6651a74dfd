// External data files: fetched through "file://" and from a loopback HTTP
// server into the run's temporary folder before any file is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "install/install.h"
#include "install/progress.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/install_log.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "run/ui_hooks.h"
#include "support/package_loader.h"
#include "support/test_support.h"

using builder::Bytes;
using namespace testsupport;

namespace {

// A global, because the setPercent hook is a lambda with no captures.
std::vector<int> gPercents;

// Gives deterministic, seed-dependent contents. i*7 alone would repeat every 256 bytes, since
// 512*7 = 3584 is a multiple of 256. The i>>9 term adds 1 for every 512 bytes, so for seed 1 byte
// 0 is 1 but byte 512 is 2.
Bytes Data(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(seed + i * 7 + (i >> 9));
    return b;
}

class ExternalData : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        // Any question is answered No, and each progress percentage is recorded in order.
        gUi.showMessage = [](const char*, unsigned) { return (int)kIdNo; };
        ResetProgressDisplay();
        gUi.setPercent = [](int p) { gPercents.push_back(p); };
        gPercents.clear();
    }
    void TearDown() override {
        // Tears down in this order: stop any install in progress, delete the downloaded files'
        // folder, then clear run, package and progress state.
        AbortInstall();
        RemoveExternalFolder();
        ResetInstallRunState();
        ResetPackageState();
        ResetProgressDisplay();
        ClearUserHooks();
    }
    // Two external files and one in the package; the external ones are
    // served from dir/remote, the package is written to dir/src.
    void Load(const std::string& downloadBase, bool dropSecond = false) {
        builder::PackageSpec desc;
        // The download base is the URL prefix that each external file's name is appended to, as
        // the expected error text shows.
        desc.config.downloadBase = downloadBase;
        builder::LanguageSpec lang;
        // Language group 7 gets 20 entries, and only the first is filled.
        std::vector<std::string> g7(20);
        g7[0] = "Setup";
        lang.groups[7] = g7;
        for (int i = 0; i < 3; ++i) {
            builder::FileSpec f;
            f.name = "file" + std::to_string(i) + ".bin";
            // Sizes are 40000, 41000 and 42000 bytes. The first two are marked external, so the
            // writer emits them separately from setup.exe.
            f.contents = Data(40000 + 1000 * i, (uint8_t)i);
            f.flags = entry::kSystemMaskBits | (i < 2 ? entry::kExternalData : 0);
            lang.files.push_back(f);
            contents_.push_back(f.contents);
        }
        desc.languages.push_back(lang);
        Bytes stub;
        // The stub is the real setup executable, because these tests run the whole install rather
        // than just loading the package.
        ASSERT_TRUE(builder::ReadFileBytes(SetupExePath(), &stub));
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(desc, stub, &written), builder::kWriteOk) << written.message;
        ASSERT_EQ(written.externals.size(), 2u);
        CreateDirectoryA(dir_.Path("src").c_str(), nullptr);
        CreateDirectoryA(dir_.Path("remote").c_str(), nullptr);
        std::string setup = dir_.Path("src\\setup.exe");
        ASSERT_TRUE(builder::WriteFileBytes(setup, written.setup));
        for (size_t i = 0; i < written.externals.size(); ++i) {
            // With dropSecond the second external file is never served. remoteNames_ lists only
            // the files actually written.
            if (dropSecond && i == 1) continue;
            ASSERT_TRUE(builder::WriteFileBytes(dir_.Path("remote\\" + written.externals[i].name),
                                                written.externals[i].bytes));
            remoteNames_.push_back(written.externals[i].name);
        }
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        ASSERT_EQ(LoadPackage(), 1);
        CopyBounded(gRun.installFolder, kPathSize, dir_.Path("App").c_str());
    }
    void ExpectInstalled() {
        for (int i = 0; i < 3; ++i) {
            std::string got;
            ASSERT_TRUE(ReadFileBytes(dir_.Path("App\\file" + std::to_string(i) + ".bin"), &got)) << i;
            EXPECT_EQ(got, std::string(contents_[i].begin(), contents_[i].end())) << i;
        }
    }
    int RunAll() {
        // Returns -1 if preparation fails. Otherwise it counts the InstallStep calls that returned
        // true: two downloads and three files give 5.
        if (!PrepareInstall()) return -1;
        int steps = 0;
        while (InstallStep()) ++steps;
        return steps;
    }
    TempDir dir_;
    std::vector<Bytes> contents_;
    std::vector<std::string> remoteNames_;
};

// The loopback server (helpers/httpserve) serving folder, or answering
// every request with status when one is given; stopped at the end.
class LoopbackServer {
  public:
    // Starts the helper with the folder, the port file, "60" and an optional fixed status. It then
    // polls the port file every 50 ms, up to 200 times (10 s), until the file is non-empty. If
    // CreateProcessA fails, pi_ is zeroed so the destructor does nothing.
    LoopbackServer(const std::string& folder, const std::string& portFile, int status = 0) {
        std::vector<std::string> args = {folder, portFile, "60"};
        if (status) args.push_back(std::to_string(status));
        std::string cmd = BuildCommandLine(HelperPath("httpserve"), args);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) {
            pi_ = PROCESS_INFORMATION();
            return;
        }
        for (int i = 0; i < 200 && !(ReadFileBytes(portFile, &port_) && !port_.empty()); ++i) Sleep(50);
    }
    ~LoopbackServer() {
        if (!pi_.hProcess) return;
        // Kills the helper and waits up to 10 s before closing both handles.
        TerminateProcess(pi_.hProcess, 0);
        WaitForSingleObject(pi_.hProcess, 10000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    bool ok() const { return !port_.empty(); }
    const std::string& port() const { return port_; }

  private:
    PROCESS_INFORMATION pi_ = {};
    std::string port_;
};

std::string FileUrl(const std::string& folder) {
    std::string url = "file://" + folder + "\\";
    for (char& c : url)
        if (c == '\\') c = '/';
    return url;
}

TEST_F(ExternalData, FetchedThroughTheLocalSchemeBeforeTheFiles) {
    Load(FileUrl(dir_.Path("remote")));
    EXPECT_EQ(RunAll(), 2 + 3);  // two downloads, three files
    EXPECT_EQ(gRun.runError, 0);
    ExpectInstalled();
    // Download phase first (ending at 100), then the files from 0 again.
    ASSERT_GE(gPercents.size(), 5u);
    size_t restart = 0;
    while (restart < gPercents.size() && gPercents[restart] != 0) ++restart;
    ASSERT_LT(restart, gPercents.size());
    EXPECT_EQ(gPercents[restart - 1], 100);
    EXPECT_EQ(gPercents.back(), 100);
    EXPECT_TRUE(DirectoryExists(gInstallRun.externalFolder));
    std::string folder = gInstallRun.externalFolder;
    // The downloaded files' folder outlives the install and goes away only when
    // RemoveExternalFolder is called.
    RemoveExternalFolder();
    EXPECT_FALSE(DirectoryExists(folder));
}

TEST_F(ExternalData, FetchedFromALoopbackHttpServer) {
    LoopbackServer server(dir_.Path("remote"), dir_.Path("port.txt"));
    ASSERT_TRUE(server.ok());
    Load("http://127.0.0.1:" + server.port() + "/");
    int steps = RunAll();
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(gRun.runError, 0) << gRun.runErrorArg;
    ExpectInstalled();
}

TEST_F(ExternalData, MissingFileStopsWithCannotOpen) {
    Load(FileUrl(dir_.Path("remote")), /*dropSecond=*/true);
    // The first download succeeds and the second fails. The package files come only after all
    // downloads, so nothing reaches App.
    EXPECT_EQ(RunAll(), 1);  // the first download only
    EXPECT_EQ(gRun.runError, kErrCannotOpen);
    EXPECT_NE(std::string(gRun.runErrorArg).find(".bin"), std::string::npos);
    EXPECT_FALSE(FileExists(dir_.Path("App\\file0.bin")));
}

// A server that answers with an error status (the file is missing, the
// server fails, a proxy refuses) sends a page of text instead of the data:
// that is a download failure, not damaged data, nothing of the page is
// kept, and the install log names the status.
class RefusedDownload : public ExternalData, public ::testing::WithParamInterface<int> {
  protected:
    // Closes the log even when the test stopped at an assertion before its own CloseInstallLog.
    void TearDown() override {
        CloseInstallLog();
        ExternalData::TearDown();
    }
};

TEST_P(RefusedDownload, IsADownloadFailureWithTheStatusInTheLog) {
    const int status = GetParam();
    LoopbackServer server(dir_.Path("remote"), dir_.Path("port.txt"), status);
    ASSERT_TRUE(server.ok());
    std::string log = dir_.Path("install.log");
    ASSERT_TRUE(OpenInstallLog(log.c_str()));
    std::string base = "http://127.0.0.1:" + server.port() + "/";
    Load(base);
    // PrepareInstall succeeds, but the very first step fails, so no step is counted.
    EXPECT_EQ(RunAll(), 0);  // the first download already fails
    // The log is closed before it is read back, so its text is complete.
    CloseInstallLog();
    EXPECT_EQ(gRun.runError, kErrCannotOpen) << gRun.runErrorArg;
    EXPECT_EQ(std::string(gRun.runErrorArg), base + remoteNames_[0]);
    // Nothing of the error page is left under the downloaded name in the external folder.
    EXPECT_FALSE(FileExists(std::string(gInstallRun.externalFolder) + "\\" + remoteNames_[0]));
    EXPECT_FALSE(FileExists(dir_.Path("App\\file0.bin")));
    std::string text;
    ASSERT_TRUE(ReadFileBytes(log, &text));
    std::string line = "download failed: " + base + remoteNames_[0] + ": HTTP status " + std::to_string(status);
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

// Runs the test once with a not-found status and once with a server-error status.
INSTANTIATE_TEST_SUITE_P(Statuses, RefusedDownload, ::testing::Values(404, 500));

}  // namespace
