// The table's records and their packed form; the layout of both is the kit's
// (kit/payload/payload_format.h), which reads them back.
#include "tools/payload/payload_table.h"

#include <algorithm>
#include <cstring>

#include "bootstrap/core/little_endian.h"
#include "kit/payload/payload_format.h"

namespace setupkit {

// Builds the records of a payload's entries and, where it pays, their compressed form. TableBytes
// follows the entries' own order while the digests come in the order of the files' bytes, so it
// first maps them back through entryOf; a folder has no digest and leaves those bytes zero.
// PackTable takes that table with the lists, and its count must be the number of records in it.
std::vector<unsigned char> TableBytes(const std::vector<TreeEntry>& entries,
                                      const std::vector<uint32_t>& entryOf,
                                      const std::vector<std::array<unsigned char, 32>>& digests) {
  std::vector<const std::array<unsigned char, 32>*> digestOf(entries.size());
  for (size_t k = 0; k < entryOf.size(); ++k) digestOf[entryOf[k]] = &digests[k];
  std::vector<unsigned char> table;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TreeEntry& entry = entries[i];
    size_t at = table.size();
    table.resize(at + SKP_ENTRY_HEAD + entry.path.size());
    unsigned char* p = table.data() + at;
    LePut32(p + SKP_ENTRY_AT_ATTRIBUTES, entry.attributes);
    LePut64(p + SKP_ENTRY_AT_SIZE, entry.directory ? 0 : entry.size);
    LePut64(p + SKP_ENTRY_AT_TIME, entry.modifiedTime);
    if (!entry.directory) std::memcpy(p + SKP_ENTRY_AT_SHA256, digestOf[i]->data(), 32);
    LePut16(p + SKP_ENTRY_AT_PATH_SIZE, static_cast<uint16_t>(entry.path.size()));
    std::copy(entry.path.begin(), entry.path.end(), p + SKP_ENTRY_HEAD);
  }
  return table;
}

bool PackTable(const std::vector<unsigned char>& table, uint32_t count,
               const std::vector<unsigned char>& lists, LzmaSettings settings,
               std::vector<unsigned char>* packed, std::string* error) {
  // An empty result with true is an answer, not a failure: the caller then writes the table and
  // lists as they are. That happens over the size limit and when compressing gains nothing.
  packed->clear();
  const size_t unpacked = table.size() + lists.size();
  if (unpacked > SKP_PACKED_TABLE_LIMIT) return true;
  std::vector<unsigned char> columns(unpacked);
  // Regroups the table's bytes without changing their number, so the lists can follow at
  // table.size().
  if (!SkpTableToColumns(table.data(), static_cast<uint32_t>(table.size()), count,
                         columns.data())) {
    *error = "the table's records do not add up to its size";
    return false;
  }
  std::copy(lists.begin(), lists.end(),
            columns.begin() + static_cast<std::ptrdiff_t>(table.size()));
  // The header's dictionary bounds every distance the decoder takes, the table's too.
  settings.dictionary = std::min(settings.dictionary, RoundUpToDictionarySize(unpacked));
  std::vector<uint8_t> encoded;
  if (!EncodeBlock(settings, columns.data(), columns.size(), &encoded, error)) return false;
  // An equal size counts as no gain, so the packed form is strictly smaller whenever it is used.
  if (encoded.size() < unpacked) packed->assign(encoded.begin(), encoded.end());
  return true;
}

}  // namespace setupkit
