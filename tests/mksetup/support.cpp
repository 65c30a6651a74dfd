// The helpers declared in support.h.
#include "support.h"

#include <sstream>

#include "package/package.h"

using namespace mksetup;

namespace mksetup_test {

// A failed read records a test failure naming the path, but the test goes on with whatever b
// holds.
Bytes ReadBytes(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(builder::ReadFileBytes(path, &b)) << path;
    return b;
}

Bytes Mixed(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // The seed advances on every byte, text or not, so one seed always gives the same bytes.
        seed = seed * 1103515245u + 12345u;
        // Bytes alternate in runs of 300: 0..299 noise from the seed's top byte, 300..599 the
        // repeating text (i = 300 gives index 6, 'l'), and so on.
        b[i] = (i / 300) % 2 ? (uint8_t)("install notes "[i % 14]) : (uint8_t)(seed >> 24);
    }
    return b;
}

BuildOptions Options(const TempDir& dir, const std::string& project, const std::string& output) {
    dir.Write("stub.exe", MakeTestProgram(Bytes(16, 0)));
    dir.Write("uninst.exe", MakeTestProgram(Bytes(16, 0)));
    BuildOptions o;
    o.project = project;
    o.output = output;
    o.stub = dir / "stub.exe";
    o.uninstaller = dir / "uninst.exe";
    o.quiet = true;
    return o;
}

std::string RunReport(int (*fn)(const std::string&, std::ostream&, std::ostream&),
                      const std::string& setup, int* rc) {
    std::ostringstream out, err;
    *rc = fn(setup, out, err);
    // Output comes before errors, so a search finds text in either stream.
    return out.str() + err.str();
}

void ExpectExtracted(const std::string& folder, const std::string& rel, const std::string& source) {
    EXPECT_EQ(ReadBytes(folder + "/" + rel), ReadBytes(source)) << rel;
}

// Backslashes are escaped once for C++ and once for TOML, so the folder reads C:\P.
const char kHeader[] = "[product]\nname = \"P\"\nfolder = \"C:\\\\P\"\n";

const char kUninstallHeader[] =
    "[product]\nname = \"Acme Notes\"\nfolder = \"C:\\\\Notes\"\nlanguages = [\"en\", \"fr\"]\n"
    "[[files]]\nsource = \"readme.txt\"\n";

PackageView BuildAndOpen(const TempDir& dir, const std::string& extra) {
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", std::string(kUninstallHeader) + extra);
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    PackageView v;
    std::string why;
    EXPECT_TRUE(OpenPackage(dir / "setup.exe", &v, &why)) << why;
    return v;
}

}  // namespace mksetup_test
