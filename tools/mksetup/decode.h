// Decoding the packed items of a package opened with OpenPackage, with the
// installer's own data stream and decoders: each entry's contents streamed
// to a file or only checked, patch entries rebuilt from their bases.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "reader.h"

namespace mksetup {

// Bounds of decoding, beside kMaxRecordBytes: sizes a package merely
// declares must not make the tool take memory or disk in proportion.
//
// The uninstaller entry's data is read into memory by list; larger data is
// reported instead.
const uint32_t kMaxUninstallerData = 16u * 1024 * 1024;
// An uninstaller entry that declares no size decodes to at most this much.
const uint32_t kUncheckedItemLimit = 256u * 1024 * 1024;

// What decoding one item gave.
struct ItemCheck {
    const EntryView* entry = nullptr;
    bool ok = false;
    bool skipped = false;          // external data file not present
    bool refused = false;          // the caller refused the entry (problem says why)
    std::string problem;
    uint32_t size = 0, checksum = 0;  // what decoding produced
};

// Where a decoded entry goes: an open file that DecodeItems writes and
// closes, or kNoFile to only check it. A refusal leaves the entry
// undecoded (as far as patches allow) and is reported as its problem.
struct ItemTarget {
    FileHandle file = kNoFile;
    std::string refusal;
};
using OutputFor = std::function<ItemTarget(const EntryView&)>;

// Decodes every packed item of every language in data order (external
// data items from the files beside the setup program), then rebuilds the
// patch entries from their bases. Each decoded entry's contents are
// streamed to the target outputFor gives, and never beyond the size the
// entry declares. The uninstaller entry's file is the uninstaller program
// followed by the decoded data, as the installer writes it, and its size
// and checksum are checked over that whole file (an entry carrying 0 and 0
// is not checked). Scratch files live in a private folder under TMPDIR.
// Returns one result per entry with data.
std::vector<ItemCheck> DecodeItems(const PackageView& view, const OutputFor& outputFor);

// Decodes the data of the uninstaller entry e (its record stream, without
// the program) of the package open in view. False with *problem set.
bool DecodeUninstallerData(const PackageView& view, const EntryView& e, builder::Bytes* stream,
                           std::string* problem);

}  // namespace mksetup
