// Fonts, title style, bitmaps and the uninstaller's texts as the writer
// makes them, and the default wizard layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "package/format.h"
#include "writer_fixture.h"

using namespace builder;
using namespace writerfixture;

namespace {

TEST(WriterHelpers, FontsBitmapsAndUninstallerData) {
    // MakeLogFont fills the standard LOGFONT layout. The height is at 0, so -13 reads back as its
    // unsigned form. The weight is at 16, and the test expects byte 23 to be zero. The face name
    // starts at 28 in a 32-byte field, so the 41-character name is cut to 31 characters plus a
    // NUL, for 60 bytes in all.
    LogFont f = MakeLogFont("A face name longer than thirty-one chars", -13, 700, 0);
    Bytes fb(f.begin(), f.end());
    EXPECT_EQ(U32(fb, 0), (uint32_t)-13);
    EXPECT_EQ(U32(fb, 16), 700u);
    EXPECT_EQ(fb[23], 0);
    EXPECT_EQ(StringAt(fb, 28), std::string("A face name longer than thirty-one chars").substr(0, 31));

    // The title style is 72 bytes. The u32 at 8 holds the third argument (1 here), and the whole
    // 60-byte font follows from offset 12.
    Bytes style = MakeTitleStyle(0x10, 0x20, 1, f);
    ASSERT_EQ(style.size(), 72u);
    EXPECT_EQ(U32(style, 8), 1u);
    EXPECT_EQ(Slice(style, 12, 60), fb);

    // 3 x 2 pixels, 24 bits: rows of 9 bytes padded to 12.
    Bytes bmp = MakeSolidBmpFile(3, 2, 0x00332211);
    // The row is 3 pixels × 3 bytes = 9, padded to a multiple of 4, which is 12. Two rows make 24
    // pixel bytes after the 14-byte file header and the 40-byte info header.
    ASSERT_EQ(bmp.size(), 14u + 40 + 24);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    // The pixel data starts right after both headers: 14 + 40 = 54.
    EXPECT_EQ(U32(bmp, 10), 54u);
    Bytes dib;
    // DibFromBmpFile drops the 14-byte file header and keeps the rest unchanged, starting with the
    // 40-byte info header.
    ASSERT_TRUE(DibFromBmpFile(bmp, &dib));
    EXPECT_EQ(dib, Slice(bmp, 14, bmp.size() - 14));
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(U32(dib, 4), 3u);
    EXPECT_EQ(U32(dib, 8), 2u);  // positive: bottom-up
    EXPECT_EQ(U16(dib, 14), 24);
    // The colour's low byte becomes red, so 0x00332211 is stored in blue, green, red order as
    // 0x33, 0x22, 0x11.
    EXPECT_EQ(Slice(dib, 40, 3), Bytes({0x33, 0x22, 0x11}));  // blue, green, red
    // Sixty zero bytes are refused. So is a valid file cut to 50 bytes, which is shorter than the
    // 54 bytes of headers.
    EXPECT_FALSE(DibFromBmpFile(Bytes(60, 0), &dib));
    EXPECT_FALSE(DibFromBmpFile(Slice(bmp, 0, 50), &dib));

    // Uninstaller entry data: texts record, then {0x7F7F, 0, 0}.
    Bytes data = MakeUninstallerEntryData({"Remove", ""});
    EXPECT_EQ(U16(data, 0), kUninstallTexts);
    // Each record is a u16 type, then a u32 payload size at 4, then the payload at 8. The size
    // therefore locates the closing 8-byte record of type 0x7F7F with a zero size.
    uint32_t size = U32(data, 4);
    Bytes payload = Slice(data, 8, size);
    EXPECT_EQ(payload, Bytes({1, 0, 2, 0, 6, 0, 'R', 'e', 'm', 'o', 'v', 'e', 0, 0}));
    EXPECT_EQ(Slice(data, 8 + size, data.size() - 8 - size), Bytes({0x7F, 0x7F, 0, 0, 0, 0, 0, 0}));

    // Uninstaller block: options record of 12 bytes, then the key list.
    Bytes block = MakeUninstallerBlock(2, {{0x80000001, "K"}});
    // The options record carries a 12-byte payload whose first u32 is the first argument, 2 here.
    // Its 8 + 12 bytes end at 20, where the key list record starts.
    EXPECT_EQ(U16(block, 0), kLogOptions);
    EXPECT_EQ(U32(block, 4), 12u);
    EXPECT_EQ(U32(block, 8), 2u);
    EXPECT_EQ(U16(block, 20), kLogRegistryKeys);
    // The key list payload is a u32 count (1), the u32 root 0x80000001 little-endian, then a u16
    // length (1) and "K" without a NUL. That is 11 bytes.
    EXPECT_EQ(Slice(block, 28, U32(block, 24)),
              Bytes({1, 0, 0, 0, 0x01, 0, 0, 0x80, 1, 0, 'K'}));
    EXPECT_EQ(block.size(), 28u + 11);
    // With no keys only the 20-byte options record is written.
    EXPECT_EQ(MakeUninstallerBlock(0, {}).size(), 20u);
}

TEST(WriterLayouts, DefaultLayoutsFitTheirPanels) {
    // The test runs with one and with sixteen languages, since page 10 grows with the language
    // count.
    for (int languages : {1, 16}) {
        ConfigSpec c;
        c.pageWidth = 500;
        c.pageHeight = 360;
        ApplyDefaultLayouts(&c, languages);
        // Only pages 0 to 6 and page 10 get default layouts; pages 7, 8, 9, 11 and 12 stay unset.
        EXPECT_FALSE(c.layouts[7] || c.layouts[8] || c.layouts[9] || c.layouts[11] || c.layouts[12]);

        auto ids = [](const std::vector<ControlEntry>& v) {
            std::vector<int> out;
            for (const ControlEntry& e : v) out.push_back(e.id);
            return out;
        };
        // Each control must have positive width and height, lie inside the given area, and have a
        // non-zero kind.
        auto within = [](const std::vector<ControlEntry>& v, int w, int h) {
            for (const ControlEntry& e : v) {
                EXPECT_GE(e.left, 0) << e.id;
                EXPECT_GE(e.top, 0) << e.id;
                EXPECT_LT(e.left, e.right) << e.id;
                EXPECT_LT(e.top, e.bottom) << e.id;
                EXPECT_LE(e.right, w) << e.id;
                EXPECT_LE(e.bottom, h) << e.id;
                EXPECT_NE(e.kind, 0) << e.id;
            }
        };
        within(c.barControls, c.pageWidth, c.barHeight);
        EXPECT_EQ(ids(c.barControls), std::vector<int>({1045, 1, 2}));

        const struct { int page; std::vector<int> need; } pages[] = {
            {0, {1000, 1001}},
            {1, {1000, 1001}},
            {2, {1000, 1001, 1002, 1003}},
            {3, {1000, 1001, 1004, 1005, 1016, 1017, 1018, 1019}},
            {4, {1000, 1001}},
            {5, {1000, 1008, 1009, 1010, 1011}},
            {6, {1000, 1001, 1014, 1015}},
            {10, {1000, 1021, 1020 + languages}},
        };
        for (const auto& pg : pages) {
            SCOPED_TRACE(pg.page);
            ASSERT_TRUE(c.layouts[pg.page]);
            const PageLayout& l = *c.layouts[pg.page];
            // A page body may use the page width less the side column, and the height left after
            // the button bar and the header.
            int bw = c.pageWidth - l.sideWidth;
            int bh = c.pageHeight - c.barHeight - l.headerHeight;
            within(l.body, bw, bh);
            within(l.header, c.pageWidth - l.sideWidth, l.headerHeight);
            std::vector<int> have = ids(l.body);
            for (int id : pg.need)
                EXPECT_NE(std::find(have.begin(), have.end(), id), have.end()) << id;
            if (l.headerHeight) {
                EXPECT_EQ(ids(l.header), std::vector<int>({1046, 1047}));
            }
            // An encoded layout is a fixed header plus 32 bytes for each control, counting header
            // and body controls alike.
            EXPECT_EQ(EncodePageLayout(l).size(),
                      layout::kHeaderSize + 32 * (l.body.size() + l.header.size()));
        }
        // Page 10 holds one control more than the number of languages. With 16 languages its
        // required ids run up to 1036.
        std::vector<int> radios = ids(c.layouts[10]->body);
        EXPECT_EQ(radios.size(), 1u + languages);
    }
}

}  // namespace
