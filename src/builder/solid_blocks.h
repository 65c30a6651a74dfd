// Solid blocks in the package writer: the rules a block description keeps,
// the block's packed item, and the solid block record.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/writer.h"

namespace builder {

// Why the language's blocks cannot be written, or "" when they can.
std::string CheckSolidBlocks(const LanguageSpec& language);

// The block's item: its entries' contents back to back, packed (or the
// item given).
Bytes PackSolidBlock(const LanguageSpec& language, const SolidBlockSpec& block);

// Where a block went: its item's data offset, packed size and decoded size.
struct PlacedBlock {
    uint32_t dataOffset = 0, packedSize = 0, decodedSize = 0;
};
// The solid block record of a language whose blocks were placed.
Bytes EncodeSolidRecord(const LanguageSpec& language, const std::vector<PlacedBlock>& placed);

}  // namespace builder
