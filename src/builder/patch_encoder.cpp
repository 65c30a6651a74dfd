// The patch encoder: command and distance forms, sections, and a greedy
// matcher that describes a target as literal runs and copies from a base.
#include "builder/patch_encoder.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "package/format.h"

namespace builder {

const uint32_t kLongestCopy = 65664;
const int64_t kNearBias = 32;
const int64_t kFarBias = 16416;

bool PutPatchCommand(Bytes& commands, uint32_t literals, uint32_t copy) {
    if (copy == 0) {
        if (literals < 1 || literals > 32) return false;
        PutU8(commands, (uint8_t)(0x80 | (literals - 1)));
        return true;
    }
    if (copy < 2 || copy > kLongestCopy) return false;
    if (literals > 0) {
        if (literals > 3 || copy > 33) return false;
        PutU8(commands, (uint8_t)(0x80 | (literals << 5) | (copy - 2)));
    } else if (copy <= 128) {
        PutU8(commands, (uint8_t)(copy - 1));
    } else {
        PutU8(commands, 0);
        PutU16(commands, (uint16_t)(copy - 129));
    }
    return true;
}

// The value stored by the near, far and escape forms: v moved towards 0 by
// the bias, so that the small values the shorter forms hold are not repeated.
static int64_t Unbiased(int64_t v, int64_t bias) { return v >= 0 ? v - bias : v + bias; }

bool PutPatchDistance(Bytes& out, int64_t v, DistanceForm form) {
    if (form == kDistanceAuto) {
        for (DistanceForm f : {kDistanceShort, kDistanceNear, kDistanceFar, kDistanceEscape})
            if (PutPatchDistance(out, v, f)) return true;
        return false;
    }
    switch (form) {
    case kDistanceShort:
        if (v < -32 || v > 31) return false;
        PutU8(out, (uint8_t)(0x80 | (v & 0x3F)));
        return true;
    case kDistanceNear: {
        if (v > -33 && v < 32) return false;
        int64_t x = Unbiased(v, kNearBias);
        if (x < -16384 || x > 16383) return false;
        PutU8(out, (uint8_t)((x >> 8) & 0x7F));
        PutU8(out, (uint8_t)x);
        return true;
    }
    case kDistanceFar: {
        if (v > -kFarBias - 1 && v < kFarBias) return false;
        int64_t x = Unbiased(v, kFarBias);
        if (x < -(1 << 21) || x >= (1 << 21)) return false;
        uint32_t bits = (uint32_t)x & 0x3FFFFF;
        uint8_t b[3] = {(uint8_t)(0xC0 | (bits >> 16)), (uint8_t)(bits >> 8), (uint8_t)bits};
        if (b[0] == 0xD0 && b[1] == 0 && b[2] == 0) return false;  // the escape's bytes
        PutBytes(out, b, 3);
        return true;
    }
    case kDistanceEscape: {
        if (v > -kFarBias - 1 && v < kFarBias) return false;
        int64_t x = Unbiased(v, kFarBias);
        if (x < INT32_MIN || x > INT32_MAX) return false;
        uint32_t bits = (uint32_t)x;
        uint8_t b[7] = {0xD0, 0, 0, (uint8_t)(bits >> 24), (uint8_t)(bits >> 16),
                        (uint8_t)(bits >> 8), (uint8_t)bits};
        PutBytes(out, b, 7);
        return true;
    }
    default:
        return false;
    }
}

// Section: u8 flags (0x1 compressed, 0x2 u32 length, 0x4 u32 packed length),
// length, packed length when compressed, then the bytes.
Bytes EncodePatchSection(const Bytes& data, uint8_t method, bool wide) {
    Bytes out;
    if (data.empty()) {
        PutU8(out, 0);
        PutU16(out, 0);
        return out;
    }
    Bytes packed = method ? PackItem(data, method) : Bytes();
    bool wideLength = wide || data.size() > 0xFFFF;
    bool widePacked = wide || packed.size() > 0xFFFF;
    uint8_t flags = (uint8_t)((method ? 0x1 : 0) | (wideLength ? 0x2 : 0) |
                              (method && widePacked ? 0x4 : 0));
    PutU8(out, flags);
    auto putLength = [&out](bool w, size_t n) {
        if (w) PutU32(out, (uint32_t)n);
        else PutU16(out, (uint16_t)n);
    };
    putLength(wideLength, data.size());
    if (method) {
        putLength(widePacked, packed.size());
        PutBytes(out, packed);
    } else {
        PutBytes(out, data);
    }
    return out;
}

Bytes EncodePatchSections(const Bytes& commands, const Bytes& literals, uint8_t method, bool wide) {
    Bytes out = EncodePatchSection(commands, method, wide);
    PutBytes(out, EncodePatchSection(literals, method, wide));
    return out;
}

// --- PatchBuilder ---

void PatchBuilder::Literal(const uint8_t* data, size_t n) {
    PutBytes(literals, data, n);
    pending += (uint32_t)n;
}

void PatchBuilder::Copy(uint64_t from, uint64_t n) {
    while (n > 0) {
        // Pieces of at most the longest copy, none of them a single byte.
        uint32_t piece = n > kLongestCopy ? kLongestCopy : (uint32_t)n;
        if (n - piece == 1) --piece;
        // Literal runs before the piece: whole commands of up to 32, the
        // last 1..3 carried by the copy command when the piece is short.
        while (pending > 3 || (pending > 0 && piece > 33)) {
            uint32_t run = pending > 32 ? 32 : pending;
            PutPatchCommand(commands, run, 0);
            pending -= run;
        }
        PutPatchCommand(commands, pending, piece);
        pending = 0;
        PutPatchDistance(commands, (int64_t)from - position);
        position = (int64_t)from + piece;
        from += piece;
        n -= piece;
    }
}

void PatchBuilder::Finish() {
    while (pending > 0) {
        uint32_t run = pending > 32 ? 32 : pending;
        PutPatchCommand(commands, run, 0);
        pending -= run;
    }
}

// --- Greedy matcher ---

const size_t kMinMatch = 4;
const int kHashBits = 20;
const int kChainDepth = 32;

static uint32_t HashAt(const uint8_t* p) {
    uint32_t w = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                 ((uint32_t)p[3] << 24);
    return (w * 2654435761u) >> (32 - kHashBits);
}

static size_t MatchLength(const Bytes& base, size_t at, const Bytes& target, size_t i) {
    size_t n = 0;
    size_t limit = base.size() - at < target.size() - i ? base.size() - at : target.size() - i;
    while (n < limit && base[at + n] == target[i + n]) ++n;
    return n;
}

Bytes EncodePatch(const Bytes& base, const Bytes& target, uint8_t method) {
    // Every 4-byte window of the base, newest first in each chain.
    std::vector<int32_t> head(size_t(1) << kHashBits, -1);
    std::vector<int32_t> chain(base.size(), -1);
    for (size_t p = 0; p + kMinMatch <= base.size(); ++p) {
        uint32_t h = HashAt(&base[p]);
        chain[p] = head[h];
        head[h] = (int32_t)p;
    }

    PatchBuilder b;
    size_t i = 0;
    while (i < target.size()) {
        size_t bestLength = 0, bestAt = 0;
        // Going on where the previous copy ended costs the shortest distance.
        if (b.position >= 0 && (size_t)b.position < base.size()) {
            bestLength = MatchLength(base, (size_t)b.position, target, i);
            bestAt = (size_t)b.position;
        }
        if (i + kMinMatch <= target.size()) {
            int depth = 0;
            for (int32_t c = head[HashAt(&target[i])]; c >= 0 && depth < kChainDepth;
                 c = chain[(size_t)c], ++depth) {
                size_t n = MatchLength(base, (size_t)c, target, i);
                if (n > bestLength) {
                    bestLength = n;
                    bestAt = (size_t)c;
                }
            }
        }
        if (bestLength >= kMinMatch) {
            b.Copy(bestAt, bestLength);
            i += bestLength;
        } else {
            b.Literal(&target[i], 1);
            ++i;
        }
    }
    b.Finish();
    return EncodePatchSections(b.commands, b.literals, method);
}

}  // namespace builder
