// `mksetup build`: a project in, a setup program (stub + package) and its
// data volumes and external data files out.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "build_variables.h"
#include "builder/writer.h"
#include "project.h"
#include "signing.h"

namespace mksetup {

struct BuildOptions {
    std::string project;
    std::string output = "setup.exe";
    std::string stub;           // "": search the build tree
    std::string uninstaller;    // "": search the build tree; none found = no uninstaller
    std::string toolPath;       // this program's path, to find the build tree
    bool quiet = false;
    int jobs = 0;               // 0: one per core
    // A preview package shows this one page alone and installs nothing
    // ("" = a normal package); previewLanguage is a language id ("" = the first).
    std::string previewPage, previewLanguage;
    BuildVariables variables;   // -D name=value
    // --sign: setup.exe and the uninstaller signed with the project's [sign]
    // settings, the options given here over them.
    bool sign = false;
    SignSettings signOptions;
};

// The items of one packing method: how many, their size packed and as
// installed.
struct MethodTotals {
    uint64_t items = 0, packed = 0, unpacked = 0;
};

struct BuildReport {
    std::vector<std::string> files;   // every file written, the setup program first
    std::vector<uint64_t> fileSizes;  // the size of each of files
    uint64_t setupSize = 0;
    uint64_t items = 0;               // file items packed, over every language
    MethodTotals methods[4];          // by PackMethod (1 zlib, 2 bzip2, 3 LZMA)
    // Who signed the setup program; "" when it is not signed. BuildSetup
    // sets it where it signs, and nothing else does.
    std::string signature;
    uint64_t totalSize = 0;           // all files written
    uint64_t contentSize = 0;         // the files' contents before packing
    std::vector<std::string> notes;   // one-line remarks (e.g. no uninstaller)
};

// Progress of the packing: items done out of total.
using ProgressFn = std::function<void(size_t done, size_t total)>;

// Reads every source, packs all items on `jobs` threads (0 = one per core)
// and returns the complete package description, ready for the writer. The
// result does not depend on jobs. uninstaller may be empty (no uninstaller
// record and no uninstaller entry). Throws ProjectError.
builder::PackageSpec MakePackageSpec(const Project& project, const builder::Bytes& uninstaller,
                                     int jobs, const ProgressFn& progress = nullptr);

// The whole build. Throws ProjectError; leaves no output file behind on
// failure.
BuildReport BuildSetup(const BuildOptions& options);

// The report as one JSON object (`mksetup build --json`): output, size,
// files, items, methods and signature (null when unsigned).
std::string BuildReportJson(const std::string& output, const BuildReport& report);

// Finds a program of the Windows build (e.g. "src/startup/setup.exe"): in
// ../share/setupkit/ beside this program's folder when installed, else in a
// build tree near this program or in the source tree; "" when there is none.
std::string FindBuildFile(const std::string& toolPath, const std::string& relative);

}  // namespace mksetup
