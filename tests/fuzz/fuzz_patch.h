// The patch fuzz target's body, shared by the libFuzzer entry point
// (fuzz_patch.cpp) and the native test that replays the saved inputs.
//
// Input: u16 base length (little-endian, cut to what is there), the base
// file, then the patch data as the data stream holds it (command section,
// literal section). Each run stores the patch in a package and rebuilds the
// file with ApplyPatch on real files, as the install run does: whatever it
// returns, no data is lost (a refused patch leaves the base file as it was)
// and nothing is left beside it. Then the encoder describes the patch bytes
// as a new file over the same base, and that patch, applied the same way,
// must give the file back exactly.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builder/patch_encoder.h"
#include "builder/records.h"
#include "builder/writer.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "common/memory.h"
#include "common/text.h"
#include "install/install.h"
#include "install/patch.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "variables/destination.h"

namespace fuzzpatch {

// A section declares its unpacked length before any data, and LoadSection
// takes that much memory before it reads; the installer sees an absurd
// length as a failed allocation. To keep the fuzzer's memory bounded, inputs
// whose sections declare more than 1 MB are skipped.
const uint32_t kLargestSection = 1u << 20;
// Output beyond this is refused like a full disk, so that a few command
// bytes that copy 64 KB each cannot keep a run busy for long.
const uint64_t kLargestOutput = 4u << 20;

inline bool SectionsFit(const uint8_t* p, size_t n) {
    size_t at = 0;
    for (int section = 0; section < 2 && at < n; ++section) {
        uint8_t flags = p[at++];
        size_t wide = (flags & 0x2) ? 4 : 2;
        if (n - at < wide) return true;  // LoadSection fails on the cut length
        uint32_t length = wide == 4 ? LoadU32(p + at) : LoadU16(p + at);
        at += wide;
        if (length > kLargestSection) return false;
        if (length == 0) continue;
        if (flags & 0x1) {
            size_t packedWide = (flags & 0x4) ? 4 : 2;
            if (n - at < packedWide) return true;
            uint32_t packed = packedWide == 4 ? LoadU32(p + at) : LoadU16(p + at);
            at += packedWide;
            if (packed > n - at) return true;
            at += packed;
        } else {
            if (length > n - at) return true;
            at += length;
        }
    }
    return true;
}

// Every file of one run sits in a private folder: the package, the base as
// the temporary file ApplyPatch rebuilds, and whatever it writes beside it.
inline const std::string& RunFolder() {
    static const std::string folder = [] {
        std::string t = "/dev/shm/setupkit-fuzz-patch-XXXXXX";
        if (!mkdtemp(&t[0])) abort();
        return t;
    }();
    return folder;
}

// Removes every file of the run folder; returns the names other than the
// package and the temporary file (what a run left behind).
inline std::vector<std::string> ClearRunFolder() {
    std::vector<std::string> left;
    DIR* d = opendir(RunFolder().c_str());
    if (!d) abort();
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name != "setup.exe" && name != "app.$$A") left.push_back(name);
        unlink((RunFolder() + "/" + name).c_str());
    }
    closedir(d);
    return left;
}

struct FileRun {
    int result = -1;         // ApplyPatch's result, -1 when the run could not be set up
    builder::Bytes after;    // the temporary file afterwards
    std::vector<std::string> left;  // other files left in the folder
};

// ApplyPatch as the install run calls it: a package whose entry 1 is a patch
// entry with patch as its stored data (and expected's size and checksum),
// the stream at the package's data, base in the temporary file. The run is
// quiet: a result that does not check out is refused without a question, or
// kept as it is with accept (the /R switch).
// Files are limited to kLargestOutput bytes: writing beyond fails like a
// full disk, so that a few command bytes cannot fill the machine.
inline FileRun ApplyOnFiles(const builder::Bytes& base, const builder::Bytes& patch,
                            const builder::Bytes& expected, bool accept = false) {
    FileRun run;
    const std::string setup = RunFolder() + "/setup.exe", temp = RunFolder() + "/app.$$A";
    builder::PackageSpec desc;
    builder::LanguageSpec l;
    builder::FileSpec b, p;
    b.name = "base.exe";
    b.contents = base;
    p.name = "app.exe";
    p.state = entry::kStatePatch;
    p.contents = expected;
    p.packed = patch;
    l.files = {b, p};
    desc.languages.push_back(l);
    builder::WriteResult written;
    if (builder::WritePackage(desc, builder::MakeTestStub(), &written) != builder::kWriteOk ||
        builder::WritePackageFiles(written, setup) != builder::kWriteOk || !builder::WriteFileBytes(temp, base))
        return run;

    ResetPackageState();
    ResetRunControl();
    ResetStreamState();
    gInstallRun = InstallRunState();
    gRun.quiet = true;
    gRun.acceptDamaged = accept;
    CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
    CopyBounded(gDestination, kDestinationSize, (RunFolder() + "/app.exe").c_str());
    if (LoadPackage() != 1) return run;
    CopyBounded(gStream.volumeName, kPathSize, setup.c_str());
    gStream.current = FileOpenRead(setup.c_str());
    gStream.volumeIndex = 0;
    uint32_t size = 0;
    uint8_t* e = SlotFileEntryAt(0, 1, &size);
    if (gStream.current != kNoFile && e && FileSeek(gStream.current, gPackage.dataStart)) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit saved, limit;
        getrlimit(RLIMIT_FSIZE, &saved);
        limit = saved;
        limit.rlim_cur = kLargestOutput;
        setrlimit(RLIMIT_FSIZE, &limit);
        run.result = ApplyPatch(e, size, temp.c_str(), 0, 100);
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    if (gStream.current != kNoFile) FileClose(gStream.current);
    ResetStreamState();
    ResetPackageState();
    builder::ReadFileBytes(temp, &run.after);
    return run;
}

}  // namespace fuzzpatch

inline int FuzzOnePatch(const uint8_t* data, size_t size) {
    using namespace fuzzpatch;
    if (size < 2) return 0;
    uint32_t baseSize = LoadU16(data);
    if (baseSize > size - 2) baseSize = (uint32_t)(size - 2);
    builder::Bytes base(data + 2, data + 2 + baseSize);
    builder::Bytes patch(data + 2 + baseSize, data + size);

    // The patch as it comes, against the base itself as the expected file;
    // one input in two keeps what it wrote whatever its checksum.
    if (SectionsFit(patch.data(), patch.size())) {
        bool accept = (size & 4) != 0;
        FileRun run = ApplyOnFiles(base, patch, base, accept);
        std::vector<std::string> left = ClearRunFolder();
        if (!left.empty()) abort();                      // an output file was left behind
        if (run.result == 0 && run.after != base) abort();  // a refused patch lost the base
        if (run.result == 1 && !accept && run.after.size() != base.size()) abort();
    }

    // Round trip through the encoder, plain or packed. The bzip2 packer takes
    // megabytes of tables per call, so only one input in eight uses it; one
    // in eight takes LZMA.
    uint8_t method = size % 8 == 0 ? 2 : size % 8 == 4 ? 3 : (uint8_t)(size % 2);
    builder::Bytes encoded = builder::EncodePatch(base, patch, method);
    FileRun run = ApplyOnFiles(base, encoded, patch);
    std::vector<std::string> left = ClearRunFolder();
    if (run.result != 1 || run.after != patch || !left.empty()) abort();
    return 0;
}
