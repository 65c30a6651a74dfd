// Solid blocks: one packed item holding several file entries back to back
// (record kSolidBlockRecord, docs/format-extensions.md). The installer
// decodes a block once, when the first of its entries is written, and hands
// out each entry's bytes from the decoded block.
#pragma once
#include <stdint.h>

// The record's counts agree with its size. The rest (block numbers, where
// each entry lies) is checked for the entry that uses it.
bool ValidSolidRecord(const uint8_t* data, uint32_t size);

// SolidEntryBytes's answer for an entry outside every block.
const int kNotInBlock = -1;

// The bytes of entry index of a language slot's list: kNotInBlock; or
// kDecodeOk with *bytes at the entry's file size bytes in its decoded block;
// or a decoder result (stream.h), kDecodeDamaged for an entry that lies
// outside its block or overlaps the one before it. The block just decoded
// stays for the entries after; the stream's position is the block's end.
int SolidEntryBytes(int slot, uint32_t index, const uint8_t** bytes);

// Hands back the decoded block (the end of a run, a new run).
void ReleaseSolidBlock();
