// libFuzzer entry point of the patch target (the body is in fuzz_patch.h,
// which the native regression test replays too).
//
//   fuzz_patch --write-seeds DIR   writes seed inputs made by the encoder
#include <string>
#include <vector>

#include "fuzz_patch.h"
#include "seeds.h"

using builder::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOnePatch(data, size);
}

// Seeds: a base and a patch over it that uses every command and distance
// form, plain and packed, with narrow and wide section lengths.
static Bytes Seed(const Bytes& base, const Bytes& patch) {
    Bytes s;
    builder::PutU16(s, (uint16_t)base.size());
    builder::PutBytes(s, base);
    builder::PutBytes(s, patch);
    return s;
}

static std::vector<Bytes> Seeds() {
    Bytes base(600);
    for (size_t i = 0; i < base.size(); ++i) base[i] = (uint8_t)(i * 7 + i / 13);
    Bytes target(base.begin() + 100, base.begin() + 400);
    target.insert(target.begin() + 50, {'n', 'e', 'w'});
    target.insert(target.end(), base.begin(), base.begin() + 40);

    // Every form by hand: literals alone, literals with a copy, copies of
    // each length form, and each distance form including the escape.
    Bytes lits = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    Bytes commands, literals(lits);
    builder::PutPatchCommand(commands, 5, 0);
    builder::PutPatchCommand(commands, 2, 7);
    builder::PutPatchDistance(commands, 10, builder::kDistanceShort);
    builder::PutPatchCommand(commands, 0, 100);
    builder::PutPatchDistance(commands, 40, builder::kDistanceNear);
    builder::PutPatchCommand(commands, 0, 200);
    builder::PutPatchDistance(commands, -300, builder::kDistanceFar);
    builder::PutPatchCommand(commands, 1, 2);
    builder::PutPatchDistance(commands, 3, builder::kDistanceEscape);

    std::vector<Bytes> seeds;
    for (uint8_t method : {0, 1, 2, 3}) {
        seeds.push_back(Seed(base, builder::EncodePatch(base, target, method)));
        seeds.push_back(Seed(base, builder::EncodePatchSections(commands, literals, method)));
        seeds.push_back(Seed(base, builder::EncodePatchSections(commands, literals, method, true)));
    }
    seeds.push_back(Seed(Bytes(), builder::EncodePatch(Bytes(), target, 0)));
    return seeds;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return HandleWriteSeeds(argc, argv, Seeds); }
