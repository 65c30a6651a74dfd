// Packages read back: the uninstaller's parts as the listing shows them,
// damaged uninstaller records, and an entry written the short way.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "builder/records.h"
#include "commands.h"
#include "common/bytes.h"
#include "package/package.h"
#include "reader.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

// The listing shows every part of the uninstaller, texts included, with the
// per-language overrides; the JSON carries the same.
TEST(MksetupUninstall, ListShowsTheUninstallerParts) {
    TempDir dir;
    // The French override sets only the caption, yet text 15 below still lists in French, so the
    // texts it leaves out come from the language's own set; the HKLM Add/Remove key is listed
    // beside the one key the project names.
    BuildAndOpen(dir,
                 "[language.fr.uninstall_strings]\n\"uninstall.caption\" = \"Retrait\"\n"
                 "[uninstall]\ncommand = \"stop.exe\"\ndelete = [\"notes.ini\"]\n"
                 "keys = ['HKCU\\Software\\Acme\\Notes']\nremove_earlier = true\n");
    // BuildAndOpen leaves the package open; it is closed before ListPackage opens the same file
    // again.
    ClosePackage();
    std::ostringstream out, err;
    // false asks for the plain listing; the JSON run below passes true, and a nonzero result
    // leaves its reason in err.
    ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
    std::string text = out.str();
    // Each expected line only has to appear somewhere in the listing, so the order of the lines is
    // not checked.
    for (const char* want :
         {"removes the earlier installation of its language first\n",
          "  uninstaller: uninst.exe, system visual styles, runs and waits for \"stop.exe\" first\n",
          "    removes key: HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes\n",
          "    removes key: HKCU\\Software\\Acme\\Notes\n", "    deletes: notes.ini\n",
          "    text 0: Uninstall\n", "    text 0: Retrait\n",
          "    text 9: The following file is write-protected:\\n%s\\nDo you want to remove it anyway?\n",
          "    text 15: Certains fichiers"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    std::ostringstream json;
    ASSERT_EQ(ListPackage(dir / "setup.exe", true, json, err), 0);
    // JSON doubles each backslash, so the HKCU key shows as Software\\Acme\\Notes in the output.
    for (const char* want :
         {"\"remove_earlier\":true", "\"remove_other_languages\":false",
          "\"uninstaller\":{\"file\":\"uninst.exe\",\"block_damaged\":false,\"visual_styles\":true,"
          "\"command\":\"stop.exe\",\"wait_for_command\":true,\"document\":\"\",\"keys\":[",
          "{\"root\":\"HKCU\",\"key\":\"Software\\\\Acme\\\\Notes\"}", "\"delete\":[\"notes.ini\"]",
          "\"texts\":[\"Retrait\",\"Voulez-vous supprimer Acme Notes", "\"texts\":[\"Uninstall\","})
        EXPECT_NE(json.str().find(want), std::string::npos) << want << "\n" << json.str();
}

// The listing shows the licence text, the wizard's pictures and the
// background, and names what it shows: no empty title, options and show
// commands by name.
TEST(MksetupList, ShowsLicencePicturesAndBackgroundByName) {
    TempDir dir;
    dir.Write("licence.txt", "Use it.\nShare it.\n");
    // The side picture is 20x30 and the background 64x48, so the listing can tell them apart by
    // size.
    dir.Write("side.bmp", builder::MakeSolidBmpFile(20, 30, 0x00123456));
    dir.Write("back.bmp", builder::MakeSolidBmpFile(64, 48, 0x00654321));
    dir.Write("readme.txt", "hello");
    dir.Write("project.toml",
              "[product]\nname = \"P\"\nfolder = \"C:\\\\P\"\nlicence = \"licence.txt\"\n"
                 "[[files]]\nsource = \"readme.txt\"\nname = \"tool.exe\"\n"
                 "shortcut = { folder = \"P\", name = \"Tool\", show = \"minimized\" }\n"
                 "[wizard]\nside_picture = \"side.bmp\"\n"
                 "[background]\ncolors = [\"#0000FF\", \"#000000\"]\npicture_fit = \"stretch\"\n"
                 "pictures = [{ width = 1024, height = 768, file = \"back.bmp\" }]\n");
    BuildSetup(Options(dir, dir / "project.toml", dir / "setup.exe"));
    std::ostringstream out, err;
    ASSERT_EQ(ListPackage(dir / "setup.exe", false, out, err), 0) << err.str();
    // The background picture is listed with the 1024x768 screen it is meant for, and with its own
    // size beside it.
    for (const char* want : {"background: gradient stretch, colours #0000FF to #000000\n",
                             "  picture for 1024x768: 64x48, 24-bit\n", "picture 1: 20x30, 24-bit\n",
                             "  licence:\n    | Use it.\n    | Share it.\n",
                             "  options: folder-changeable uninstall-registration"})
        EXPECT_NE(out.str().find(want), std::string::npos) << want << "\n" << out.str();

    std::ostringstream json;
    ASSERT_EQ(ListPackage(dir / "setup.exe", true, json, err), 0);
    const std::string& j = json.str();
    // The project sets no title, so no "title" key appears at all, not even an empty one.
    EXPECT_EQ(j.find("\"title\""), std::string::npos) << j;
    for (const char* want :
         {"\"background\":{\"window\":true,\"options\":[\"gradient\",\"stretch\"],"
          "\"colours\":[\"#0000FF\",\"#000000\"],\"pictures\":[{\"width\":64,\"height\":48,"
          "\"bits\":24,\"colours\":0,\"screen\":[1024,768]}]}",
          "\"pictures\":[{\"width\":20,\"height\":30,\"bits\":24,\"colours\":0}]",
          "\"flags\":[\"folder-changeable\",\"uninstall-registration\",",
          "\"licence\":\"Use it.\\u000d\\u000aShare it.\\u000d\\u000a\"", "\"show\":\"minimized\""})
        EXPECT_NE(j.find(want), std::string::npos) << want << "\n" << j;
}

// The uninstaller's records are package bytes: cut anywhere or with an
// offset or count that leaves its record, they read as damaged, never past
// their end (the sanitizers watch).
TEST(MksetupUninstall, DamagedUninstallerRecordsReadAsDamaged) {
    builder::UninstallerBlockSpec package;
    package.command = "stop.exe";
    package.document = "bye.html";
    package.keys = {{0x80000001, "Software\\Acme"}};
    package.extraPatterns = {"notes.ini"};
    Bytes block;
    ASSERT_TRUE(builder::MakeUninstallerBlock(package, &block));
    UninstallerView view;
    // The whole block must read back first; otherwise the refusals below could come from a block
    // that never read at all.
    ASSERT_TRUE(ReadUninstallerBlock(block.data(), block.size(), &view));
    EXPECT_EQ(view.document, "bye.html");
    Bytes texts = builder::MakeUninstallerEntryData({"Uninstall", "Remove?"});
    std::vector<std::string> read;
    ASSERT_TRUE(ReadUninstallerTexts(texts, &read));
    EXPECT_EQ(read, (std::vector<std::string>{"Uninstall", "Remove?"}));
    std::vector<size_t> ends;   // a cut between two records is a shorter, sound block
    // Each record has an 8-byte header with its payload length at byte 4, so the next record
    // starts 8 plus that length further on; a record with 12 payload bytes ends 20 bytes after it
    // starts.
    for (size_t at = 0; at < block.size(); at += 8 + LoadU32(&block[at + 4])) ends.push_back(at);
    // Each prefix from one byte to one short of the whole is tried; it may read only when its
    // length lands on a record boundary in ends.
    for (size_t n = 1; n < block.size(); ++n) {
        Bytes cut(block.begin(), block.begin() + n);
        bool between = std::find(ends.begin(), ends.end(), n) != ends.end();
        EXPECT_EQ(ReadUninstallerBlock(cut.data(), cut.size(), &view), between) << n;
    }
    // The texts are cut at every length from zero to nine bytes short of the whole entry, and each
    // cut must be refused.
    for (size_t n = 0; n + 8 < texts.size(); ++n)
        EXPECT_FALSE(ReadUninstallerTexts(Bytes(texts.begin(), texts.begin() + n), &read)) << n;
    // A document offset past the record, a key count larger than the list.
    Bytes far = block;
    // 8 + 8 skips the first record's header and reaches the u32 at byte 8 of its payload; 5000
    // lies far past the record.
    builder::SetU32(far, 8 + 8, 5000);
    EXPECT_FALSE(ReadUninstallerBlock(far.data(), far.size(), &view));
    Bytes many = block;
    // keys is where the second record starts: the 8-byte header plus the first record's payload
    // length.
    size_t keys = 8 + LoadU32(&block[4]);
    builder::SetU32(many, keys + 8, 0xFFFFFFFF);
    EXPECT_FALSE(ReadUninstallerBlock(many.data(), many.size(), &view));
}

// An entry written the short way, without its trailing empty strings, still
// loads: the missing strings read as empty and the next entry is intact.
TEST(MksetupReader, AShortFormEntryStillLoads) {
    builder::FileSpec f;
    f.name = "notes.exe";
    f.desktopName = "Notes";
    Bytes shortEntry = builder::EncodeFileEntry(f, {});
    // The last four bytes hold the four empty strings 6 to 9, one byte each here.
    shortEntry.resize(shortEntry.size() - 4);   // strings 6 to 9
    // The entry's size field is rewritten to the shorter length; the reader uses it to find where
    // the next entry starts.
    builder::SetU32(shortEntry, entry::kSize, (uint32_t)shortEntry.size());
    builder::FileSpec next;
    next.name = "readme.txt";
    next.actionArgs = "/x";
    Bytes list;
    // The list starts with its entry count, then the entries one after another.
    builder::PutU32(list, 2);
    builder::PutBytes(list, shortEntry);
    builder::PutBytes(list, builder::EncodeFileEntry(next, {}));
    Bytes records;
    // The config and language records come before the file list so that OpenPackage has a whole
    // package to load.
    builder::AppendRecord(records, kConfigRecord, builder::EncodeConfigRecord(builder::ConfigSpec()));
    builder::AppendRecord(records, kLanguageRecord, builder::EncodeLanguageRecord(builder::LanguageSpec()));
    builder::AppendRecord(records, kFileListRecord, list);
    TempDir dir;
    dir.Write("short.exe", builder::AssembleContainer(builder::MakeTestStub(), records, {}));
    PackageView v;
    std::string why;
    ASSERT_TRUE(OpenPackage(dir / "short.exe", &v, &why)) << why;
    ClosePackage();
    // at(0) throws if no language was read, instead of indexing an empty vector.
    ASSERT_EQ(v.languages.at(0).files.size(), 2u);
    const EntryView& e = v.languages[0].files[0];
    EXPECT_EQ(e.strings[0], "notes.exe");
    EXPECT_EQ(e.strings[5], "Notes");
    // The dropped strings read back as empty rather than refusing the entry.
    for (int k = 6; k < 10; ++k) EXPECT_EQ(e.strings[k], "") << k;
    EXPECT_EQ(v.languages[0].files[1].name(), "readme.txt");
    // "/x" in the second entry's string 8 shows that its reading began exactly where the shortened
    // entry ended.
    EXPECT_EQ(v.languages[0].files[1].strings[8], "/x");
}

}  // namespace
