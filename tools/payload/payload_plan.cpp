// The plan of a payload's blocks. The PE headers are read by the image reader of tools/pe; the
// dictionary sizes and the level's largest block come from the LZMA block code and the writer.
#include "tools/payload/payload_plan.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "bootstrap/core/little_endian.h"
#include "kit/payload/payload_format.h"
#include "kit/payload/x86_filter.h"
#include "tools/host/host_platform.h"
#include "tools/payload/lzma_block.h"
#include "tools/payload/payload_writer.h"
#include "tools/pe/pe_image.h"

namespace setupkit {

namespace {

// Settles how a payload's bytes are laid out before any are compressed: the order of the files,
// the spans that go through the x86 filter, the LZMA properties and the size of the blocks. Spans
// come from PE headers, and a span of size 0 means no filtering wherever spans are taken.
// SolidOrder's indices are what ListBytes expects as entryOf, and spans must run parallel to them.
// ReadFilteredSlice works on one slice at a time but starts the filter afresh at the span's start,
// so the result does not depend on where the blocks are cut.
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint32_t kSectionCode = 0x00000020, kSectionExecute = 0x20000000;

// A leading dot starts no extension: in "lib/.config" both name and dot are 4, so the result is
// empty. A dot in a folder's name, as in "v1.2/readme", fails the same test because it lies before
// name.
std::string FoldedExtension(const std::string& path) {
  size_t name = path.rfind('/');
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name) return std::string();
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    // Folding by hand touches ASCII letters alone, so the order of the files does not change with
    // the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension;
}

std::string BaseName(const std::string& path) {
  size_t name = path.rfind('/');
  return name == std::string::npos ? path : path.substr(name + 1);
}

}  // namespace

CodeSpan X86CodeSpan(const std::vector<uint8_t>& head, uint64_t fileSize) {
  PeImage image = ParsePeImage(head);
  CodeSpan span;
  if (!image.valid || (image.machine != kMachineI386 && image.machine != kMachineAmd64))
    return span;
  // Stays 0 until a section with stored bytes is found, so it also tells whether span.offset has
  // been set.
  uint64_t end = 0;
  for (const PeSection& section : image.sections) {
    if (!(section.characteristics & (kSectionCode | kSectionExecute))) continue;
    // Section offsets and sizes come from the file and may point past its end. Both ends are
    // clamped to fileSize, and a section left with no bytes is skipped.
    uint64_t start = std::min<uint64_t>(section.rawOffset, fileSize);
    uint64_t stop = std::min<uint64_t>(start + section.rawSize, fileSize);
    if (start == stop) continue;
    // Sections may come in any order: [0x400, 0x600) and then [0x200, 0x300) give offset 0x200 and
    // size 0x400. Whatever lies between two code sections falls inside the span as well.
    span.offset = end ? std::min(span.offset, start) : start;
    end = std::max(end, stop);
  }
  if (end) span.size = end - span.offset;
  return span;
}

CodeSpan FilteredSpan(const std::vector<uint8_t>& head, uint64_t fileSize) {
  CodeSpan span = X86CodeSpan(head, fileSize);
  // ListBytes writes the offset and size as 32-bit numbers, so a span that ends beyond them is
  // dropped whole, not cut.
  if (span.offset + span.size > UINT32_MAX) span = CodeSpan();
  return span;
}

bool ReadFilteredSlice(FILE* source, const CodeSpan& span, uint64_t from, uint64_t size,
                       unsigned char* into) {
  const uint64_t end = from + size;
  if (end <= span.offset || from >= span.offset + span.size) return true;
  // The filter runs from the span's start, where its positions count from, to the slice's end.
  const uint64_t a = std::max(from, span.offset) - span.offset;
  // Both ends count from the span's start. A span at 1000 of size 500 and the slice [1200, 1600)
  // give a = 200 and b = 500: the filter produces 0 to 500, and 200 to 500 land at the start of
  // into.
  const uint64_t b = std::min(end, span.offset + span.size) - span.offset;
  SkpX86Filter filter;
  SkpX86Start(&filter, 1);
  // The filter can hold bytes back from one call and give them out in a later one, so out has room
  // for more than a full input.
  std::vector<unsigned char> in(1u << 20), out(in.size() + SKP_X86_HELD_LIMIT);
  if (!SeekTo(source, span.offset)) return false;
  uint64_t fed = 0, emitted = 0;
  while (emitted < b) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(in.size(), span.size - fed));
    size_t got;
    if (take > 0) {
      if (std::fread(in.data(), 1, take, source) != take) return false;
      got = SkpX86Next(&filter, in.data(), take, out.data());
      fed += take;
    } else {
      // The whole span has been fed, so just the held bytes are left. Without the check for 0, a
      // filter with nothing more to give would keep this loop running for ever.
      got = SkpX86End(&filter, out.data());
      if (got == 0) return false;
    }
    // This round's output covers [emitted, emitted + got); only its overlap with [a, b) is copied,
    // and the output before a is thrown away.
    const uint64_t lo = std::max(a, emitted), hi = std::min(b, emitted + got);
    if (lo < hi)
      std::memcpy(into + (span.offset + lo - from), out.data() + (lo - emitted),
                  static_cast<size_t>(hi - lo));
    emitted += got;
  }
  return true;
}

std::vector<unsigned char> ListBytes(const std::vector<uint32_t>& entryOf,
                                     const std::vector<CodeSpan>& spans, uint32_t* filters) {
  std::vector<unsigned char> lists(entryOf.size() * SKP_ORDER_RECORD);
  std::vector<std::pair<uint32_t, CodeSpan>> filtered;
  for (size_t k = 0; k < entryOf.size(); ++k) {
    LePut32(lists.data() + k * SKP_ORDER_RECORD, entryOf[k]);
    if (spans[k].size) filtered.emplace_back(entryOf[k], spans[k]);
  }
  std::sort(filtered.begin(), filtered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [entry, span] : filtered) {
    unsigned char record[SKP_FILTER_RECORD];
    LePut32(record + SKP_FILTER_AT_ENTRY, entry);
    LePut32(record + SKP_FILTER_AT_METHOD, SKP_FILTER_X86);
    LePut32(record + SKP_FILTER_AT_START, static_cast<uint32_t>(span.offset));
    LePut32(record + SKP_FILTER_AT_SIZE, static_cast<uint32_t>(span.size));
    lists.insert(lists.end(), record, record + SKP_FILTER_RECORD);
  }
  *filters = static_cast<uint32_t>(filtered.size());
  return lists;
}

bool KindBefore(const TreeEntry& a, const TreeEntry& b) {
  std::string ea = FoldedExtension(a.path), eb = FoldedExtension(b.path);
  if (ea != eb) return ea < eb;
  std::string na = BaseName(a.path), nb = BaseName(b.path);
  if (na != nb) return na < nb;
  return a.path < b.path;
}

std::vector<uint32_t> SolidOrder(const std::vector<TreeEntry>& entries) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < entries.size(); ++i)
    if (!entries[i].directory) order.push_back(i);
  // Paths are unique, so the order is total and the same from any starting order.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return KindBefore(entries[a], entries[b]); });
  return order;
}

unsigned PropsFor(const std::vector<const TreeEntry*>& files, const std::vector<CodeSpan>& spans) {
  uint64_t all = 0, programs = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    all += files[k]->size;
    if (spans[k].size) programs += files[k]->size;
  }
  // Whole file sizes are compared, not the spans. Exactly half is not enough: 2 of 4 bytes gives
  // kTextProps, 3 of 5 gives kCodeProps, and an empty tree gives kTextProps.
  return programs > all / 2 ? LzmaSettings::kCodeProps : LzmaSettings::kTextProps;
}

bool PlanBlocks(uint64_t totalSize, int level, uint32_t authorBlockSize, BlockPlan* plan) {
  level = std::clamp(level, 0, 9);
  const uint64_t levelBlock = DefaultBlockSize(level);
  uint64_t block = authorBlockSize;
  if (!block)
    block = totalSize <= levelBlock ? levelBlock : std::min<uint64_t>(kPlannedBlock, levelBlock);
  // A tree smaller than a block is one block of its own size: the memory follows the data.
  block = std::min<uint64_t>(block, std::max<uint64_t>(totalSize, 4096));
  // Rounds up: 100 MiB in blocks of 56 MiB makes 2. The floor of 4096 above keeps the divisor from
  // being 0, and a total of 0 gives 4095 / 4096, so no blocks.
  const uint64_t count = (totalSize + block - 1) / block;
  // Bounds the block list's size in bytes, not just the count, to 32 bits.
  if (count > UINT32_MAX / SKP_BLOCK_RECORD) return false;
  plan->blockSize = static_cast<uint32_t>(block);
  plan->blockCount = static_cast<uint32_t>(count);
  plan->dictionary = DictionaryFor(level, plan->blockSize);
  return true;
}

}  // namespace setupkit
