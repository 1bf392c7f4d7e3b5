// The payload's table as pack writes it: one record per entry in the tree's order, and, from
// version 3, the table and the lists after it packed (in columns, LZMA-compressed), since on a
// tree of small files the raw table is a fifth of the installer.
#ifndef SETUPKIT_PAYLOAD_TABLE_H
#define SETUPKIT_PAYLOAD_TABLE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/payload/lzma_block.h"
#include "tools/payload/payload_tree.h"

namespace setupkit {

// The table's records: every entry in order, each file with its digest (digests[k] is the
// digest of the file whose entry index is entryOf[k]).
std::vector<unsigned char> TableBytes(const std::vector<TreeEntry>& entries,
                                      const std::vector<uint32_t>& entryOf,
                                      const std::vector<std::array<unsigned char, 32>>& digests);

// The packed form of table (count entries) and lists: the table in columns, then the lists,
// compressed with settings' encoder, properties and dictionary (or less). Empty when that is no
// smaller than the two as they are, which then go into a version 2 payload; false with *error when
// the encoder fails.
bool PackTable(const std::vector<unsigned char>& table, uint32_t count,
               const std::vector<unsigned char>& lists, LzmaSettings settings,
               std::vector<unsigned char>* packed, std::string* error);

}  // namespace setupkit

#endif
