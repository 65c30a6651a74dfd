/*
 * Builds a package with the writer behind the real setup stub and loads it as the program's own,
 * and resets the run's shared global state between tests. LoadPackage reads the file named by
 * gRun.setupPath, so that path is set first.
 */
#include "support/package_loader.h"

#include "common/text.h"
#include "install/install.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "startup/startup_win32.h"
#include "support/test_support.h"

namespace testsupport {

std::string LoadTestPackage(const builder::PackageSpec& desc, const std::string& setupPath) {
    std::string stub;
    if (!ReadFileBytes(SetupExePath(), &stub)) return "cannot read " + SetupExePath();
    builder::WriteResult written;
    if (builder::WritePackage(desc, builder::Bytes(stub.begin(), stub.end()), &written) != builder::kWriteOk)
        return "cannot write the package: " + written.message;
    if (builder::WritePackageFiles(written, setupPath) != builder::kWriteOk) return "cannot write " + setupPath;
    CopyBounded(gRun.setupPath, kPathSize, setupPath.c_str());
    // The error number is returned in the text so a failing ASSERT_EQ shows it.
    if (LoadPackage() != 1) return "LoadPackage failed: " + std::to_string(gPackage.loadError);
    return "";
}

void StartFreshRun() {
    ResetPackageState();
    ResetRunControl();
    ResetStreamState();
    ResetInstallRunState();
    ClearUserHooks();
    // Installed after ClearUserHooks, so tests replace single hooks from this baseline.
    InstallSystemHooks();
    DetectSystem();
    LoadCodePage();
}

}  // namespace testsupport
