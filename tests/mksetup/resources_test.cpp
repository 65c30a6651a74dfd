// The product's identity in setup.exe and the uninstaller: the resource
// section rewritten by mksetup and read back by independent tools (icoutils'
// wrestool and icotool, objdump), and hostile programs and icons refused
// with a message and no output.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "build.h"
#include "common/bytes.h"
#include "pe_resources.h"
#include "program_identity.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

std::string Output(const std::string& command, int* rc = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (rc) *rc = status;
    return out;
}

// A program of the Windows build ("" when it has not been built).
std::string BuiltProgram(const std::string& relative) {
    return FindBuildFile(MKSETUP_EXE, relative);
}

std::string Utf16(const std::string& ascii) {
    std::string s;
    for (char c : ascii) s += c, s += '\0';
    return s;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// objdump's listing of the base relocations (it lists the resources after
// them).
std::string Relocations(const std::string& program) {
    std::string p = Output("objdump -p " + program);
    size_t at = p.find("PE File Base Relocations");
    if (at == std::string::npos) return "";
    return p.substr(at, p.find("Resource Directory section", at) - at);
}

// What objdump reads from a program's headers: a data directory's address
// and size ("Entry N RVA SIZE"), and a section's address and size as image
// offsets (from "NAME SIZE VMA", less the image base).
struct Placement {
    unsigned long address = 0, size = 0;
    bool operator==(const Placement& o) const { return address == o.address && size == o.size; }
};

Placement DirectoryOf(const std::string& program, int index) {
    std::string p = Output("objdump -p " + program);
    Placement d;
    size_t at = p.find("\nEntry " + std::to_string(index) + " ");
    if (at != std::string::npos) sscanf(p.c_str() + at, "\nEntry %*d %lx %lx", &d.address, &d.size);
    return d;
}

Placement SectionOf(const std::string& program, const std::string& name) {
    std::string headers = Output("objdump -p " + program), table = Output("objdump -h " + program);
    unsigned long base = 0;
    size_t at = headers.find("\nImageBase");
    if (at != std::string::npos) sscanf(headers.c_str() + at, "\nImageBase %lx", &base);
    Placement s;
    at = table.find(" " + name + " ");
    if (at != std::string::npos) sscanf(table.c_str() + at + name.size() + 1, "%lx %lx", &s.size, &s.address);
    s.address -= base;
    return s;
}

std::string ProjectText(const std::string& product) {
    return "[product]\nname = \"Tiny Pad\"\nfolder = '#Program Files#\\Tiny Pad'\n" + product +
           "[[files]]\nsource = \"readme.txt\"\n";
}

// The notes example built with the real programs, read back by other tools:
// every size of the icon, the version strings, the manifest's level, the
// dialogs kept, and the relocations intact after the section moved.
TEST(ProgramIdentity, TheBuiltProgramsCarryTheProductsIconVersionAndManifest) {
    std::string stub = BuiltProgram("src/startup/setup.exe"),
                uninst = BuiltProgram("src/uninstaller/uninst.exe");
    if (stub.empty() || uninst.empty()) GTEST_SKIP() << "the Windows tree is not built";
    ASSERT_EQ(system("command -v wrestool >/dev/null && command -v icotool >/dev/null"), 0)
        << "icoutils is missing: run scripts/install-deps";
    TempDir dir;
    std::string example = std::string(EXAMPLES_DIR) + "/notes";
    BuildOptions o;
    o.project = example + "/project.toml";
    o.output = dir / "setup.exe";
    o.stub = stub;
    o.uninstaller = uninst;
    o.quiet = true;
    BuildSetup(o);
    // The uninstaller as the build puts it into the package.
    Project project = LoadProject(o.project);
    Bytes program = ReadBytes(uninst);
    ApplyIdentity(project, ProgramRole::kUninstaller, uninst, &program);
    dir.Write("uninst.exe", program);

    struct Case {
        std::string file, original, description, assembly;
        std::vector<std::string> dialogs;
    } cases[] = {
        {dir / "setup.exe",
         stub,
         "Acme Notes Setup",
         "setupkit.setup",
         {"112", "113", "131", "132"}},
        {dir / "uninst.exe", uninst, "Acme Notes Uninstaller", "setupkit.uninst", {"109", "110"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int rc = 0;
        std::string list = Output("wrestool -l " + c.file, &rc);
        ASSERT_EQ(rc, 0) << list;
        EXPECT_EQ(Count(list, "--type=14 "), 1u) << list;
        EXPECT_EQ(Count(list, "--type=14 --name=800 "), 1u) << list;
        EXPECT_EQ(Count(list, "--type=3 "), 4u) << list;
        for (const std::string& d : c.dialogs)
            EXPECT_EQ(Count(list, "--type=5 --name=" + d + " "), 1u) << list;

        // The group read back as an .ico lists the same images as the
        // example's own.
        ASSERT_EQ(
            system(("wrestool -x -t14 -n800 -o " + (dir / "back.ico") + " " + c.file).c_str()), 0);
        std::string sizes = Output("icotool -l " + (dir / "back.ico"));
        EXPECT_EQ(sizes, Output("icotool -l " + example + "/notes.ico"));
        for (const char* w : {"--width=16 ", "--width=32 ", "--width=48 ", "--width=256 "})
            EXPECT_EQ(Count(sizes, w), 1u) << sizes;

        std::string version = Output("wrestool -x --raw -t16 -n1 " + c.file);
        for (const std::string& s :
             {c.description, std::string("Acme Software"), std::string("Acme Notes"),
              std::string("2.1.0.0"), std::string("2.1.0"), c.file.substr(dir.path().size() + 1),
              std::string("Copyright \xA9 2026 Acme Software"), std::string("040904B0")})
            EXPECT_NE(version.find(Utf16(s)), std::string::npos) << s;
        // Fixed file info: signature, structure version, file version 2.1.0.0.
        static const char kFixed[] =
            "\xBD\x04\xEF\xFE\x00\x00\x01\x00\x01\x00\x02\x00\x00\x00\x00\x00";
        EXPECT_NE(version.find(std::string(kFixed, 16)), std::string::npos);

        std::string manifest = Output("wrestool -x --raw -t24 -n1 " + c.file);
        EXPECT_EQ(manifest, MakeManifest(c.assembly, Privileges::kAdmin));
        EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);

        // The relocations moved behind the grown section, entry for entry,
        // and both directories name their sections.
        std::string relocations = Relocations(c.file);
        EXPECT_FALSE(relocations.empty());
        EXPECT_EQ(relocations, Relocations(c.original));
        EXPECT_EQ(DirectoryOf(c.file, 5), SectionOf(c.file, ".reloc"));
        EXPECT_EQ(DirectoryOf(c.file, 2), SectionOf(c.file, ".rsrc"));
        EXPECT_GT(SectionOf(c.file, ".reloc").address, SectionOf(c.original, ".reloc").address);
        std::string headers = Output("objdump -p " + c.file, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(headers.find("Resource Directory [.rsrc]"), std::string::npos) << headers;
        EXPECT_EQ(headers.find("orrupt"), std::string::npos) << headers;
    }
    // setup.exe is the rewritten stub with the package behind it: the stub's
    // PE checksum holds for the stub's image.
    Bytes setup = ReadBytes(dir / "setup.exe");
    Bytes rewritten = ReadBytes(stub);
    ApplyIdentity(project, ProgramRole::kSetup, stub, &rewritten);
    ASSERT_LT(rewritten.size(), setup.size());
    EXPECT_TRUE(std::equal(rewritten.begin(), rewritten.end(), setup.begin()));
    uint32_t checksumAt = LoadU32(&rewritten[0x3C]) + 24 + 64;
    EXPECT_EQ(LoadU32(&rewritten[checksumAt]), PeChecksum(rewritten, checksumAt));
    // The same sum as the linker's for the stub as built.
    Bytes built = ReadBytes(stub);
    EXPECT_EQ(LoadU32(&built[checksumAt]), PeChecksum(built, checksumAt));
}

// The manifest's execution level follows [setup] privileges; the manifest
// text is the stubs' own (src/startup, src/uninstaller) for the default.
TEST(ProgramIdentity, TheManifestLevelFollowsThePrivileges) {
    struct Case {
        const char* setup;
        const char* level;
    } cases[] = {
        {"", "requireAdministrator"},
        {"[setup]\nprivileges = \"user\"\n", "asInvoker"},
        {"[setup]\nprivileges = \"highest\"\n", "highestAvailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TempDir dir;
        dir.Write("readme.txt", "hello");
        dir.Write("project.toml", ProjectText("version = \"1.0\"\n") + c.setup);
        BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
        std::string manifest = Output("wrestool -x --raw -t24 -n1 " + (dir / "setup.exe"));
        EXPECT_NE(manifest.find(std::string("level=\"") + c.level + "\""), std::string::npos)
            << manifest;
    }
    std::string src = std::string(EXAMPLES_DIR) + "/../src/";
    EXPECT_EQ(MakeManifest("setupkit.setup", Privileges::kAdmin),
              Text(ReadBytes(src + "startup/setup.manifest")));
    EXPECT_EQ(MakeManifest("setupkit.uninst", Privileges::kAdmin),
              Text(ReadBytes(src + "uninstaller/uninst.manifest")));
    std::string dpi = MakeManifest("setupkit.setup", Privileges::kAdmin, true);
    EXPECT_NE(dpi.find(">true</dpiAware>"), std::string::npos);
}

// Without a version, publisher, copyright or icon, and with the default
// privileges, the programs go into the package byte for byte as built.
TEST(ProgramIdentity, AProjectWithoutIdentityKeepsTheProgramsAsBuilt) {
    TempDir dir;
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml", ProjectText("url = \"https://example.com/\"\n"));
    BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
    BuildSetup(o);
    Bytes stub = ReadBytes(o.stub), setup = ReadBytes(dir / "setup.exe");
    ASSERT_GT(setup.size(), stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), setup.begin()));
}

// A resource section of a root directory and what its entries lead to,
// written by hand: each case a fault of a hostile stub.
Bytes Section(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) builder::PutU32(b, w);
    b.resize(0x100, 0);
    return b;
}

const uint32_t kDir = 0x80000000u;

TEST(ProgramIdentity, AHostileStubIsRefusedWithNoOutput) {
    // Directory: 4 u32 (the last holds the named and numbered counts), then
    // entries of id and target; data entry: RVA (the section is at 0x2000),
    // size, code page, reserved.
    Bytes deep = Section({0, 0, 0, 1 << 16, 16,    kDir | 24, 0, 0, 0, 1 << 16, 1, kDir | 48,
                          0, 0, 0, 1 << 16, 0x409, kDir | 72, 0, 0, 0, 0});
    Bytes overlap = Section(
        {0,     0,         0,      1 << 16, 16, kDir | 24, 0,      0,     0, 2 << 16, 1, kDir | 56,
         2,     kDir | 80, 0,      0,       0,  1 << 16,   0x409,  104,   0, 0,       0, 1 << 16,
         0x409, 120,       0x2000, 0x140,   0,  0,         0x2000, 0x140, 0, 0});
    Bytes relocationsUnknown = MakeTestProgram(Bytes(16, 0));
    StoreU32(&relocationsUnknown[0x58 + 96 + 5 * 8], 0);
    Bytes appended = MakeTestProgram(Bytes(16, 0));
    appended.resize(appended.size() + 100, 0x55);
    Bytes cut = MakeTestProgram(Bytes(16, 0));
    cut.resize(0x500);

    struct Case {
        const char* name;
        Bytes stub;
        const char* message;
    } cases[] = {
        {"a directory that contains itself",
         MakeTestProgram(Section({0, 0, 0, 1 << 16, 16, kDir | 0})),
         "a directory is reached twice"},
        {"more entries than the section holds", MakeTestProgram(Section({0, 0, 0, 0x7FFF7FFF})),
         "entries run past the end of the section"},
        {"a name outside the section",
         MakeTestProgram(Section({0, 0, 0, 1, kDir | 0xFFFFFFF0u, kDir | 24})),
         "a name lies outside the section"},
        {"a name longer than the section",
         MakeTestProgram(Section({0, 0, 0, 1, kDir | 24, kDir | 32, 0xFFFF})),
         "a name runs past the end"},
        {"a number above 65535", MakeTestProgram(Section({0, 0, 0, 1 << 16, 0x10000, kDir | 24})),
         "above 65535"},
        {"a type that leads to data", MakeTestProgram(Section({0, 0, 0, 1 << 16, 16, 24})),
         "leads to data instead of a directory"},
        {"a tree four levels deep", MakeTestProgram(deep), "deeper than type, name and language"},
        {"a subdirectory outside the section",
         MakeTestProgram(Section({0, 0, 0, 1 << 16, 16, kDir | 0x7FFFFFF0})),
         "a directory lies outside the section"},
        {"data outside the section",
         MakeTestProgram(
             Section({0,         0, 0, 1 << 16, 16,      kDir | 24, 0,  0,      0,    1 << 16, 1,
                      kDir | 48, 0, 0, 0,       1 << 16, 0x409,     72, 0x1FF0, 0x40, 0,       0})),
         "data lies outside the section"},
        {"two resources over the same data", MakeTestProgram(overlap), "data overlaps"},
        {"a section behind the resources that is not the relocations", relocationsUnknown,
         "cannot be moved"},
        {"bytes after the program's image", appended, "100 bytes after its image"},
        {"a file cut inside a section", cut, "runs past the end of the file"},
        {"not a program", builder::MakeTestStub(4096), "no PE header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("readme.txt", "hello");
        dir.Write("project.toml", ProjectText("version = \"1.2\"\n"));
        BuildOptions o = Options(dir, dir / "project.toml", dir / "setup.exe");
        dir.Write("stub.exe", c.stub);
        try {
            BuildSetup(o);
            ADD_FAILURE() << "built";
        } catch (const ProjectError& e) {
            std::string msg = FormatDiagnostic(e.diagnostics()[0]);
            EXPECT_EQ(msg.rfind(o.stub + ": the stub cannot carry the product's identity: ", 0), 0u)
                << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        }
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"project.toml", "readme.txt", "stub.exe",
                                                         "uninst.exe"}));
    }
}

// Every byte of a realistic resource section flipped in turn: the reader
// and the writer either refuse it or write a section that reads back as
// the resources written.
TEST(ProgramIdentity, EveryFlippedByteOfAResourceSectionIsReadOrRefused) {
    TempDir dir;
    Project project = LoadProject(std::string(EXAMPLES_DIR) + "/notes/project.toml");
    Bytes program = MakeTestProgram(Bytes(16, 0));
    ApplyIdentity(project, ProgramRole::kSetup, "stub", &program);
    std::vector<Resource> resources;
    std::string why;
    ASSERT_TRUE(ReadResources(program, &resources, &why)) << why;
    ASSERT_EQ(resources.size(), 7u);  // four images, their group, the version, the manifest
    size_t start = 0x400, end = program.size() - 0x200;  // the resource section
    size_t read = 0;
    for (size_t i = start; i < end; ++i) {
        Bytes damaged = program;
        damaged[i] ^= 0xA5;
        std::vector<Resource> got, again;
        if (!ReadResources(damaged, &got, &why)) continue;
        ++read;
        if (!WriteResources(&damaged, got, &why)) continue;
        ASSERT_TRUE(ReadResources(damaged, &again, &why)) << i << ": " << why;
        ASSERT_EQ(again.size(), got.size()) << i;
    }
    EXPECT_GT(read, (end - start) / 2);  // most flips land in data, which is read as it is
}

// A missing or malformed icon is reported at the project's `icon` key,
// naming the file, and nothing is written.
TEST(ProgramIdentity, ABadIconIsReportedAtItsKey) {
    Bytes png(8, 0);
    memcpy(png.data(), "\x89PNG\r\n\x1A\n", 8);
    auto ico = [](uint16_t count, uint32_t size, uint32_t at, const Bytes& image) {
        Bytes b;
        for (uint16_t v : {0, 1, (int)count}) builder::PutU16(b, v);
        for (uint16_t i = 0; i < count; ++i) {
            for (uint8_t v : {16, 16, 0, 0}) builder::PutU8(b, v);
            builder::PutU32(b, 0x00200001);
            builder::PutU32(b, size);
            builder::PutU32(b, at);
        }
        b.insert(b.end(), image.begin(), image.end());
        return b;
    };
    Bytes text(60, 'x'), three = ico(3, 40, 54, {});
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"a bitmap file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, "not an .ico file"},
        {"no image", ico(0, 0, 0, {}), "holds no image"},
        {"a directory cut short", Bytes(three.begin(), three.begin() + 30),
         "directory is cut short"},
        {"an image past the end", ico(1, 4000, 22, text),
         "image 1 of the .ico file lies outside the file"},
        {"an image of text", ico(1, 60, 22, text), "neither a bitmap nor a PNG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("readme.txt", "hello");
        dir.Write("bad.ico", c.file);
        dir.Write("project.toml", ProjectText("icon = \"bad.ico\"\n"));
        try {
            BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
            ADD_FAILURE() << "built";
        } catch (const ProjectError& e) {
            std::string msg = FormatDiagnostic(e.diagnostics()[0]);
            EXPECT_EQ(msg.rfind(dir / "project.toml:4:8: '" + (dir / "bad.ico") + "': ", 0), 0u)
                << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        }
        EXPECT_FALSE(builder::ReadFileBytes(dir / "setup.exe", &png));
    }
}

}  // namespace
