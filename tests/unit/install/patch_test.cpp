// Patch entries: every command and distance form in both directions
// (decoder and encoder), the command loop over a memory base and the
// encoder's round trip over large and structured inputs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builder/patch_encoder.h"
#include "builder/writer.h"
#include "common/bytes.h"
#include "common/checksum.h"
#include "install/install.h"
#include "install/patch.h"
#include "install/progress.h"
#include "package/package.h"
#include "package/stream.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "patch_fixture.h"

using namespace builder;
using namespace patchfixture;

namespace {

// --- Command and distance forms ------------------------------------------------

struct CommandCase {
    // The bytes of one command and the literal and copy counts they stand for.
    Bytes bytes;
    uint32_t literals, copy;
};

// The forms, from the cases: 0x80 to 0x9F take low 5 bits + 1 literals; 0xA0 to 0xFF take (b -
// 0xA0) / 32 + 1 literals and (b - 0xA0) % 32 + 2 copied bytes, so 0xC5 is 2 and 7; 0x01 to 0x7F
// copy b + 1; 0x00 is followed by a little-endian u16 n and copies n + 129, at most 65664.
TEST(PatchForms, CommandsDecodeAndEncodeAlike) {
    const CommandCase cases[] = {
        {{0x84}, 5, 0},                    // five literals, no copy
        {{0x80}, 1, 0},
        {{0x9F}, 32, 0},
        {{0xA0}, 1, 2},                    // literals and a copy in one byte
        {{0xC5}, 2, 7},
        {{0xFF}, 3, 33},
        {{0x0A}, 0, 11},
        {{0x01}, 0, 2},
        {{0x7F}, 0, 128},
        {{0x00, 0x00, 0x00}, 0, 129},
        {{0x00, 0x01, 0x02}, 0, 0x0201 + 129},  // the count is little-endian
        {{0x00, 0xFF, 0xFF}, 0, 65664},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        PatchCommand got;
        Bytes withTail = c.bytes;
        withTail.push_back(0x55);  // bytes after the command are not taken
        ASSERT_TRUE(DecodePatchCommand(withTail.data(), withTail.size(), &got));
        EXPECT_EQ(got.literals, c.literals);
        EXPECT_EQ(got.copy, c.copy);
        EXPECT_EQ(got.used, c.bytes.size());
        Bytes encoded;
        ASSERT_TRUE(PutPatchCommand(encoded, c.literals, c.copy));
        EXPECT_EQ(encoded, c.bytes);
    }
    // Cut off inside the command.
    for (const Bytes& cut : {Bytes{}, Bytes{0x00}, Bytes{0x00, 0x12}}) {
        PatchCommand got;
        EXPECT_FALSE(DecodePatchCommand(cut.data(), cut.size(), &got)) << cut.size();
    }
    // Pairs no form holds.
    Bytes none;
    // Rejected: no literals and no copy; more than 32 literals; a copy of 1; 4 literals with a
    // copy, since the mixed form holds at most 3; a mixed copy of 34; a copy past 65664.
    for (auto lc : {std::make_pair(0u, 0u), {33u, 0u}, {0u, 1u}, {4u, 2u}, {1u, 34u},
                    {0u, 65665u}})
        EXPECT_FALSE(PutPatchCommand(none, lc.first, lc.second)) << lc.first << " " << lc.second;
    EXPECT_TRUE(none.empty());
}

struct DistanceCase {
    Bytes bytes;
    int64_t v;
    DistanceForm form;
};

// From the cases: one byte 0x80 to 0xBF holds a 6-bit signed value (-32 to 31); two bytes starting
// 0x00 to 0x7F hold a 14-bit signed big-endian n, meaning n + 32 or n - 32; three bytes starting
// 0xC0 hold a 22-bit n moved by 16416 the same way; and D0 00 00 followed by a big-endian i32 is
// the escape, moved by 16416 too.
TEST(PatchForms, DistancesDecodeAndEncodeAlike) {
    const int64_t kI32Min = -2147483647ll - 1;
    const DistanceCase cases[] = {
        {{0x00, 0x00}, 32, kDistanceNear},
        {{0x7F, 0xFF}, -33, kDistanceNear},
        {{0x3F, 0xFF}, 16415, kDistanceNear},
        {{0x40, 0x00}, -16416, kDistanceNear},
        {{0x01, 0x02}, 0x0102 + 32, kDistanceNear},
        {{0xBF}, -1, kDistanceShort},
        {{0x80}, 0, kDistanceShort},
        {{0x9F}, 31, kDistanceShort},
        {{0xA0}, -32, kDistanceShort},
        {{0xC0, 0x00, 0x00}, 16416, kDistanceFar},
        {{0xDF, 0xFF, 0xFF}, 2113567, kDistanceFar},
        {{0xE0, 0x00, 0x00}, -2113568, kDistanceFar},
        {{0xFF, 0xFF, 0xFF}, -16417, kDistanceFar},
        {{0xD0, 0x00, 0x01}, 0x100001 + 16416, kDistanceFar},  // not the escape
        {{0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 16416, kDistanceEscape},
        {{0xD0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}, 0x0102 + 16416, kDistanceEscape},
        {{0xD0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, -16417, kDistanceEscape},
        {{0xD0, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}, 2147483647ll + 16416, kDistanceEscape},
        {{0xD0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}, kI32Min - 16416, kDistanceEscape},
        {{0xD0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}, 0x100000 + 16416, kDistanceEscape},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        Bytes withTail = c.bytes;
        withTail.push_back(0x55);
        int64_t v = 0;
        uint32_t used = 0;
        // The trailing 0x55 checks that decoding stops at the distance's own length.
        ASSERT_TRUE(DecodePatchDistance(withTail.data(), withTail.size(), &v, &used));
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(used, c.bytes.size());
        Bytes encoded;
        ASSERT_TRUE(PutPatchDistance(encoded, c.v, c.form));
        EXPECT_EQ(encoded, c.bytes);
        // The automatic choice says the same value in no more bytes; the
        // value whose three-byte spelling would be the escape takes seven.
        Bytes shortest;
        ASSERT_TRUE(PutPatchDistance(shortest, c.v));
        ASSERT_TRUE(DecodePatchDistance(shortest.data(), shortest.size(), &v, &used));
        EXPECT_EQ(v, c.v);
        EXPECT_LE(shortest.size(), c.bytes.size());
        if (c.form != kDistanceEscape) {
            EXPECT_EQ(shortest, c.bytes);
        }
        // 0x100000 + 16416 would be spelled D0 00 00 in the three-byte form, which reads as the
        // escape, so it has to take the seven-byte escape.
        if (c.v == 0x100000 + 16416) {
            EXPECT_EQ(shortest.size(), 7u);
        }
    }
    // Cut off inside the distance, the escape included.
    for (const Bytes& cut : {Bytes{}, Bytes{0x00}, Bytes{0xC0, 0x00}, Bytes{0xE0},
                             Bytes{0xD0, 0x00, 0x00, 0x00, 0x00, 0x00}}) {
        int64_t v = 0;
        uint32_t used = 0;
        EXPECT_FALSE(DecodePatchDistance(cut.data(), cut.size(), &v, &used)) << cut.size();
    }
    // Values a forced form cannot hold.
    Bytes none;
    // Each forced form refuses values outside its own range: 32 is too big for one byte, 31
    // belongs to the short form, and 16416 and 2113568 lie outside the near and far ranges.
    EXPECT_FALSE(PutPatchDistance(none, 32, kDistanceShort));
    EXPECT_FALSE(PutPatchDistance(none, 31, kDistanceNear));
    EXPECT_FALSE(PutPatchDistance(none, 16416, kDistanceNear));
    EXPECT_FALSE(PutPatchDistance(none, 16415, kDistanceFar));
    EXPECT_FALSE(PutPatchDistance(none, 2113568, kDistanceFar));
    // The escape only carries values outside the shorter forms' ranges, and 2147483648 + 16416 is
    // beyond what an i32 plus the offset can reach.
    EXPECT_FALSE(PutPatchDistance(none, 100, kDistanceEscape));
    EXPECT_FALSE(PutPatchDistance(none, 2147483648ll + 16416));
    EXPECT_TRUE(none.empty());
}

// The first byte is a set of flags: bit 0 marks a compressed section and bit 1 a u32 length
// instead of a u16; an empty section stays plain even when a method is given.
TEST(PatchForms, SectionLayouts) {
    Bytes three = {1, 2, 3};
    EXPECT_EQ(EncodePatchSection({}, kMethodZlib), Bytes({0, 0, 0}));
    EXPECT_EQ(EncodePatchSection(three, 0), Bytes({0, 3, 0, 1, 2, 3}));
    // The third argument forces the u32 length even for three bytes.
    EXPECT_EQ(EncodePatchSection(three, 0, true), Bytes({2, 3, 0, 0, 0, 1, 2, 3}));
    Bytes big(70000, 9);
    Bytes plainBig = EncodePatchSection(big, 0);
    EXPECT_EQ(plainBig[0], 2);
    EXPECT_EQ(LoadU32(&plainBig[1]), 70000u);
    EXPECT_EQ(plainBig.size(), 5u + 70000);
    // Compressed: u16 length, u16 packed length, then the packed item.
    Bytes packed = PackItem(three, kMethodBzip2);
    Bytes s = EncodePatchSection(three, kMethodBzip2);
    ASSERT_EQ(s.size(), 5 + packed.size());
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(LoadU16(&s[1]), 3);
    EXPECT_EQ(LoadU16(&s[3]), packed.size());
    EXPECT_EQ(Bytes(s.begin() + 5, s.end()), packed);
    Bytes wide = EncodePatchSection(big, kMethodZlib, true);
    EXPECT_EQ(wide[0], 7);
    EXPECT_EQ(LoadU32(&wide[1]), 70000u);
    // Nine header bytes: the flag byte, then a u32 length and a u32 packed length.
    EXPECT_EQ(LoadU32(&wide[5]) + 9, wide.size());
}

// --- The command loop over a memory base -----------------------------------------

struct MemoryPatch {
    const Bytes* base;
    Bytes out;
};

// The check is written as pos > size and then n > size - pos, so pos + n is never computed and
// cannot wrap.
bool ReadMemoryBase(void* context, uint32_t pos, uint8_t* buffer, uint32_t n) {
    const Bytes& base = *((MemoryPatch*)context)->base;
    if (pos > base.size() || n > base.size() - pos) return false;
    memcpy(buffer, base.data() + pos, n);
    return true;
}

bool AppendMemory(void* context, const uint8_t* data, uint32_t n) {
    Bytes& out = ((MemoryPatch*)context)->out;
    out.insert(out.end(), data, data + n);
    return true;
}

// Runs commands and literals over base in memory; *fault gets the result.
Bytes RunInMemory(const Bytes& base, const Bytes& commands, const Bytes& literals, int* fault) {
    MemoryPatch m = {&base, {}};
    PatchIo io = {&m, ReadMemoryBase, AppendMemory, nullptr};
    // Scratch space for the base bytes of one copy, sized for the longest copy a command can ask
    // for.
    Bytes copy(kPatchLongestCopy);
    *fault = RunPatchCommands(commands.data(), (uint32_t)commands.size(), literals.data(),
                              (uint32_t)literals.size(), copy.data(), &io);
    return m.out;
}

// Splits plain patch sections (as EncodePatchSections writes them with
// method 0) into commands and literals.
void SplitPlainSections(const Bytes& patch, Bytes* commands, Bytes* literals) {
    // Reads the command section and then the literal section; flag bit 0 (compressed) must be
    // clear, and bit 1 picks a u32 length over a u16.
    size_t at = 0;
    for (Bytes* out : {commands, literals}) {
        ASSERT_LT(at, patch.size());
        uint8_t flags = patch[at++];
        ASSERT_EQ(flags & 1, 0);
        uint32_t n = (flags & 2) ? LoadU32(&patch[at]) : LoadU16(&patch[at]);
        at += (flags & 2) ? 4 : 2;
        ASSERT_LE(at + n, patch.size());
        out->assign(patch.begin() + at, patch.begin() + at + n);
        at += n;
    }
    // Nothing may follow the two sections.
    EXPECT_EQ(at, patch.size());
}

TEST(PatchCommandLoop, BuildsOutputOrStopsAtTheFirstFault) {
    Bytes base(300);
    for (size_t i = 0; i < base.size(); ++i) base[i] = (uint8_t)i;
    Bytes lits = Text("ABCDEFGH");
    // Copies are relative to P, the end of the previous copy, which starts at 0: in the "P moves"
    // case, 11 bytes come from 0 (P = 11), 4 from 11 + 5 = 16 (P = 20), and 2 from 20 - 4 = 16.
    auto slice = [&base](size_t from, size_t n) {
        return Bytes(base.begin() + from, base.begin() + from + n);
    };
    struct Case {
        const char* what;
        Bytes commands, literals;
        int fault;
        Bytes out;
    } cases[] = {
        {"0x84: five literals, nothing copied", {0x84}, lits, kPatchOk, Text("ABCDE")},
        {"0x0A 0x80: eleven bytes from the start", {0x0A, 0x80}, {}, kPatchOk, slice(0, 11)},
        {"long copy of 129", {0x00, 0x00, 0x00, 0x80}, {}, kPatchOk, slice(0, 129)},
        {"P moves to the end of each copy",
         {0x0A, 0x80, 0x03, 0x85, 0x01, 0xBC}, {}, kPatchOk,
         [&] { Bytes b = slice(0, 11); for (Bytes p : {slice(16, 4), slice(16, 2)}) b.insert(b.end(), p.begin(), p.end()); return b; }()},
        {"literals then copy in one byte", {0xA3, 0x8A}, lits, kPatchOk,
         [&] { Bytes b = Text("A"); Bytes c = slice(10, 5); b.insert(b.end(), c.begin(), c.end()); return b; }()},
        {"empty command section", {}, lits, kPatchOk, {}},
        {"copy before the base", {0x01, 0xBF}, {}, kPatchOutsideBase, {}},
        {"copy past the end of the base", {0x01, 0xC0 | 0, 0x00, 0x00}, {}, kPatchOutsideBase, {}},
        {"copy ending one byte past the base", {0x01, 0x01, 0x0B}, {}, kPatchOutsideBase, {}},
        {"more literals than left", {0x84, 0x84}, lits, kPatchNoLiterals, Text("ABCDE")},
        {"literals without a literal section", {0x80}, {}, kPatchNoLiterals, {}},
        {"command cut off", {0x84, 0x00, 0x01}, lits, kPatchTruncated, Text("ABCDE")},
        {"distance cut off", {0x0A}, {}, kPatchTruncated, {}},
        {"escape cut off", {0x0A, 0xD0, 0x00, 0x00, 0x00}, {}, kPatchTruncated, {}},
    };
    // Output up to the fault is kept, as in "more literals than left", where ABCDE came out before
    // the second command failed; a copy of 2 at 299 ends at 301, one byte past the 300-byte base.
    for (const Case& c : cases) {
        int fault = -1;
        Bytes out = RunInMemory(base, c.commands, c.literals, &fault);
        EXPECT_EQ(fault, c.fault) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// --- Encoder round trip ------------------------------------------------------------

// Counts the distance forms used by a command section (by first byte).
struct FormCounts {
    int shortForm = 0, nearForm = 0, farForm = 0, escape = 0, longCopies = 0;
};

// A command with no copy has no distance after it; otherwise the distance's length gives its form:
// 1 short, 2 near, 3 far, 7 escape. Copies over 128 can only use the 0x00 form.
FormCounts CountForms(const Bytes& commands) {
    FormCounts n;
    size_t at = 0;
    while (at < commands.size()) {
        PatchCommand c;
        EXPECT_TRUE(DecodePatchCommand(&commands[at], commands.size() - at, &c));
        at += c.used;
        if (c.copy > 128) ++n.longCopies;
        if (!c.copy) continue;
        int64_t v;
        uint32_t used;
        EXPECT_TRUE(DecodePatchDistance(&commands[at], commands.size() - at, &v, &used));
        (used == 1 ? n.shortForm : used == 2 ? n.nearForm : used == 3 ? n.farForm : n.escape)++;
        at += used;
    }
    return n;
}

void Append(Bytes& to, const Bytes& from, size_t at, size_t n) {
    to.insert(to.end(), from.begin() + at, from.begin() + at + n);
}

TEST(PatchEncoder, RebuildsTheTargetThroughTheDecoder) {
    // A 3 MiB random base; the structured target jumps across it in both
    // directions (distances beyond 2 MiB need the escape), takes copies of
    // every length class, up to the longest and beyond, and inserts literals.
    Bytes base = Random(3 << 20, 1);
    Bytes structured;
    // 70000 is more than the 65664 one command can copy, so it takes two.
    Append(structured, base, 3000000, 70000);    // > 65,664: two commands
    // P is then at 3070000, more than 2113568 away from 10, so only the escape reaches back.
    Append(structured, base, 10, 65664);         // far back
    structured.push_back('x');
    // 65664 + 1 would leave a copy of 1, which no command can say, so the encoder must split it
    // another way.
    Append(structured, base, 2900000, 65665);    // splits without a 1-byte piece
    Bytes r = Random(37, 9);
    structured.insert(structured.end(), r.begin(), r.end());  // literals past one command
    Append(structured, base, 1500000, 129);
    Append(structured, base, 1500000 + 129 + 20, 128);  // short hop forward
    Append(structured, base, 1500000 + 200, 33);   // short hop back
    structured.insert(structured.end(), {'a', 'b'});
    Append(structured, base, 1600000, 5);
    // From P = 1600005, a distance of 1064992 is 0x100000 + 16416, the value that has to use the
    // seven-byte escape.
    Append(structured, base, 1600005 + 1064992, 4000);  // the escape's own distance

    // Text-like data with edits, and unrelated random data.
    Bytes text;
    for (int i = 0; i < 4000; ++i) {
        std::string line = "line " + std::to_string(i * 7 % 1000) + " of the sample file\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    Bytes edited = text;
    edited.erase(edited.begin() + 5000, edited.begin() + 5300);
    edited.insert(edited.begin() + 20000, 77, 'Z');
    // XOR with 0x20 flips the case of letters every 997 bytes, breaking long matches into shorter
    // ones.
    for (size_t i = 40000; i < edited.size(); i += 997) edited[i] ^= 0x20;

    const Bytes emptyBase, tinyBase = Text("abc");
    struct Case {
        const char* what;
        const Bytes* base;
        Bytes target;
    } cases[] = {
        {"structured over 3 MiB", &base, structured},
        {"edited text", &text, edited},
        {"random target", &text, Random(50000, 5)},
        {"empty target", &text, {}},
        {"empty base", &emptyBase, Text("nothing to copy from")},
        {"tiny base", &tinyBase, Text("abcabcabc")},
    };
    for (Case& c : cases) {
        Bytes patch = EncodePatch(*c.base, c.target, 0);
        Bytes commands, literals;
        SplitPlainSections(patch, &commands, &literals);
        int fault = -1;
        Bytes out = RunInMemory(*c.base, commands, literals, &fault);
        EXPECT_EQ(fault, kPatchOk) << c.what;
        EXPECT_TRUE(out == c.target) << c.what << ": " << out.size() << " of " << c.target.size();
    }

    FormCounts forms;
    {
        Bytes commands, literals;
        SplitPlainSections(EncodePatch(base, structured, 0), &commands, &literals);
        forms = CountForms(commands);
        // Only 40 bytes were inserted as literals (x, 37 random bytes, a and b); the rest should
        // be found as copies.
        EXPECT_LT(literals.size(), 100u);  // everything else was found in the base
    }
    EXPECT_GT(forms.shortForm, 0);
    EXPECT_GT(forms.nearForm, 0);
    EXPECT_GT(forms.farForm, 0);
    EXPECT_GT(forms.escape, 0);
    EXPECT_GT(forms.longCopies, 3);
}

// Each hand-made form through the builder: what it describes comes back.
TEST(PatchEncoder, BuilderSpellsCopiesAndLiteralsExactly) {
    Bytes base = Random(5000, 3);
    PatchBuilder b;
    Bytes want;
    auto literal = [&](const char* s) {
        b.Literal((const uint8_t*)s, strlen(s));
        want.insert(want.end(), s, s + strlen(s));
    };
    auto copy = [&](size_t from, size_t n) {
        b.Copy(from, n);
        Append(want, base, from, n);
    };
    literal("ab");
    copy(100, 20);    // mixed byte 0xC0 | 18, distance +100
    copy(120, 2);     // v = 0
    literal("0123456789012345678901234567890123456");  // 37 literals
    copy(0, 300);
    b.Finish();
    // Two literals and a copy of 20 share one mixed byte: 0xA0 + (2 - 1) * 32 = 0xC0, plus 20 - 2
    // = 18.
    EXPECT_EQ(b.commands[0], 0xC0 | 18);
    int fault = -1;
    EXPECT_EQ(RunInMemory(base, b.commands, b.literals, &fault), want);
    EXPECT_EQ(fault, kPatchOk);
}

}  // namespace
