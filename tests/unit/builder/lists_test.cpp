// The system-entry lists and their scrambling, and the uninstaller block,
// as the writer encodes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "package/format.h"
#include "writer_fixture.h"

using namespace builder;
using namespace writerfixture;

namespace {

TEST(WriterLists, EncodingAndScrambling) {
    LanguageSpec l;
    l.ini = {{1, "f.ini", "S", "K", "V"}, {0, "", "", "", ""}};
    l.registry = {{4, 0x05, "Software\\X", "", ":hex:01,02"}};
    l.textEdits = {{0xFFFFFFFF, 0x99, 0x18, "a.txt", "T", Bytes({'p', 0, 'q'})}};

    // Layout of the plain lists.
    Bytes ini = EncodeIniList(l.ini);
    Bytes wantIni = {2, 0, 1, 'f', '.', 'i', 'n', 'i', 0, 'S', 0, 'K', 0, 'V', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ini, wantIni);
    Bytes reg = EncodeRegistryList(l.registry);
    Bytes wantReg = {1, 0, 4, 0, 0, 0, 5};
    for (const char* s : {"Software\\X", "", ":hex:01,02"}) PutCString(wantReg, s);
    EXPECT_EQ(reg, wantReg);
    Bytes edit = EncodeTextEditList(l.textEdits);
    Bytes wantEdit = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0x99, 0, 0, 0, 0x18};
    PutCString(wantEdit, "a.txt");
    PutCString(wantEdit, "T");
    PutBytes(wantEdit, Bytes({'p', 0, 'q'}));
    EXPECT_EQ(edit, wantEdit);

    // Scrambling: byte i ^= (i + K) & 0xFF, over more than 256 bytes so the
    // key wraps; and it undoes itself.
    Bytes zeros(300, 0);
    Scramble(zeros, kRegistryListKey);
    EXPECT_EQ(zeros[0], 0x41);
    EXPECT_EQ(zeros[190], 0xFF);
    EXPECT_EQ(zeros[191], 0x00);
    EXPECT_EQ(zeros[299], (299 + 0x41) & 0xFF);
    Unscramble(zeros, kRegistryListKey);
    EXPECT_EQ(zeros, Bytes(300, 0));

    // In the package each list is stored scrambled with its own key.
    PackageSpec s;
    s.languages = {l};
    Parsed p = Parse(Write(s).setup);
    const struct { uint16_t type; uint8_t key; const Bytes* plain; } records[] = {
        {kIniListRecord, kIniListKey, &ini},
        {kRegistryListRecord, kRegistryListKey, &reg},
        {kTextEditListRecord, kTextEditListKey, &edit},
    };
    for (const auto& rec : records) {
        Bytes stored = OfType(p, rec.type).at(0)->payload;
        EXPECT_NE(stored, *rec.plain);
        Unscramble(stored, rec.key);
        EXPECT_EQ(stored, *rec.plain) << std::hex << rec.type;
    }
}

// Options record: flags, then the offsets of the command and the document
// from the payload start (0 when absent) and their texts; then the key list
// and the extra deletion list, each only when it has something to say.
TEST(WriterHelpers, UninstallerBlockWithCommandDocumentKeysAndPatterns) {
    UninstallerBlockSpec contents;
    contents.flags = kUninstallWaitForCommand | kUninstallVisualStyles;
    contents.command = "cleanup.exe /all";
    contents.document = "#InstallDir#\\bye.html";
    contents.keys = {{0x80000001, "Software\\Acme"}};
    contents.extraPatterns = {"notes.ini", "#AppData#\\Acme\\*.*"};
    Bytes block;
    ASSERT_TRUE(MakeUninstallerBlock(contents, &block));
    ASSERT_EQ(U16(block, 0), kLogOptions);
    Bytes options = Slice(block, 8, U32(block, 4));
    EXPECT_EQ(U32(options, 0), 3u);
    EXPECT_EQ(U32(options, 4), 12u);
    EXPECT_EQ(StringAt(options, U32(options, 4)), contents.command);
    EXPECT_EQ(StringAt(options, U32(options, 8)), contents.document);
    EXPECT_EQ(options.size(), 12 + contents.command.size() + 1 + contents.document.size() + 1);
    size_t at = 8 + options.size();
    ASSERT_EQ(U16(block, at), kLogRegistryKeys);
    at += 8 + U32(block, at + 4);
    ASSERT_EQ(U16(block, at), kLogExtraDeletions);
    Bytes patterns = Slice(block, at + 8, U32(block, at + 4));
    Bytes want;
    for (const std::string& x : contents.extraPatterns) PutCString(want, x);
    EXPECT_EQ(patterns, want);
    EXPECT_EQ(at + 8 + patterns.size(), block.size());

    // Only the document: the command offset stays 0.
    UninstallerBlockSpec doc;
    doc.document = "a.html";
    ASSERT_TRUE(MakeUninstallerBlock(doc, &block));
    EXPECT_EQ(U32(block, 8 + 4), 0u);
    EXPECT_EQ(U32(block, 8 + 8), 12u);
    EXPECT_EQ(block.size(), 8 + 12 + 7u);

    // What the records cannot hold is refused, not cut.
    for (auto broken : {std::function<void(UninstallerBlockSpec&)>(
                            [](UninstallerBlockSpec& b) { b.command = std::string("a\0b", 3); }),
                        std::function<void(UninstallerBlockSpec&)>(
                            [](UninstallerBlockSpec& b) { b.extraPatterns = {""}; }),
                        std::function<void(UninstallerBlockSpec&)>([](UninstallerBlockSpec& b) {
                            b.keys = {{0x80000002, std::string(70000, 'k')}};
                        })}) {
        UninstallerBlockSpec b;
        broken(b);
        Bytes out = {1};
        EXPECT_FALSE(MakeUninstallerBlock(b, &out));
        EXPECT_EQ(out, Bytes{1});
    }
}

}  // namespace
