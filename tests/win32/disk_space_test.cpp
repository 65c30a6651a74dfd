// Free space of real drives and the disk check over real destinations:
// files held open, read-only files, fonts, and the quick estimate.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/bytes.h"
#include "install/disk_space.h"
#include "install/install.h"
#include "package/package.h"
#include "run/run_control.h"
#include "startup/startup_win32.h"
#include "support/test_support.h"
#include "variables/destination.h"

using namespace testsupport;

namespace {

// Other tests write files meanwhile: free space is compared within 1 GiB.
const uint32_t kSlackKB = 1u << 20;

// Takes the difference larger minus smaller so unsigned subtraction cannot wrap: Near(5, 9)
// compares 4 with the slack.
bool Near(uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) < kSlackKB; }

// A file held open without sharing, as by a running program.
struct HeldFile {
    // Share mode 0 makes every other open of the file fail while this object lives. OPEN_EXISTING
    // means a missing file gives INVALID_HANDLE_VALUE, and ok() then reports false. Copying is
    // deleted so the handle is closed exactly once.
    explicit HeldFile(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE handle;
};

TEST(DiskSpaceFree, AnswersForTheDriveOfAnyFolder) {
    uint32_t cluster = 0;
    // With no folder the result is kSpaceUnknown and the cluster size still comes back as 1.
    EXPECT_EQ(FreeSpaceKB(nullptr, &cluster), kSpaceUnknown);
    EXPECT_EQ(cluster, 1u);

    ULARGE_INTEGER callerFree, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &callerFree, &total, &totalFree));
    DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &clusters));
    // The expected figure is the caller's free bytes on C:, converted to kilobytes by
    // FreeKBFromBytes.
    uint32_t expected = FreeKBFromBytes(callerFree.QuadPart);
    ASSERT_NE(expected, kSpaceUnknown);

    cluster = 0;
    uint32_t root = FreeSpaceKB("C:\\", &cluster);
    EXPECT_NE(root, kSpaceUnknown);
    EXPECT_GT(root, 0u);
    EXPECT_TRUE(Near(root, expected)) << root << " vs " << expected;
    // The cluster size in bytes is sectors per cluster times bytes per sector, and ClusterKB turns
    // it into the unit FreeSpaceKB reports.
    EXPECT_EQ(cluster, ClusterKB(sectors * bytes));

    // A folder, even one that does not exist, counts for its drive.
    const char* folders[] = {"C:\\windows\\system32", "C:\\windows\\", "c:\\no\\such\\folder\\"};
    for (const char* folder : folders) {
        uint32_t c = 0;
        uint32_t kb = FreeSpaceKB(folder, &c);
        EXPECT_TRUE(Near(kb, expected)) << folder << ": " << kb;
        EXPECT_EQ(c, cluster) << folder;
        // A null cluster pointer is accepted when only the free space is wanted.
        EXPECT_TRUE(Near(FreeSpaceKB(folder, nullptr), expected)) << folder;
    }
}

// The package records sizeOverride as the entry's size, so a large size needs only one byte of
// content. Entries whose flags mean they carry no data get no contents at all.
builder::FileSpec Entry(const std::string& name, uint32_t size, uint32_t flags,
                        uint32_t destType = kDestInstallFolder) {
    builder::FileSpec f;
    f.name = name;
    f.flags = flags;
    f.destType = destType;
    if (!builder::EntryHasNoData(flags)) f.contents = builder::Bytes(1, 'x');
    f.sizeOverride = size;
    return f;
}

class DiskCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ResetPackageState();
        ResetRunControl();
        ResetInstallRunState();
        // DetectSystem fills gRun.systemMask. running_ keeps it, so entries can be marked either
        // for this system or only for the other systems.
        DetectSystem();
        running_ = gRun.systemMask;
        app_ = dir_.Path("App");
        CreateDirectoryA(app_.c_str(), nullptr);
    }
    void TearDown() override {
        ResetInstallRunState();
        ResetPackageState();
    }
    // Each call writes the package under a fresh setup name, so a second Load in one test creates
    // a new file rather than overwriting the first. The install folder is set only after
    // LoadPackage succeeds.
    void Load(const std::vector<builder::FileSpec>& files, uint16_t languageFlags = 0) {
        builder::PackageSpec desc;
        builder::LanguageSpec lang;
        lang.flags = languageFlags;
        lang.files = files;
        desc.languages.push_back(lang);
        builder::WriteResult written;
        ASSERT_EQ(builder::WritePackage(desc, builder::MakeTestStub(), &written), builder::kWriteOk)
            << written.message;
        std::string setup = dir_.Path(UniqueName("setup") + ".exe");
        ASSERT_EQ(builder::WritePackageFiles(written, setup), builder::kWriteOk);
        ResetPackageState();
        CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
        ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
        CopyBounded(gRun.installFolder, kPathSize, app_.c_str());
    }
    // Writes a placeholder file into the install folder, marked read-only when asked, and returns
    // its full path.
    std::string Existing(const std::string& name, bool readOnly = false) {
        std::string path = app_ + "\\" + name;
        EXPECT_TRUE(WriteFileBytes(path, "existing"));
        if (readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        return path;
    }
    // Reads the flags word straight from the loaded entry, so a test can see flags that DiskCheck
    // changed in place.
    uint32_t Flags(uint32_t index) {
        uint32_t size = 0;
        return LoadU32(FileEntryAt(index, &size) + entry::kFlags);
    }

    TempDir dir_;
    std::string app_;
    uint32_t running_ = 0;
};

TEST_F(DiskCheckTest, FirstFileInUseIsReportedWithItsPath) {
    const uint32_t mustBeFree = entry::kMustNotBeInUse;
    HeldFile plain(Existing("plain.dll"));
    HeldFile other(Existing("other.dll"));
    Existing("free.dll");
    HeldFile held(Existing("held.dll"));
    HeldFile second(Existing("second.dll"));
    ASSERT_TRUE(plain.ok() && other.ok() && held.ok() && second.ok());
    // plain.dll is held but may be in use, and other.dll is held but meant only for other systems,
    // so neither counts. held.dll is the first held entry that must be free, and second.dll is
    // never reached.
    Load({
        Entry("plain.dll", 10, running_),  // may be in use
        Entry("other.dll", 10, mustBeFree | (entry::kSystemMaskBits & ~running_)),  // other systems
        Entry("free.dll", 10, mustBeFree | running_),
        Entry("held.dll", 10, mustBeFree | running_),
        Entry("second.dll", 10, mustBeFree | running_),
    });
    EXPECT_EQ(DiskCheck(), kDiskFileInUse);
    EXPECT_EQ(std::string(gRun.runErrorArg), app_ + "\\held.dll");
    // DiskCheck reports through its return value and runErrorArg only, leaving gRun.runError
    // unset.
    EXPECT_EQ(gRun.runError, 0);  // the caller decides what the bit means
}

TEST_F(DiskCheckTest, NothingInUseAndRoomEnough) {
    Existing("free.dll");
    Load({Entry("free.dll", 10, entry::kMustNotBeInUse | running_),
          Entry("new.dll", 5000, running_)});
    EXPECT_EQ(DiskCheck(), 0);
    // A passing check leaves runErrorArg empty.
    EXPECT_STREQ(gRun.runErrorArg, "");
}

TEST_F(DiskCheckTest, ReadOnlyDestinationsAndFonts) {
    char fonts[MAX_PATH] = "";
    // Fills fonts with the folder path used for kDestFonts entries.
    ASSERT_EQ(SpecialFolder(fonts, 20), 1);
    // The font gets a unique name because it is written into a real system folder and must not
    // collide with an existing file.
    std::string fontName = UniqueName("setupkit-font-") + ".ttf";
    std::string font = std::string(fonts) + "\\" + fontName;
    ASSERT_TRUE(WriteFileBytes(font, "not really a font"));
    SetFileAttributesA(font.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string newFont = UniqueName("setupkit-font-new-") + ".ttf";

    // An existing font is kept at uninstall and does not count as read-only.
    Load({Entry(fontName, 10, running_, kDestFonts), Entry(newFont, 10, running_, kDestFonts),
          Entry("plain.txt", 10, running_)});
    // DiskCheck reads the disk when it is called, so creating plain.txt after Load still counts.
    Existing("plain.txt");
    EXPECT_EQ(DiskCheck(), 0);
    EXPECT_FALSE(gInstallRun.readOnlyFound);
    // An existing font is marked kKeepAtUninstall inside the loaded package. The new font at index
    // 1 is not.
    EXPECT_TRUE(Flags(0) & entry::kKeepAtUninstall);
    EXPECT_FALSE(Flags(1) & entry::kKeepAtUninstall);

    // A read-only destination is found; the next check starts afresh.
    std::string readOnly = Existing("ro.txt", true);
    Load({Entry("ro.txt", 10, running_)});
    EXPECT_EQ(DiskCheck(), 0);
    EXPECT_TRUE(gInstallRun.readOnlyFound);
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    // readOnlyFound is worked out again on each call, so clearing the attribute clears the flag.
    EXPECT_EQ(DiskCheck(), 0);
    EXPECT_FALSE(gInstallRun.readOnlyFound);

    // The read-only attribute is removed first, because DeleteFileA fails on read-only files.
    SetFileAttributesA(font.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(font.c_str());
}

// With the language's quick estimate, only fonts and files that must not be
// in use are looked at.
TEST_F(DiskCheckTest, QuickEstimateLooksOnlyAtFilesThatMustBeFree) {
    Existing("ro.txt", true);
    HeldFile held(Existing("held.dll"));
    ASSERT_TRUE(held.ok());
    // With the quick estimate, neither a read-only file nor a held file is looked at unless it
    // must not be in use.
    Load({Entry("ro.txt", 10, running_), Entry("held.dll", 10, running_)},
         lang::kDiskSpaceFlag);
    EXPECT_EQ(DiskCheck(), 0);
    EXPECT_FALSE(gInstallRun.readOnlyFound);

    Load({Entry("ro.txt", 10, entry::kMustNotBeInUse | running_),
          Entry("held.dll", 10, entry::kMustNotBeInUse | running_)},
         lang::kDiskSpaceFlag);
    EXPECT_EQ(DiskCheck(), kDiskFileInUse);
    // Once both entries must be free, both are examined: the read-only one sets the flag and the
    // held one is reported.
    EXPECT_TRUE(gInstallRun.readOnlyFound);
    EXPECT_EQ(std::string(gRun.runErrorArg), app_ + "\\held.dll");
}

// The folder page's figures: the free space of the installation folder's
// drive and every entry's size, folder entries included, in whole clusters.
TEST_F(DiskCheckTest, SpaceFiguresInMegabytes) {
    // The 3 MiB minus 5 bytes of big.bin fill whole clusters up to 3 MiB, and the folder entry
    // adds at least one more cluster. The total, just over 3 MiB, is expected to come out as 4 MB.
    Load({Entry("big.bin", 3 * 1048576 - 5, running_),
          Entry("folder", 1, entry::kFolderEntry | running_)});
    uint32_t freeMB = 0, requiredMB = 0;
    SpaceFigures(&freeMB, &requiredMB);
    EXPECT_EQ(requiredMB, 4u);
    uint32_t expectedMB = FreeSpaceMB(FreeSpaceKB(app_.c_str(), nullptr));
    // Other tests write files meanwhile, so the free figure only has to fall within 1024 MB of a
    // fresh reading.
    EXPECT_LT(freeMB > expectedMB ? freeMB - expectedMB : expectedMB - freeMB, 1024u) << freeMB;
    EXPECT_GT(freeMB, 0u);
}

}  // namespace
