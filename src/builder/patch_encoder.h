// The patch encoder: describes a target file as commands over a base file
// (see install/patch.h for the format the installer reads). EncodePatch does
// the whole job; the lower-level emitters let tests produce exact command,
// distance and section bytes, one form at a time.
#pragma once
#include <stdint.h>

#include "builder/records.h"

namespace builder {

// The forms a distance can take. kDistanceAuto picks the shortest one that
// holds the value.
enum DistanceForm {
    kDistanceAuto,
    kDistanceShort,    // one byte: -32..31
    kDistanceNear,     // two bytes: 32..16,415 and -16,416..-33
    kDistanceFar,      // three bytes: 16,416..2,113,567 and -2,113,568..-16,417
    kDistanceEscape,   // seven bytes: |v| >= 16,416 within 32 bits after the bias
};

// Appends one command that takes literals bytes from the literal section
// and then copies copy bytes from the base. The valid pairs are L 1..32
// with C 0; L 1..3 with C 2..33; L 0 with C 2..65,664. False (nothing
// appended) for any other pair.
bool PutPatchCommand(Bytes& commands, uint32_t literals, uint32_t copy);

// Appends the distance v in the given form. False (nothing appended) when
// the form cannot hold v.
bool PutPatchDistance(Bytes& commands, int64_t v, DistanceForm form = kDistanceAuto);

// One section: flags, length, packed length and bytes. method 0 stores the
// bytes plainly, kMethodZlib or kMethodBzip2 as a packed item. Lengths are
// u16 unless they need u32 or wide asks for u32. Empty data gives the empty
// section (flags 0, u16 length 0) whatever the method.
Bytes EncodePatchSection(const Bytes& data, uint8_t method, bool wide = false);

// The patch data of an entry: command section then literal section.
Bytes EncodePatchSections(const Bytes& commands, const Bytes& literals, uint8_t method,
                          bool wide = false);

// Collects commands and literals while a patch is described piece by piece.
// Literals are held back until the next copy (or Finish), so that short runs
// share a command byte with the copy that follows them.
struct PatchBuilder {
    Bytes commands;
    Bytes literals;
    int64_t position = 0;      // P: the end of the previous copy in the base
    uint32_t pending = 0;      // literals not yet covered by a command

    void Literal(const uint8_t* data, size_t n);
    // Copies n (>= 2) bytes of the base starting at from.
    void Copy(uint64_t from, uint64_t n);
    void Finish();             // emits the commands of pending literals
};

// A patch that rebuilds target from base, with both sections packed by
// method (0 plain, 1 zlib, 2 bzip2). A greedy matcher over 4-byte windows of
// the base finds the copies.
Bytes EncodePatch(const Bytes& base, const Bytes& target, uint8_t method);

}  // namespace builder
