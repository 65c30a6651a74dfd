// The project fuzz target's body, shared by the libFuzzer entry point
// (fuzz_project.cpp) and the native test that replays the saved inputs.
//
// The input is a project file. Each run writes it into a folder of its own
// that holds a few small source files (the names the example projects use),
// loads it, and reads every diagnostic or the whole plan. Loading ends in a
// project or a ProjectError; any other exception escapes and is a finding.
//
// The loader follows source names wherever they point. So that a run only
// ever sees its own folder, a document with any string that is absolute or
// climbs out with ".." is skipped (the same parser finds the strings the
// loader would read).
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <toml++/toml.h>

#include "builder/records.h"
#include "project.h"

namespace fuzzproject {

// Files of the folder, relative to it.
const char* const kSources[] = {
    "hello.txt",      "readme.txt",          "licence.txt",
    "licence-fr.txt", "a.txt",               "files/notes.exe",
    "files/readme.txt", "files/templates/letter.txt", "files/dictionaries/en.dic",
    "bin/app.exe",    "bin/lib.dll",         "side.bmp",
};
const char* const kFolders[] = {"files/dictionaries", "files/templates", "files", "bin"};

inline void RemoveFolder(const std::string& folder) {
    for (const char* s : kSources) unlink((folder + "/" + s).c_str());
    unlink((folder + "/project.toml").c_str());
    for (const char* d : kFolders) rmdir((folder + "/" + d).c_str());
    rmdir(folder.c_str());
}

// A 2x2 picture of 24 bits, for the picture keys.
inline builder::Bytes SmallBmp() {
    builder::Bytes b = {'B', 'M'};
    builder::PutU32(b, 54 + 16);
    builder::PutU32(b, 0);
    builder::PutU32(b, 54);
    for (uint32_t v : {40u, 2u, 2u}) builder::PutU32(b, v);
    builder::PutU16(b, 1);
    builder::PutU16(b, 24);
    for (int i = 0; i < 6; ++i) builder::PutU32(b, 0);
    b.resize(b.size() + 16, 0x80);
    return b;
}

inline std::string MakeFolder() {
    std::string folder = "/dev/shm/setupkit-fuzz-project-" + std::to_string(getpid());
    RemoveFolder(folder);
    mkdir(folder.c_str(), 0700);
    for (int i = sizeof kFolders / sizeof *kFolders - 1; i >= 0; --i)
        mkdir((folder + "/" + kFolders[i]).c_str(), 0700);
    for (const char* s : kSources) {
        std::string name = s;
        builder::Bytes contents =
            name == "side.bmp" ? SmallBmp() : builder::Bytes(name.begin(), name.end());
        builder::WriteFileBytes(folder + "/" + name, contents);
    }
    return folder;
}

inline bool StaysInside(const toml::node& n) {
    if (const toml::table* t = n.as_table()) {
        for (auto&& kv : *t)
            if (!StaysInside(kv.second)) return false;
    } else if (const toml::array* a = n.as_array()) {
        for (const toml::node& e : *a)
            if (!StaysInside(e)) return false;
    } else if (const toml::value<std::string>* s = n.as_string()) {
        const std::string& v = s->get();
        if (v.find("..") != std::string::npos) return false;
        if (!v.empty() && (v[0] == '/' || v[0] == '\\')) return false;
    }
    return true;
}

struct Folder {
    std::string path = MakeFolder();
    ~Folder() { RemoveFolder(path); }
};

}  // namespace fuzzproject

inline int FuzzOneProject(const uint8_t* data, size_t size) {
    using namespace fuzzproject;
    static Folder folder;
    std::string text((const char*)data, size);
    try {
        if (!StaysInside(toml::parse(text))) return 0;
    } catch (const toml::parse_error&) {
        // The loader reports it; nothing of the text is followed.
    }
    std::string path = folder.path + "/project.toml";
    if (!builder::WriteFileBytes(path, builder::Bytes(data, data + size))) return 0;
    volatile size_t sink = 0;
    try {
        mksetup::Project p = mksetup::LoadProject(path);
        sink += p.languages.size() + p.files.size() + p.uninstall.extraPatterns.size();
        for (const mksetup::FilePlan& f : p.files) sink += f.desc.name.size() + f.source.size();
    } catch (const mksetup::ProjectError& e) {
        if (e.diagnostics().empty()) abort();
        for (const mksetup::Diagnostic& d : e.diagnostics()) sink += mksetup::FormatDiagnostic(d).size();
    }
    (void)sink;
    return 0;
}
