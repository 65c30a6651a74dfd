// Fonts, shared files and components through the whole install run and the
// finish step: the files the install places itself and the deferred ones
// the finish step places, registers or drops. Real inputs: selfreg.dll, the
// fonts and the type library built beside win32_tests.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/bytes.h"
#include "common/text.h"
#include "install/finish_step.h"
#include "install/install.h"
#include "package/format.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/system_win32.h"
#include "run/ui_hooks.h"
#include "startup/startup_win32.h"
#include "support/package_loader.h"
#include "support/test_support.h"
#include "system/system_entries.h"
#include "ui/wizard_win32.h"
#include "variables/destination.h"

using builder::Bytes;
using namespace testsupport;

namespace {

const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char kSelfregKey[] = "Software\\setupkit-tests\\selfreg";  // written by selfreg.dll

Bytes Input(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ReadFileBytes(JoinPath(HelpersDir(), name), &s)) << name;
    return Bytes(s.begin(), s.end());
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

builder::FileSpec File(const std::string& name, const Bytes& contents, uint32_t dest = 0,
                       uint32_t flags = 0, uint32_t flags2 = 0) {
    builder::FileSpec f;
    f.name = name;
    f.contents = contents;
    f.destType = dest;
    f.flags = flags | entry::kSystemMaskBits;
    f.flags2 = flags2;
    return f;
}

std::string FontsKey() {
    return gRun.ntFamily ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                         : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

class ComponentInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        StartFreshRun();
        gRun.version6 = false;  // self-registration in process unless a test says otherwise
        app_ = dir_.Path("App");
        CreateDirectoryA(app_.c_str(), nullptr);
    }
    void TearDown() override {
        AbortInstall();
        ResetInstallRunState();
        ResetPackageState();
        ClearUserHooks();
    }
    void Load(std::vector<builder::FileSpec> files, std::vector<builder::RegistryEntry> registry = {}) {
        builder::PackageSpec desc;
        builder::LanguageSpec lang;
        lang.displayName = "Product";
        lang.groups[7] = std::vector<std::string>(33, "");
        lang.files = std::move(files);
        lang.registry = std::move(registry);
        desc.languages.push_back(lang);
        CreateDirectoryA(dir_.Path("src").c_str(), nullptr);
        ResetPackageState();
        ASSERT_EQ(LoadTestPackage(desc, dir_.Path("src\\setup.exe")), "");
        CopyBounded(gRun.installFolder, kPathSize, (app_ + "\\").c_str());
    }
    // The install run to its end, then the finish step (as the run outside
    // the wizard calls it).
    void Install() {
        ResetInstallRunState();
        ResetStreamState();
        ASSERT_EQ(PrepareInstall(), 1) << gRun.runError;
        while (InstallStep()) {
        }
    }
    uint16_t Result(uint32_t index) { return LoadU16(FileEntryAt(index, nullptr) + entry::kState); }
    std::string Contents(const std::string& path) {
        std::string s;
        ReadFileBytes(path, &s);
        return s;
    }
    std::string Marker(const std::string& dll) { return Contents(dll + ".marker"); }
    bool Registered(const std::string& dll) { return RegValueExists(HKEY_CURRENT_USER, kSelfregKey, dll.c_str()); }

    TempDir dir_;
    std::string app_;
};

TEST_F(ComponentInstall, DeferredComponentsArePlacedRegisteredAndGetTheirAttributes) {
    // An older copy is registered; the new one replaces it: the old file is
    // unregistered first, the new one registered after it is in place.
    std::string dll = app_ + "\\comp.dll";
    ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "selfreg.dll").c_str(), dll.c_str(), FALSE));
    std::string regKey = "Software\\setupkit-tests\\" + UniqueName("regfile");
    std::string reg = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + regKey + "]\r\n\"Imported\"=\"yes\"\r\n";
    Load({File("comp.dll", Input("selfreg.dll"), 0, entry::kRegister, 0x1000 | 0x800),
          File("settings.reg", Text(reg), 0, entry::kRegister, kComponentRegFile)});
    Install();
    ASSERT_EQ(gRun.runError, 0);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Result(i), kResultDeferred) << i;
    // Until the finish step the old file is untouched and keeps no new attributes.
    EXPECT_EQ(GetFileAttributesA(dll.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);

    FinishStep(1);
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_EQ(Result(0), kResultUpdated);
    EXPECT_EQ(Result(1), kResultInstalled);
    EXPECT_EQ(Contents(dll), Contents(JoinPath(HelpersDir(), "selfreg.dll")));
    EXPECT_EQ("register " + app_, Marker(dll));
    EXPECT_TRUE(Registered(dll));
    DWORD attributes = GetFileAttributesA(dll.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    std::string imported;
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, regKey, "Imported", &imported));
    EXPECT_EQ(imported, "yes");
    for (const char* temp : {"comp.$$A", "settings.$$A"})
        EXPECT_FALSE(FileExists(app_ + "\\" + temp)) << temp;

    SetFileAttributesA(dll.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteRegValue(HKEY_CURRENT_USER, kSelfregKey, dll.c_str());
    DeleteRegKey(HKEY_CURRENT_USER, regKey);
}

TEST_F(ComponentInstall, CrashingRegistrationDoesNotStopTheRun) {
    // selfreg.dll raises an access violation in its entry points when
    // "<its path>.raise" exists; the file after it is still installed.
    std::string dll = app_ + "\\crash.dll";
    ASSERT_TRUE(WriteFileBytes(dll + ".raise", "1"));
    Load({File("crash.dll", Input("selfreg.dll"), 0, entry::kRegister), File("after.txt", Text("after"))});
    Install();
    FinishStep(1);
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_EQ(Result(0), kResultInstalled);
    EXPECT_EQ("register " + app_, Marker(dll));
    EXPECT_EQ(Contents(app_ + "\\after.txt"), "after");
    DeleteRegValue(HKEY_CURRENT_USER, kSelfregKey, dll.c_str());
}

TEST_F(ComponentInstall, FailedPlacementIsError22AndWritesNoSystemEntries) {
    // The first deferred copy vanishes before the finish step: it cannot be
    // moved into place. The run fails with error 22 naming the destination,
    // the second deferred entry is dropped, and no registry entry is written.
    ScopedRegKey reg;
    builder::RegistryEntry value;
    value.key = reg.key();
    value.valueName = "Written";
    value.data = "yes";
    Load({File("first.dll", Text("first"), kDestInstallFolderFlat, entry::kRegister | entry::kShared),
          File("second.dll", Text("second"), 0, entry::kRegister)},
         {value});
    Install();
    ASSERT_EQ(gRun.runError, 0);
    ASSERT_TRUE(gInstallRun.deferred && gInstallRun.deferred[0] && gInstallRun.deferred[1]);
    std::string secondCopy = gInstallRun.deferred[1];
    ASSERT_TRUE(DeleteFileA(gInstallRun.deferred[0]));

    FinishStep(1);
    EXPECT_EQ(gRun.runError, kErrCannotReplace);
    EXPECT_STREQ(gRun.runErrorArg, (app_ + "\\first.dll").c_str());
    EXPECT_FALSE(FileExists(app_ + "\\first.dll"));
    EXPECT_FALSE(FileExists(app_ + "\\second.dll"));
    EXPECT_FALSE(FileExists(secondCopy));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kSharedDlls, (app_ + "\\first.dll").c_str()));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, reg.key(), "Written"));
}

TEST_F(ComponentInstall, ComponentInUseIsReplacedAtRestartAndRegisteredThen) {
    // The old component is held open: the new one waits for the restart,
    // its registration is the next free launch-at-restart value and the old
    // file gives up its registration now.
    std::string dll = app_ + "\\busy.dll";
    ASSERT_TRUE(CopyFileA(JoinPath(HelpersDir(), "selfreg.dll").c_str(), dll.c_str(), FALSE));
    Load({File("busy.dll", Input("selfreg.dll"), kDestInstallFolderFlat, entry::kRegister | entry::kShared)});
    // Numbers far from 0 keep clear of other tests that register commands.
    gRun.launchCounter = 40;
    std::string taken = "KVLaunch040", ours = "KVLaunch041";
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, taken.c_str(), "taken"));
    Install();
    ASSERT_EQ(gRun.runError, 0);
    std::string copy = gInstallRun.deferred[0];
    // Loaded, as a running program holds its components.
    HMODULE held = LoadLibraryA(dll.c_str());
    ASSERT_TRUE(held);
    FinishStep(1);
    FreeLibrary(held);
    std::string command;
    bool written = ReadRegString(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, ours.c_str(), &command);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, ours.c_str());
    DeleteRegValue(HKEY_LOCAL_MACHINE, kLaunchAtRestartKey, taken.c_str());
    EXPECT_EQ(gRun.runError, 0);
    EXPECT_EQ(Result(0), kResultAtRestart);
    EXPECT_TRUE(gInstallRun.restartNeeded);
    EXPECT_TRUE(written);
    // The system's regsvr32 by its full path, never by bare name.
    EXPECT_EQ(command, "\"" + JoinPath(SystemFolder(), "regsvr32.exe") + "\" /s \"" + dll + "\"");
    EXPECT_TRUE(FileExists(copy));
    EXPECT_EQ("unregister " + app_, Marker(dll));
    DWORD count = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kSharedDlls, dll.c_str(), &count));
    EXPECT_EQ(count, 1u);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kSharedDlls, dll.c_str());
    // No restart in this test: the scheduled replacement is taken back.
    MoveFileExA(copy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

TEST_F(ComponentInstall, SharedSystemFileInstalledTwiceCountsTwo) {
    // A shared system file waits as a deferred entry; each completed
    // install raises its count.
    std::string name = UniqueName("skshared") + ".dll", dll;
    for (DWORD expected : {1u, 2u}) {
        Load({File(name, Text("shared code"), kDestSharedSystem, entry::kShared)});
        Install();
        EXPECT_EQ(Result(0), kResultDeferred);
        FinishStep(1);
        ASSERT_EQ(gRun.runError, 0);
        EXPECT_EQ(Result(0), expected == 1 ? kResultInstalled : kResultUpdated);
        uint32_t size = 0;
        const uint8_t* e = FileEntryAt(0, &size);
    ResolveDestination(e, size);
        dll = gDestination;
        DWORD count = 0;
        EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kSharedDlls, dll.c_str(), &count)) << dll;
        EXPECT_EQ(count, expected);
    }
    EXPECT_EQ(Contents(dll), "shared code");
    DeleteRegValue(HKEY_LOCAL_MACHINE, kSharedDlls, dll.c_str());
    DeleteFileA(dll.c_str());
}

TEST_F(ComponentInstall, FontIsRemovedBeforeItsReplacement) {
    // The fonts folder gets a font; a later install puts another font under
    // the same file name: the first one leaves the table and the Fonts key
    // before the second is added.
    std::string file = UniqueName("skfont") + ".ttf";
    Load({File(file, Input("skfont-old.ttf"), kDestFonts)});
    Install();
    FinishStep(1);
    ASSERT_EQ(gRun.runError, 0);
    uint32_t size = 0;
    const uint8_t* e = FileEntryAt(0, &size);
    ResolveDestination(e, size);
    std::string path = gDestination;
    std::string oldValue = "Setupkit Test Old (TrueType)", newValue = "Setupkit Test New (TrueType)";
    std::string stored;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, FontsKey(), oldValue.c_str(), &stored));
    EXPECT_EQ(stored, file);
    EXPECT_TRUE(InFontTable("Setupkit Test Old"));

    Load({File(file, Input("skfont-new.ttf"), kDestFonts)});
    Install();
    FinishStep(1);
    ASSERT_EQ(gRun.runError, 0);
    EXPECT_EQ(Result(0), kResultUpdated);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, FontsKey(), oldValue.c_str()));
    EXPECT_FALSE(InFontTable("Setupkit Test Old"));
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, FontsKey(), newValue.c_str(), &stored));
    EXPECT_EQ(stored, file);
    EXPECT_TRUE(InFontTable("Setupkit Test New"));
    RemoveFont(path.c_str());
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

}  // namespace
