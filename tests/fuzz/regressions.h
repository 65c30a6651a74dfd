// Replays the inputs kept in tests/fuzz/regressions/<target> through a fuzz
// target's body, without libFuzzer, inside a GoogleTest. Every input there
// once found a fault or is a seed that keeps the replay meaningful; none may
// crash, and the sanitizer builds check them for memory faults too.
#pragma once
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builder/records.h"

inline std::string FuzzRegressionsDir(const std::string& target) {
    std::string here = __FILE__;  // .../tests/fuzz/regressions.h
    return here.substr(0, here.rfind('/')) + "/regressions/" + target;
}

inline void ReplayFuzzRegressions(const std::string& target, int (*body)(const uint8_t*, size_t)) {
    std::string dir = FuzzRegressionsDir(target);
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << "no inputs in " << dir;
    for (const std::string& name : names) {
        SCOPED_TRACE(dir + "/" + name);
        builder::Bytes input;
        ASSERT_TRUE(builder::ReadFileBytes(dir + "/" + name, &input));
        EXPECT_EQ(body(input.data(), input.size()), 0);
    }
}
