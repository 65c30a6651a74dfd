// Announcing files to the system: shared-use counts, fonts (with a TrueType
// file composed here) and self-registration of a test DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/text.h"
#include "install/install.h"
#include "package/format.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "support/test_support.h"
#include "system/font_name.h"
#include "system/system_entries.h"

using namespace testsupport;

namespace {

const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

TEST(SharedCount, EachInstallRaisesTheCountAndKeepsItsType) {
    std::string file = "C:\\windows\\system32\\" + UniqueName("setupkit-shared-") + ".dll";
    RaiseSharedCount(file.c_str());
    DWORD count = 0;
    ASSERT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kSharedDlls, file.c_str(), &count));
    EXPECT_EQ(1u, count);
    RaiseSharedCount(file.c_str());
    ASSERT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kSharedDlls, file.c_str(), &count));
    EXPECT_EQ(2u, count);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kSharedDlls, file.c_str());

    // A count another setup stored as binary stays binary.
    std::string other = file + ".bin";
    ASSERT_TRUE(SetRegBinary(HKEY_LOCAL_MACHINE, kSharedDlls, other.c_str(), std::string("\x07\0\0\0", 4)));
    RaiseSharedCount(other.c_str());
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_READ, &key));
    BYTE data[8] = {0};
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, other.c_str(), nullptr, &type, data, &size));
    RegCloseKey(key);
    EXPECT_EQ((DWORD)REG_BINARY, type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(8, data[0]);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kSharedDlls, other.c_str());
}

// --- Fonts --------------------------------------------------------------------

typedef std::string Bytes;

void PutU16(Bytes& b, int v) {
    b += (char)((v >> 8) & 0xFF);
    b += (char)(v & 0xFF);
}
void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, (int)(v >> 16));
    PutU16(b, (int)(v & 0xFFFF));
}

// A name table with the family, style and full names, for Windows
// (UTF-16) and, when macFullName is set, the Macintosh full name.
Bytes NameTable(const std::string& family, bool macFullName) {
    struct Record { int platform, encoding, language, id; Bytes text; };
    std::vector<Record> records;
    if (macFullName) {
        records.push_back({1, 0, 0, 1, family});
        records.push_back({1, 0, 0, 2, "Regular"});
        records.push_back({1, 0, 0, 4, family});
    }
    auto wide = [](const std::string& s) {
        Bytes w;
        for (char c : s) PutU16(w, (unsigned char)c);
        return w;
    };
    records.push_back({3, 1, 0x409, 1, wide(family)});
    records.push_back({3, 1, 0x409, 2, wide("Regular")});
    records.push_back({3, 1, 0x409, 4, wide(family)});
    records.push_back({3, 1, 0x409, 6, wide(family)});
    Bytes t, strings;
    PutU16(t, 0);
    PutU16(t, (int)records.size());
    PutU16(t, 6 + 12 * (int)records.size());
    for (const Record& r : records) {
        PutU16(t, r.platform);
        PutU16(t, r.encoding);
        PutU16(t, r.language);
        PutU16(t, r.id);
        PutU16(t, (int)r.text.size());
        PutU16(t, (int)strings.size());
        strings += r.text;
    }
    return t + strings;
}

// The smallest TrueType font the system's font table takes: one empty glyph.
Bytes ComposeFont(const std::string& family, bool macFullName) {
    Bytes head;
    PutU32(head, 0x00010000);
    PutU32(head, 0x00010000);
    PutU32(head, 0);           // checksum adjustment
    PutU32(head, 0x5F0F3CF5);  // magic
    PutU16(head, 0x000B);
    PutU16(head, 1000);        // units per em
    head += Bytes(16, '\0');   // created, modified
    PutU16(head, 0);
    PutU16(head, 0);
    PutU16(head, 500);
    PutU16(head, 700);
    PutU16(head, 0);           // mac style
    PutU16(head, 8);
    PutU16(head, 2);
    PutU16(head, 0);           // short loca
    PutU16(head, 0);
    Bytes hhea;
    PutU32(hhea, 0x00010000);
    PutU16(hhea, 800);
    PutU16(hhea, -200);
    PutU16(hhea, 0);
    PutU16(hhea, 500);
    PutU16(hhea, 0);
    PutU16(hhea, 0);
    PutU16(hhea, 500);
    PutU16(hhea, 1);
    PutU16(hhea, 0);
    PutU16(hhea, 0);
    hhea += Bytes(8, '\0');
    PutU16(hhea, 0);
    PutU16(hhea, 1);           // horizontal metrics
    Bytes maxp;
    PutU32(maxp, 0x00010000);
    PutU16(maxp, 1);           // glyphs
    for (int i = 0; i < 13; ++i) PutU16(maxp, i == 4 ? 2 : 0);
    Bytes hmtx;
    PutU16(hmtx, 500);
    PutU16(hmtx, 0);
    Bytes loca;
    PutU16(loca, 0);
    PutU16(loca, 0);
    Bytes glyf(4, '\0');
    Bytes cmap;
    PutU16(cmap, 0);
    PutU16(cmap, 1);
    PutU16(cmap, 3);
    PutU16(cmap, 1);
    PutU32(cmap, 12);
    int format4[] = {4, 24, 0, 2, 2, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0};
    for (int v : format4) PutU16(cmap, v);
    Bytes post;
    PutU32(post, 0x00030000);
    PutU32(post, 0);
    PutU16(post, -100);
    PutU16(post, 50);
    post += Bytes(20, '\0');
    Bytes os2;
    PutU16(os2, 1);
    PutU16(os2, 500);
    PutU16(os2, 400);
    PutU16(os2, 5);
    PutU16(os2, 0);
    for (int i = 0; i < 10; ++i) PutU16(os2, 100);
    PutU16(os2, 0);
    os2 += Bytes(10, '\0');    // panose
    PutU32(os2, 1);
    os2 += Bytes(12, '\0');
    os2 += "TEST";
    PutU16(os2, 0x40);
    PutU16(os2, 0x20);
    PutU16(os2, 0xFFFF);
    PutU16(os2, 800);
    PutU16(os2, -200);
    PutU16(os2, 0);
    PutU16(os2, 800);
    PutU16(os2, 200);
    PutU32(os2, 1);
    PutU32(os2, 0);

    std::vector<std::pair<std::string, Bytes>> tables = {
        {"OS/2", os2}, {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}, {"name", NameTable(family, macFullName)},
        {"post", post}};
    Bytes font;
    PutU32(font, 0x00010000);
    PutU16(font, (int)tables.size());
    PutU16(font, 128);
    PutU16(font, 3);
    PutU16(font, (int)tables.size() * 16 - 128);
    uint32_t offset = 12 + 16 * (uint32_t)tables.size();
    Bytes data;
    for (auto& t : tables) {
        while (t.second.size() % 4) t.second += '\0';
        font += t.first;
        PutU32(font, 0);
        PutU32(font, offset + (uint32_t)data.size());
        PutU32(font, (uint32_t)t.second.size());
        data += t.second;
    }
    return font + data;
}

class Fonts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetRunControl();
        DetectSystem();
        key_ = gRun.ntFamily ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                             : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
    }
    TempDir dir_;
    std::string key_;
};

TEST_F(Fonts, AddListsTheFontAndRemoveTakesItOut) {
    std::string family = UniqueName("SetupkitSans");
    std::string file = UniqueName("skfont") + ".ttf";
    std::string path = dir_.Path(file);
    ASSERT_TRUE(WriteFileBytes(path, ComposeFont(family, true)));
    char name[kFontNameSize];
    ReadFontName(path.c_str(), name);
    ASSERT_EQ(family, name);

    std::string value = family + " (TrueType)";
    AddFont(path.c_str());
    std::string stored;
    ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, key_, value.c_str(), &stored));
    EXPECT_EQ(file, stored);

    RemoveFont(path.c_str());
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, key_, value.c_str()));
    EXPECT_FALSE(RemoveFontResourceA(path.c_str())) << "the font stayed in the font table";
}

// A font with only Windows name records (many of today's) is listed under
// its Windows full name, so that the system loads it again after a restart.
TEST_F(Fonts, WithoutMacintoshNameTheWindowsFullNameIsListed) {
    std::string family = UniqueName("SetupkitWin");
    std::string path = dir_.Path(UniqueName("skfont") + ".ttf");
    ASSERT_TRUE(WriteFileBytes(path, ComposeFont(family, false)));
    AddFont(path.c_str());
    std::string value = family + " (TrueType)";
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, key_, value.c_str()));
    RemoveFont(path.c_str());
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, key_, value.c_str()));
    EXPECT_FALSE(RemoveFontResourceA(path.c_str())) << "the font stayed in the font table";
}

TEST_F(Fonts, RefusedFileGetsNoValue) {
    // A readable name but no font the table accepts (only a name table):
    // nothing is listed.
    std::string family = UniqueName("SetupkitBad");
    Bytes font;
    PutU32(font, 0x00010000);
    PutU16(font, 1);
    font += Bytes(6, '\0');
    font += "name";
    PutU32(font, 0);
    PutU32(font, 28);
    Bytes name = NameTable(family, true);
    PutU32(font, (uint32_t)name.size());
    font += name;
    char read[kFontNameSize];
    std::string path = dir_.Path(UniqueName("skbad") + ".ttf");
    ASSERT_TRUE(WriteFileBytes(path, font));
    ReadFontName(path.c_str(), read);
    ASSERT_EQ(family, read);
    AddFont(path.c_str());
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, key_, (family + " (TrueType)").c_str()));
    RemoveFontResourceA(path.c_str());
}

TEST_F(Fonts, GeneratedFontsWithAndWithoutMacintoshFullName) {
    // Fonts made by fonttools at build time, each with a full name: both
    // enter the font table and are listed in the Fonts key, the second by
    // its Windows full name.
    struct Case {
        const char* input;
        const char* family;
        bool listed;
    } cases[] = {{"skfont-mac.ttf", "Setupkit Test Mac", true},
                 {"skfont-nomac.ttf", "Setupkit Test Win", true}};
    for (const Case& c : cases) {
        std::string file = UniqueName("skgen") + ".ttf";
        std::string path = dir_.Path(file);
        ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), c.input).c_str(), path.c_str(), FALSE)) << c.input;
        char name[kFontNameSize];
        ReadFontName(path.c_str(), name);
        EXPECT_EQ(std::string(c.listed ? c.family : ""), name) << c.input;
        std::string value = std::string(c.family) + " (TrueType)";
        AddFont(path.c_str());
        std::string stored;
        EXPECT_EQ(c.listed, ReadRegString(HKEY_LOCAL_MACHINE, key_, value.c_str(), &stored)) << c.input;
        if (c.listed) {
            EXPECT_EQ(file, stored);
        }
        EXPECT_TRUE(InFontTable(c.family)) << c.input;
        RemoveFont(path.c_str());
        EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, key_, value.c_str())) << c.input;
        EXPECT_FALSE(RemoveFontResourceA(path.c_str())) << c.input << " stayed in the font table";
    }
}

TEST_F(Fonts, FileThatIsNoFontChangesNothing) {
    std::string path = dir_.Path(UniqueName("sknot") + ".ttf");
    ASSERT_TRUE(WriteFileBytes(path, "this is not a font at all"));
    AddFont(path.c_str());
    EXPECT_FALSE(RemoveFontResourceA(path.c_str()));
    RemoveFont(path.c_str());  // nothing to remove: no effect, no failure
    EXPECT_TRUE(FileExists(path));
}

// --- Self-registration --------------------------------------------------------

class SelfRegistration : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetRunControl();
        DetectSystem();
        CreateDirectoryA(dir_.Path("lib").c_str(), nullptr);
        dll_ = dir_.Path("lib\\selfreg.dll");
        ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "selfreg.dll").c_str(), dll_.c_str(), FALSE));
    }
    std::string Marker() {
        std::string s;
        ReadFileBytes(dll_ + ".marker", &s);
        return s;
    }
    // selfreg.dll's registration: a value named by its path.
    bool Registered() {
        return RegValueExists(HKEY_CURRENT_USER, "Software\\setupkit-tests\\selfreg", dll_.c_str());
    }
    TempDir dir_;
    std::string dll_;
};

TEST_F(SelfRegistration, InProcessFromTheFilesFolder) {
    gRun.version6 = false;
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    SelfRegister(1, dll_.c_str());
    EXPECT_EQ("register " + dir_.Path("lib"), Marker());
    EXPECT_TRUE(Registered());
    SelfRegister(0, dll_.c_str());
    EXPECT_EQ("unregister " + dir_.Path("lib"), Marker());
    EXPECT_FALSE(Registered());
    char after[MAX_PATH];
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(before, after);
    // The file is unloaded again: it can be deleted.
    EXPECT_TRUE(DeleteFileA(dll_.c_str()));
}

TEST_F(SelfRegistration, EntryPointThatRaisesIsSurvived) {
    gRun.version6 = false;
    ASSERT_TRUE(WriteFileBytes(dll_ + ".raise", "1"));
    SelfRegister(1, dll_.c_str());
    EXPECT_EQ("register " + dir_.Path("lib"), Marker());
    SelfRegister(0, dll_.c_str());  // and again: the guard is reusable
    EXPECT_EQ("unregister " + dir_.Path("lib"), Marker());
    EXPECT_TRUE(DeleteFileA(dll_.c_str()));
}

TEST_F(SelfRegistration, Version6RunsRegsvr32AndWaits) {
    // regsvr32 runs in our current folder; the in-process call would not.
    gRun.version6 = true;
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    ASSERT_NE(dir_.Path("lib"), current);
    SelfRegister(1, dll_.c_str());
    EXPECT_EQ(std::string("register ") + current, Marker());
    EXPECT_TRUE(Registered());
    SelfRegister(0, dll_.c_str());
    EXPECT_EQ(std::string("unregister ") + current, Marker());
    EXPECT_FALSE(Registered());
}

TEST_F(SelfRegistration, DetectedVersionChoosesTheWay) {
    // In process (the DLL's folder is current) before version 6, through
    // regsvr32 (our current folder) from version 6 on. When run by the test
    // below, reports which way the detected version took.
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    SelfRegister(1, dll_.c_str());
    EXPECT_EQ("register " + (gRun.version6 ? std::string(current) : dir_.Path("lib")), Marker());
    EXPECT_TRUE(Registered());
    SelfRegister(0, dll_.c_str());
    EXPECT_FALSE(Registered());
    char report[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("SETUPKIT_SELFREG_REPORT", report, sizeof report);
    if (n && n < sizeof report) WriteFileBytes(report, gRun.version6 ? "regsvr32" : "in process");
}

TEST(SelfRegistrationByVersion, OlderSystemsInProcessNewerThroughRegsvr32) {
    // The test above in a copy of this program that Wine runs as each version.
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    char self[MAX_PATH];
    ASSERT_TRUE(GetModuleFileNameA(nullptr, self, sizeof self));
    std::string report = dir.Path("report.txt");
    SetEnvironmentVariableA("SETUPKIT_SELFREG_REPORT", report.c_str());
    struct Case {
        const char* version;
        const char* way;
    } cases[] = {{"win98", "in process"}, {"win2k", "in process"}, {"vista", "regsvr32"}};
    for (const Case& c : cases) {
        std::string program = dir.Path(UniqueName("selfreg-tests-") + ".exe");
        ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
        ScopedWindowsVersion pretend(program, c.version);
        ASSERT_TRUE(pretend.ok());
        DeleteFileA(report.c_str());
        ProcessResult r = RunProcess(program, {"--gtest_filter=SelfRegistration.DetectedVersionChoosesTheWay"});
        EXPECT_TRUE(r.started && !r.timed_out) << c.version;
        EXPECT_EQ(0u, r.exit_code) << c.version;
        std::string way;
        ReadFileBytes(report, &way);
        EXPECT_EQ(c.way, way) << c.version;
    }
    SetEnvironmentVariableA("SETUPKIT_SELFREG_REPORT", nullptr);
}

// --- Registration after a restart ----------------------------------------------

// A registered type library's path; the system may keep it in the "\\?\" form.
std::string Unprefixed(const std::string& path) {
    return path.compare(0, 4, "\\\\?\\") == 0 ? path.substr(4) : path;
}

// A file entry whose file waits for the next restart (result 500) under the
// temporary copy that the run keeps in its temporary path.
class RegistrationAtRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetRunControl();
        ResetInstallRunState();
        DetectSystem();
        gRun.version6 = false;
        dest_ = dir_.Path("comp.dll");
        ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "selfreg.dll").c_str(), dest_.c_str(), FALSE));
        CopyBounded(gInstallRun.tempPath, kPathSize, dir_.Path("comp.$$A").c_str());
        ASSERT_TRUE(WriteFileBytes(gInstallRun.tempPath, "new version"));
    }
    void TearDown() override {
        for (const std::string& name : names_) DeleteRegValue(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, name.c_str());
        DeleteRegValue(HKEY_CURRENT_USER, "Software\\setupkit-tests\\selfreg", dest_.c_str());
        ResetInstallRunState();
    }
    std::string Entry(uint32_t flags2) {
        std::string e(entry::kFixedSize, '\0');
        StoreU16((uint8_t*)&e[entry::kState], kResultAtRestart);
        StoreU32((uint8_t*)&e[entry::kFlags], entry::kRegister);
        StoreU32((uint8_t*)&e[entry::kFlags2], flags2);
        return e;
    }
    // Takes launch-at-restart names first..last for this test.
    void Take(int first, int last) {
        for (int n = first; n <= last; ++n) {
            char name[16];
            wsprintfA(name, "KVLaunch%3.3d", n);
            names_.push_back(name);
            ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, name, "taken"));
        }
    }
    std::string Value(int n) {
        char name[16];
        wsprintfA(name, "KVLaunch%3.3d", n);
        names_.push_back(name);
        std::string v;
        return ReadRegString(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, name, &v) ? v : "(none)";
    }
    std::string Marker() {
        std::string s;
        ReadFileBytes(dest_ + ".marker", &s);
        return s;
    }
    TempDir dir_;
    std::string dest_;
    std::vector<std::string> names_;
};

TEST_F(RegistrationAtRestart, CommandGoesToTheNextFreeName) {
    // Numbers far from 0 keep clear of other tests that register commands.
    struct Case {
        uint32_t flags2;
        int counter;
        std::string command;
        std::string marker;  // the old file is unregistered at once, a type library is not
    } cases[] = {
        {0, 60, "regsvr32.exe\" /s", "unregister "},
        {kComponentTypeLibrary, 70, "regtlib.exe\" -q", ""},  // not a type library: LoadTypeLibEx fails
    };
    // The system's programs by their full paths; the prefix has no regtlib
    // of its own, so one is put in the system folder for this test.
    std::string regtlib = JoinPath(SystemFolder(), "regtlib.exe");
    bool madeRegtlib = !FileExists(regtlib) && CopyFileA(HelperPath("probe").c_str(), regtlib.c_str(), TRUE);
    for (const Case& c : cases) {
        DeleteFileA((dest_ + ".marker").c_str());
        gRun.launchCounter = c.counter;
        Take(c.counter, c.counter);
        std::string e = Entry(c.flags2);
        EXPECT_EQ(1, RegisterComponent((const uint8_t*)e.data(), (uint32_t)e.size(), dest_.c_str(), gInstallRun.tempPath));
        EXPECT_EQ("\"" + JoinPath(SystemFolder(), c.command) + " \"" + dest_ + "\"", Value(c.counter + 1))
            << c.command;
        EXPECT_EQ(c.counter + 2, gRun.launchCounter);
        EXPECT_EQ(c.marker.empty() ? "" : c.marker + dir_.path(), Marker()) << c.command;
    }
    if (madeRegtlib) DeleteFileA(regtlib.c_str());
}

TEST_F(RegistrationAtRestart, LongCommandsTakeShortPathsOrAreRefused) {
    // The system runs no more than 259 characters of such a command: a
    // longer one is written with short paths, or not at all.
    std::string deep = dir_.path();
    while (deep.size() < 200) {
        deep += "\\a rather long folder name";
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    }
    std::string longDll = deep + "\\component library.dll";
    ASSERT_TRUE(CopyFileA(dest_.c_str(), longDll.c_str(), FALSE));
    std::string e = Entry(0);
    gRun.launchCounter = 90;
    Take(90, 90);
    EXPECT_EQ(1, RegisterComponent((const uint8_t*)e.data(), (uint32_t)e.size(), longDll.c_str(), gInstallRun.tempPath));
    std::string command = Value(91);
    char shortDll[MAX_PATH];
    ASSERT_TRUE(GetShortPathNameA(longDll.c_str(), shortDll, sizeof shortDll));
    EXPECT_LT(command.size(), 260u) << command;
    EXPECT_NE(command.find(std::string("/s \"") + shortDll + "\""), std::string::npos) << command;
    DeleteRegValue(HKEY_CURRENT_USER, "Software\\setupkit-tests\\selfreg", longDll.c_str());

    // A file with no short form (it is not there) is refused: nothing written.
    std::string missing = deep + "\\" + std::string(20, 'm') + ".dll";
    gRun.launchCounter = 92;
    Take(92, 92);
    EXPECT_EQ(0, RegisterComponent((const uint8_t*)e.data(), (uint32_t)e.size(), missing.c_str(), gInstallRun.tempPath));
    EXPECT_EQ("(none)", Value(93));
    EXPECT_EQ(0, AddLaunchAtRestart(std::string(260, 'x').c_str()));
}

TEST_F(RegistrationAtRestart, TypeLibraryIsRegisteredUnderItsFinalPath) {
    // The copy that replaces the destination at the restart holds a real
    // type library: it is registered at once, naming the destination (the
    // copy's own name is gone after the restart), and no command is left.
    const std::string typeLib = "TypeLib\\{5E7D3A41-9C2B-4F1E-8A6D-0B3C2D1E4F50}";
    ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "testlib.tlb").c_str(), gInstallRun.tempPath, FALSE));
    gRun.launchCounter = 80;
    std::string e = Entry(kComponentTypeLibrary);
    EXPECT_EQ(1, RegisterComponent((const uint8_t*)e.data(), (uint32_t)e.size(), dest_.c_str(), gInstallRun.tempPath));
    EXPECT_EQ(80, gRun.launchCounter);
    std::string registered;
    EXPECT_TRUE(ReadRegString(HKEY_CLASSES_ROOT, typeLib + "\\1.0\\0\\win32", nullptr, &registered));
    EXPECT_TRUE(EqualsNoCase(registered.c_str(), dest_.c_str())) << registered;
    DeleteRegKey(HKEY_CLASSES_ROOT, typeLib);

    // Placed directly (result 25): registered where it lies.
    std::string placed = dir_.Path("testlib.tlb");
    ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "testlib.tlb").c_str(), placed.c_str(), FALSE));
    StoreU16((uint8_t*)&e[entry::kState], kResultInstalled);
    EXPECT_EQ(1, RegisterComponent((const uint8_t*)e.data(), (uint32_t)e.size(), placed.c_str(), gInstallRun.tempPath));
    EXPECT_TRUE(ReadRegString(HKEY_CLASSES_ROOT, typeLib + "\\1.0\\0\\win32", nullptr, &registered));
    EXPECT_TRUE(EqualsNoCase(Unprefixed(registered).c_str(), placed.c_str())) << registered;
    DeleteRegKey(HKEY_CLASSES_ROOT, typeLib);
}

TEST_F(RegistrationAtRestart, FullKeyWritesNothingAndReportsNothing) {
    // Every name from the counter up to 099 is taken: nothing is written,
    // the registration counts as done, and the old file stays registered.
    gRun.launchCounter = 97;
    Take(97, 99);
    std::string e = Entry(0);
    EXPECT_EQ(1, RegisterComponent((const uint8_t*)e.data(), (uint32_t)e.size(), dest_.c_str(), gInstallRun.tempPath));
    for (int n = 97; n <= 99; ++n) EXPECT_EQ("taken", Value(n)) << n;
    EXPECT_EQ("", Marker());
    EXPECT_EQ(0, gRun.runError);
}

}  // namespace
