// The writer's file list and data area at the byte level: entry layouts and
// strings, the uninstaller entry, overrides and patch fields, data volumes,
// external data files and the files written next to the output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "common/checksum.h"
#include "package/format.h"
#include "writer_fixture.h"

using namespace builder;
using namespace writerfixture;

namespace {

TEST(WriterFiles, EntryLayoutFollowsItsFlags) {
    // The version block follows kCheckVersion or kCheckLanguage, and the time block follows
    // kSetTimes. kShared adds neither.
    struct Case {
        uint32_t flags;
        bool version, times;
    } cases[] = {
        {0, false, false},
        {entry::kCheckVersion, true, false},
        {entry::kCheckLanguage | entry::kSetTimes, true, true},
        {entry::kSetTimes | entry::kShared, false, true},
    };
    PackageSpec s;
    s.languages.resize(1);
    for (const Case& c : cases) {
        // The name and the contents are derived from the flags, so each entry differs in length
        // (500 + flags % 97) and in its bytes.
        FileSpec f = File("sub\\f" + std::to_string(c.flags) + ".dll", Filler(500 + c.flags % 97, c.flags),
                          c.flags);
        f.iconIndex = 3;
        f.flags2 = 0x1005;
        f.destType = 8;
        f.version = {0x00020001, 0x00030004, 0xAAAA, 0xBBBB, 0x040C};
        f.times = {0x01D0000011111111ull, 0x01D0000022222222ull, 0x01D0000033333333ull};
        f.customFolder = "#Windows#\\x";
        s.languages[0].files.push_back(f);
    }
    s.languages[0].files.back().method = kMethodBzip2;
    WriteResult r = Write(s);
    Parsed p = Parse(r.setup);
    const Bytes list = OfType(p, kFileListRecord)[0]->payload;
    std::vector<size_t> at = EntryOffsets(list);
    ASSERT_EQ(at.size(), std::size(cases));

    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        const FileSpec& f = s.languages[0].files[i];
        size_t e = at[i];
        // The fixed part carries state 0, the given icon, flags and destination, a runtime
        // reference of 0, and a checksum computed from a zero start over the unpacked contents.
        EXPECT_EQ(U16(list, e + entry::kState), 0);
        EXPECT_EQ(U16(list, e + entry::kIconIndex), 3);
        EXPECT_EQ(U32(list, e + entry::kFlags), cases[i].flags);
        EXPECT_EQ(U32(list, e + entry::kFlags2), 0x1005u);
        EXPECT_EQ(U32(list, e + entry::kDestType), 8u);
        EXPECT_EQ(U32(list, e + entry::kChecksum),
                  ChecksumUpdate(0, f.contents.data(), f.contents.size()));
        EXPECT_EQ(U32(list, e + entry::kFileSize), f.contents.size());
        EXPECT_EQ(U32(list, e + entry::kRuntimeRef), 0u);

        // After the fixed part come the optional version block (version words at +0 and +4,
        // language at +16), then the optional time block (first time at +0, third at +16), and
        // then the strings, starting with the name.
        size_t pos = e + entry::kFixedSize;
        if (cases[i].version) {
            EXPECT_EQ(U32(list, pos), 0x00020001u);
            EXPECT_EQ(U32(list, pos + 4), 0x00030004u);
            EXPECT_EQ(U32(list, pos + 16), 0x040Cu);
            pos += entry::kVersionBlockSize;
        }
        if (cases[i].times) {
            EXPECT_EQ(U64(list, pos), 0x01D0000011111111ull);
            EXPECT_EQ(U64(list, pos + 16), 0x01D0000033333333ull);
            pos += entry::kTimeBlockSize;
        }
        EXPECT_EQ(StringAt(list, pos), f.name);
        std::vector<std::string> strings = EntryStrings(list, e);
        // Every entry has exactly ten strings, and the custom folder is the tenth, at index 9.
        ASSERT_EQ(strings.size(), 10u);
        EXPECT_EQ(strings[9], "#Windows#\\x");

        // The packed item at the logical offset decodes to the contents.
        uint32_t offset = U32(list, e + entry::kDataOffset);
        uint32_t packed = U32(list, e + entry::kPackedSize);
        EXPECT_EQ(Unpack(Slice(p.data, offset, packed), f.contents.size()), f.contents);
        EXPECT_EQ(p.data[offset], i + 1 == at.size() ? kMethodBzip2 : kMethodZlib);
        // Items lie back to back in entry order.
        uint32_t next = i + 1 < at.size() ? U32(list, at[i + 1] + entry::kDataOffset)
                                          : (uint32_t)p.data.size();
        EXPECT_EQ(offset + packed, next);
    }
}

// All ten strings are written, empty ones as a lone NUL: a reader that
// counts terminators must find, say, the desktop name at 5 and empty
// arguments at 6, not whatever follows the entry.
TEST(WriterFiles, EveryEntryCarriesItsTenStrings) {
    // Each case sets one string field to "x" through a member pointer and says where it must
    // appear. The nullptr case leaves every optional string empty as a baseline.
    const struct { std::string FileSpec::*field; size_t index; } cases[] = {
        {nullptr, 0},
        {&FileSpec::startMenuFolders, 1},
        {&FileSpec::desktopName, 5},
        {&FileSpec::actionArgs, 8},
        {&FileSpec::customFolder, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FileSpec f = File("a.txt", {});
        if (c.field) f.*c.field = "x";
        Bytes list;
        // The list starts with a u32 count. A second entry follows, so a misplaced end of the
        // first entry would show up in the second entry's name.
        PutU32(list, 2);
        PutBytes(list, EncodeFileEntry(f, {}));
        PutBytes(list, EncodeFileEntry(File("next.txt", {}), {}));
        std::vector<size_t> at = EntryOffsets(list);
        std::vector<std::string> strings = EntryStrings(list, at[0]);
        ASSERT_EQ(strings.size(), 10u);
        for (size_t k = 1; k < 10; ++k) EXPECT_EQ(strings[k], k == c.index ? "x" : "") << k;
        EXPECT_EQ(strings[0], "a.txt");
        // The entry's first u32 equals kFixedSize plus its string bytes: 6 for "a.txt" and its
        // NUL, 9 for the lone NULs, and 1 more when one field holds "x".
        EXPECT_EQ(U32(list, at[0]), entry::kFixedSize + 6 + 9 + (c.field ? 1 : 0));
        EXPECT_EQ(EntryStrings(list, at[1])[0], "next.txt");
    }
}

// The uninstaller entry installs the program followed by its data: its size
// and checksum are those of that whole file, the checksum running on from
// the program's bytes. Its packed item holds the data alone.
TEST(WriterFiles, UninstallerEntryCarriesTheWholeFilesFigures) {
    Bytes data = MakeUninstallerEntryData({"Uninstall", "Remove?"});
    Bytes program = Filler(1500, 9);
    FileSpec u = File("uninst.exe", data);
    u.state = entry::kStateUninstaller;
    // Case one chains the checksum from the program's bytes into the data's. Case two has no
    // program, so size and checksum are both 0 even though data exists. Case three's size override
    // changes only the size; the chained checksum stays.
    struct Case {
        Bytes program;
        std::optional<uint32_t> sizeOverride;
        uint32_t size, checksum;
    } cases[] = {
        {program, {}, (uint32_t)(program.size() + data.size()),
         ChecksumUpdate(ChecksumUpdate(0, program.data(), program.size()), data.data(), data.size())},
        {{}, {}, 0, 0},    // no program: the installer writes an empty file
        {program, 77, 77, ChecksumUpdate(ChecksumUpdate(0, program.data(), program.size()),
                                         data.data(), data.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.size());
        PackageSpec s;
        s.uninstaller = c.program;
        s.languages.resize(1);
        s.languages[0].files = {u, File("a.txt", Text("abc"))};
        s.languages[0].files[0].sizeOverride = c.sizeOverride;
        WriteResult r = Write(s);
        Parsed p = Parse(r.setup);
        const Bytes list = OfType(p, kFileListRecord)[0]->payload;
        std::vector<size_t> at = EntryOffsets(list);
        EXPECT_EQ(U32(list, at[0] + entry::kFileSize), c.size);
        EXPECT_EQ(U32(list, at[0] + entry::kChecksum), c.checksum);
        // The stored item decodes to the entry data alone; the program bytes are not packed with
        // it.
        EXPECT_EQ(Unpack(Slice(p.data, U32(list, at[0] + entry::kDataOffset),
                               U32(list, at[0] + entry::kPackedSize)), data.size()),
                  data);
        // Other entries keep the figures of their own contents.
        EXPECT_EQ(U32(list, at[1] + entry::kFileSize), 3u);
        EXPECT_EQ(U32(list, at[1] + entry::kChecksum), ChecksumOfString("abc"));
    }
}

TEST(WriterFiles, OverridesNoDataEntriesAndPatchFields) {
    PackageSpec s;
    s.languages.resize(2);
    // The overrides replace the size and checksum written for the entry, while the packed item
    // still holds the real contents.
    FileSpec damaged = File("bad.txt", Text("contents"));
    damaged.checksumOverride = 0x12345678;
    damaged.sizeOverride = 3;
    FileSpec raw = File("raw.bin", Text("abc"));
    // Given packed bytes are stored verbatim in the data area, first byte included. The entry
    // checksum is still that of the contents.
    raw.packed = Bytes({3, 1, 2, 3});  // unknown method, stored as given
    FileSpec folder = File("empty\\", {}, entry::kFolderEntry);
    FileSpec beside = File("extra.dat", Text("beside"), entry::kFromSetupFolder);
    FileSpec patch = File("app.exe", Text("patch data"));
    patch.state = entry::kStatePatch;
    patch.baseIndex = 7;
    patch.baseSlot = 1;
    s.languages[0].files = {damaged, raw, folder, beside, patch};
    WriteResult r = Write(s);
    Parsed p = Parse(r.setup);
    const Bytes list = OfType(p, kFileListRecord)[0]->payload;
    // The second language has no files, so its list holds only a zero count.
    EXPECT_EQ(U32(OfType(p, kFileListRecord)[1]->payload, 0), 0u);
    std::vector<size_t> at = EntryOffsets(list);

    EXPECT_EQ(U32(list, at[0] + entry::kChecksum), 0x12345678u);
    EXPECT_EQ(U32(list, at[0] + entry::kFileSize), 3u);
    uint32_t rawOffset = U32(list, at[1] + entry::kDataOffset);
    EXPECT_EQ(U32(list, at[1] + entry::kPackedSize), 4u);
    EXPECT_EQ(Slice(p.data, rawOffset, 4), Bytes({3, 1, 2, 3}));
    EXPECT_EQ(U32(list, at[1] + entry::kChecksum), ChecksumOfString("abc"));
    // Entries without data take no room in the data area.
    for (size_t i : {2, 3}) {
        EXPECT_EQ(U32(list, at[i] + entry::kPackedSize), 0u);
        EXPECT_EQ(U32(list, at[i] + entry::kDataOffset), rawOffset + 4);
    }
    // The entry whose data lies beside the setup still carries the checksum of its contents.
    EXPECT_EQ(U32(list, at[3] + entry::kChecksum), ChecksumOfString("beside"));
    EXPECT_EQ(U16(list, at[4] + entry::kState), entry::kStatePatch);
    EXPECT_EQ(U32(list, at[4] + entry::kBaseIndex), 7u);
    EXPECT_EQ(U16(list, at[4] + entry::kBaseSlot), 1);
    EXPECT_EQ(U32(list, at[4] + entry::kDataOffset), rawOffset + 4);
    // The patch is the last stored item, so its placement ends exactly at the end of the data
    // area.
    EXPECT_EQ(r.entries[0][4].dataOffset + r.entries[0][4].packedSize, p.data.size());
}

// Data volume k's data (after its u32 size).
Bytes VolumeData(const NamedBytes& v) {
    // A volume file is a u32 count followed by exactly that many data bytes.
    EXPECT_EQ(U32(v.bytes, 0) + 4u, v.bytes.size()) << v.name;
    return Bytes(v.bytes.begin() + 4, v.bytes.end());
}

TEST(WriterVolumes, SplitDataConcatenatesToTheWholeArea) {
    PackageSpec s = SampleSpec();
    s.languages[0].files.push_back(File("big.bin", Filler(5000, 9), 0));
    WriteResult whole = Write(s);
    ASSERT_GT(whole.dataArea.size(), 3000u);

    // 1000 forces a split. 1 MiB, or a limit equal to the area size, leaves everything in the
    // setup.
    for (uint32_t max : {1000u, 1u << 20, (uint32_t)whole.dataArea.size()}) {
        SCOPED_TRACE(max);
        s.maxVolumeSize = max;
        WriteResult r = Write(s);
        Parsed p = Parse(r.setup);
        EXPECT_EQ(r.dataArea, whole.dataArea);
        // The setup keeps at most max bytes of the data area, and each volume takes the next part
        // of up to max bytes.
        EXPECT_LE(p.data.size(), max);
        Bytes joined = p.data;
        for (size_t k = 0; k < r.volumes.size(); ++k) {
            char name[8];
            snprintf(name, sizeof name, ".D%02d", (int)k + 1);
            EXPECT_EQ(r.volumes[k].name, name);
            Bytes d = VolumeData(r.volumes[k]);
            EXPECT_LE(d.size(), max);
            EXPECT_GT(d.size(), 0u);
            joined.insert(joined.end(), d.begin(), d.end());
        }
        EXPECT_EQ(joined, whole.dataArea);
        // After the setup's share, (size - 1) / max volumes remain. For example, a 5500-byte area
        // with max 1000 gives 5 volumes after the setup's 1000 bytes, and a max equal to the size
        // gives none.
        EXPECT_EQ(r.volumes.size(), (whole.dataArea.size() - 1) / max);
        // Entry records are unchanged by the split.
        EXPECT_EQ(OfType(p, kFileListRecord)[0]->payload,
                  OfType(Parse(whole.setup), kFileListRecord)[0]->payload);
    }

    // With 1000-byte volumes the 5000-byte file straddles several volumes.
    s.maxVolumeSize = 1000;
    WriteResult r = Write(s);
    const WrittenEntry& big = r.entries[0].back();
    // The big item's first and last bytes fall in different 1000-byte pieces, so reading it
    // crosses volume files.
    EXPECT_LT(big.dataOffset / 1000, (big.dataOffset + big.packedSize - 1) / 1000);
}

TEST(WriterExternal, ExternalItemsGoToNumberedFiles) {
    PackageSpec s;
    s.config.downloadBase = "http://127.0.0.1/d/";
    s.languages.resize(2);
    s.languages[0].files = {File("a.txt", Text("in the package")),
                            File("b.dat", Filler(700, 1), entry::kExternalData),
                            File("c.txt", Text("also inside")),
                            File("d.dat", Filler(90, 2), entry::kExternalData)};
    s.languages[1].files = {File("e.dat", Text("second language"), entry::kExternalData)};
    // External items are packed like the others but left out of the data area. The setup's data
    // holds only "a.txt" and "c.txt", one after the other.
    WriteResult r = Write(s);
    Parsed p = Parse(r.setup);

    // Data area: only the inside items, back to back.
    EXPECT_EQ(r.entries[0][0].dataOffset, 0u);
    EXPECT_EQ(r.entries[0][2].dataOffset, r.entries[0][0].packedSize);
    EXPECT_EQ(p.data.size(), r.entries[0][0].packedSize + r.entries[0][2].packedSize);

    // External files: "%s%d.bin" of the logical offset; numbered after the
    // data area in entry order, so no two share a name.
    struct { size_t lang, index; } ext[] = {{0, 1}, {0, 3}, {1, 0}};
    ASSERT_EQ(r.externals.size(), 3u);
    // External offsets continue past the end of the data area in entry order across languages.
    // Each file is named by its offset plus ".bin", so no two names can clash.
    uint32_t next = (uint32_t)p.data.size();
    for (size_t i = 0; i < 3; ++i) {
        const WrittenEntry& w = r.entries[ext[i].lang][ext[i].index];
        const FileSpec& f = s.languages[ext[i].lang].files[ext[i].index];
        EXPECT_EQ(w.dataOffset, next);
        next += w.packedSize;
        EXPECT_EQ(r.externals[i].name, std::to_string(w.dataOffset) + ".bin");
        EXPECT_EQ(r.externals[i].bytes.size(), w.packedSize);
        EXPECT_EQ(Unpack(r.externals[i].bytes, f.contents.size()), f.contents);
    }
    // The entry itself says the same as the returned placement.
    const Bytes list = OfType(p, kFileListRecord)[1]->payload;
    // Offset 4 skips the list's u32 count, so language 1's only entry starts there.
    EXPECT_EQ(U32(list, 4 + entry::kDataOffset), r.entries[1][0].dataOffset);
    EXPECT_EQ(U32(list, 4 + entry::kPackedSize), r.entries[1][0].packedSize);
}

TEST(WriterFiles, WritesSetupVolumesAndExternalsNextToTheOutput) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "writer_test_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    PackageSpec s;
    s.languages.resize(1);
    s.languages[0].files = {File("a.bin", Filler(3000, 5)),
                            File("x.dat", Text("external"), entry::kExternalData)};
    s.maxVolumeSize = 1000;
    WriteResult r = Write(s);
    ASSERT_EQ(WritePackageFiles(r, (dir / "setup.exe").string()), kWriteOk);

    Bytes b;
    ASSERT_TRUE(ReadFileBytes((dir / "setup.exe").string(), &b));
    EXPECT_EQ(b, r.setup);
    ASSERT_FALSE(r.volumes.empty());
    for (const NamedBytes& v : r.volumes) {
        // Volume files take the output name with its extension replaced, as in "setup.D01".
        ASSERT_TRUE(ReadFileBytes((dir / ("setup" + v.name)).string(), &b)) << v.name;
        EXPECT_EQ(b, v.bytes);
    }
    ASSERT_EQ(r.externals.size(), 1u);
    ASSERT_TRUE(ReadFileBytes((dir / r.externals[0].name).string(), &b));
    EXPECT_EQ(b, r.externals[0].bytes);
    fs::remove_all(dir);

    // Once the folder is removed, its "missing" subfolder cannot exist, so writing there must
    // report kWriteFileFailed.
    EXPECT_EQ(WritePackageFiles(r, (dir / "missing" / "setup.exe").string()), kWriteFileFailed);
}

TEST(WriterFiles, VolumeNamesReplaceTheExtension) {
    const struct { const char* path; const char* name; } cases[] = {
        {"setup.exe", "setup.D01"},
        {"out/setup.exe", "out/setup.D01"},
        {"C:\\a.b\\setup", "C:\\a.b\\setup.D01"},
        {"dir.v2/setup", "dir.v2/setup.D01"},
        {"setup.tar.exe", "setup.tar.D01"},
    };
    // Only the last extension of the final component is replaced. A dot in a folder name is left
    // alone, and a name without an extension gets the suffix appended.
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.path, ".D01"), c.name) << c.path;
}

}  // namespace
