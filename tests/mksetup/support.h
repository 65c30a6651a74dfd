// Helpers of the mksetup tests: a temporary folder, test data, builds behind
// a stand-in stub and uninstaller, and the reports of the reading commands.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build.h"
#include "program_fixture.h"
#include "reader.h"

namespace mksetup_test {

using builder::Bytes;
using mksetup::BuildOptions;
using mksetup::PackageView;

class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/mksetup-test-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { EXPECT_EQ(system(("rm -rf " + path_).c_str()), 0); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    void Write(const std::string& rel, const std::string& text) const {
        Write(rel, Bytes(text.begin(), text.end()));
    }
    void Write(const std::string& rel, const Bytes& data) const {
        std::string p = path_ + "/" + rel;
        for (size_t i = path_.size() + 1; i < p.size(); ++i)
            if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0777);
        ASSERT_TRUE(builder::WriteFileBytes(p, data));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        DIR* d = opendir(path_.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || strlen(e->d_name) > 2) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n == "." || n == ".."; }),
                    names.end());
        return names;
    }

  private:
    std::string path_;
};

Bytes ReadBytes(const std::string& path);

// Bytes that pack like a program: runs of text between noise.
Bytes Mixed(size_t n, uint32_t seed);

// A minimal program whose resource section holds `resources`, followed by a
// relocation section when asked.
using programfixture::MakeTestProgram;

// Build options with stand-in stub and uninstaller programs written into dir.
BuildOptions Options(const TempDir& dir, const std::string& project, const std::string& output);

// What one of the reading commands (VerifyPackage, ...) wrote on setup;
// *rc receives its result.
std::string RunReport(int (*fn)(const std::string&, std::ostream&, std::ostream&),
                      const std::string& setup, int* rc);

// Every file the project's sources hold, compared with what extract wrote.
void ExpectExtracted(const std::string& folder, const std::string& rel, const std::string& source);

// The header that makes a valid project.
extern const char kHeader[];

// Builds a project of a two-language header with one file and extra into
// dir/setup.exe and opens it; the package stays open until ClosePackage.
PackageView BuildAndOpen(const TempDir& dir, const std::string& extra);

}  // namespace mksetup_test
