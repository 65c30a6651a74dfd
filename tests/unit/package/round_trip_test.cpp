// Packages made by the writer read back through the reader: every record
// kind, both compression methods, two languages, data split over volumes,
// and every file's data decoded back through the data stream.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "builder/writer.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "package_fixture.h"

using namespace builder;

namespace {

// The output alternates 512-byte runs. For example, bytes 0–511 take the top byte of a linear
// congruential sequence, and bytes 512–1023 repeat "setup text ". The items therefore hold both
// hard and easy data for the compressors.
Bytes Mixed(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (i / 512) % 2 ? (uint8_t)("setup text "[i % 11]) : (uint8_t)(seed >> 24);
    }
    return b;
}

// Each of the two languages gets four files of 9000, 12000, 15000 and 18000 bytes. Even-numbered
// files use zlib and odd-numbered files use bzip2. File 2 also carries the extra version and time
// fields.
PackageSpec SampleSpec() {
    PackageSpec desc;
    ApplyDefaultLayouts(&desc.config, 2);
    desc.config.requiredFile = "#Windows#\\win.ini";
    desc.pictures.push_back([] { Bytes dib; DibFromBmpFile(MakeSolidBmpFile(4, 4, 0xFF), &dib); return dib; }());
    desc.title = "Sample Product";
    desc.titleStyle = MakeTitleStyle(0, 0xFFFFFF, 0, MakeLogFont("Arial", -40, 700));
    desc.backgrounds = {{800, 600, MakeSolidBmpFile(2, 2, 0x101010)}, {1920, 1080, MakeSolidBmpFile(2, 2, 0x202020)}};
    desc.uninstaller = Bytes(300, 0x90);
    desc.packing.config = kMethodBzip2;
    // A 20000-byte bound on each volume splits the data area, and the test checks that at least
    // two volumes result.
    desc.maxVolumeSize = 20000;
    for (int l = 0; l < 2; ++l) {
        LanguageSpec lang;
        lang.displayName = l ? "Produit" : "Product";
        lang.defaultFolder = l ? "C:\\Programmes\\P" : "C:\\Program Files\\P";
        lang.pages = {0, 2, 3, 4, 5, 6};
        lang.groups[7] = std::vector<std::string>{l ? "Installation" : "Setup"};
        lang.packing.language = kMethodZlib;
        lang.packing.fileList = kMethodBzip2;
        for (int i = 0; i < 4; ++i) {
            FileSpec f;
            f.name = "dir\\file" + std::to_string(i) + ".bin";
            f.contents = Mixed(9000 + 3000 * i, (uint32_t)(l * 10 + i));
            f.method = i % 2 ? kMethodBzip2 : kMethodZlib;
            if (i == 2) { f.flags = entry::kCheckVersion | entry::kSetTimes; f.version.versionMS = 0x10002; }
            lang.files.push_back(f);
        }
        lang.ini.push_back({0, "app.ini", "S", "K", "V"});
        lang.registry.push_back({2, 0, "Software\\P", "Path", "#InstallDir#"});
        desc.languages.push_back(lang);
    }
    return desc;
}

TEST(RoundTrip, WriterPackagesLoadAndTheirDataDecodes) {
    WriteResult written;
    ASSERT_EQ(WritePackage(SampleSpec(), MakeTestStub(), &written), kWriteOk) << written.message;
    ASSERT_GE(written.volumes.size(), 2u);

    char dir[] = "/tmp/setupkit-rt-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string setup = std::string(dir) + "/setup.exe";
    // The setup file and its data volumes are written into the temporary folder, and later volumes
    // are found there by name.
    ASSERT_EQ(WritePackageFiles(written, setup), kWriteOk);

    // The reader and stream keep their state in globals, which are reset so that nothing from an
    // earlier test leaks in.
    ResetPackageState();
    ResetRunControl();
    ResetStreamState();
    gRun.screenWidth = 1920;
    gRun.screenHeight = 1080;
    CopyBounded(gRun.setupPath, kPathSize, setup.c_str());
    ASSERT_EQ(LoadPackage(), 1) << gPackage.loadError;
    EXPECT_EQ(gPackage.languageCount, 2);
    EXPECT_STREQ((const char*)gPackage.title.data, "Sample Product");
    EXPECT_EQ(gPackage.background.data[14 + 40], 0x20);  // the 1920 x 1080 picture
    EXPECT_EQ(gPackage.uninstaller.size, 300u);
    EXPECT_STREQ(ConfigString(config::kRequiredFile), "#Windows#\\win.ini");
    uint32_t size = 0;
    EXPECT_NE(::PageLayout(3, &size), nullptr);
    // Loading selects language 0, so its folder is the install folder until SelectLanguage(1)
    // switches both the strings and the folder.
    EXPECT_STREQ(gRun.installFolder, "C:\\Program Files\\P");
    SelectLanguage(1);
    EXPECT_STREQ(LookupString(7, 0), "Installation");
    EXPECT_STREQ(gRun.installFolder, "C:\\Programmes\\P");
    ASSERT_EQ(gPackage.fileCount, 4u);
    EXPECT_NE(gPackage.slots[1].iniList.data, nullptr);
    EXPECT_NE(gPackage.slots[1].registryList.data, nullptr);

    // Every entry of both languages, read in data order across the volumes.
    FileHandle in = FileOpenRead(setup.c_str());
    ASSERT_NE(in, kNoFile);
    // The stream is set up by hand at the data area. StreamSeek then moves to each entry's offset
    // and opens a later volume when the offset lies beyond the current one.
    gStream.current = in;
    gStream.volumeIndex = 0;
    ASSERT_TRUE(FileSeek(in, gPackage.dataStart));
    for (int slot = 0; slot < 2; ++slot) {
        for (uint32_t i = 0; i < 4; ++i) {
            uint8_t* e = SlotFileEntryAt(slot, i, &size);
            ASSERT_EQ(StreamSeek(LoadU32(e + entry::kDataOffset)), 0);
            std::string out = std::string(dir) + "/out.bin";
            FileHandle o = FileCreate(out.c_str());
            uint32_t got = 0, sum = 0;
            // The decoded byte count and checksum must match the entry's recorded file size and
            // checksum.
            EXPECT_EQ(UnpackToFile(o, &gStream.current, LoadU32(e + entry::kPackedSize), &got, &sum), 0);
            FileClose(o);
            EXPECT_EQ(got, LoadU32(e + entry::kFileSize)) << slot << " " << i;
            EXPECT_EQ(sum, LoadU32(e + entry::kChecksum)) << slot << " " << i;
            unlink(out.c_str());
        }
    }
    // The stream's current handle is closed rather than `in`, since reading may have moved on to a
    // later volume.
    FileClose(gStream.current);
    ResetPackageState();
    std::string cleanup = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

}  // namespace
