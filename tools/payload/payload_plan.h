// How pack lays a tree out in its blocks: which files go through the x86 branch converter,
// the order of the files' bytes, and the size of the blocks. Pure functions of the tree and the
// options, so the same tree gives the same payload whatever the thread count.
#ifndef SETUPKIT_PAYLOAD_PLAN_H
#define SETUPKIT_PAYLOAD_PLAN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/payload/payload_tree.h"

namespace setupkit {

// Bytes from a file's start that X86CodeSpan needs: the headers of any real PE image.
constexpr size_t kX86CodeHeadSize = 4096;

// Where a file holds x86 code for the branch converter: in a PE image for i386 or amd64 (whose
// calls and jumps have the same form), the span of its code sections' stored bytes, from the
// first one's start to the last one's end. Filtering only there leaves the headers, resources
// and debug data as they are, which the converter would only disturb. size is 0 when the file
// has no such code. head is the file's first bytes, up to kX86CodeHeadSize, and fileSize its
// size; any bytes give an answer, within the file.
struct CodeSpan {
  uint64_t offset = 0, size = 0;
};
CodeSpan X86CodeSpan(const std::vector<uint8_t>& head, uint64_t fileSize);

// X86CodeSpan where the payload can state it (a span within the first 4 GiB), else none.
CodeSpan FilteredSpan(const std::vector<uint8_t>& head, uint64_t fileSize);

// Reads into into the bytes [from, from + size) of the open file source (already read there,
// as they are): those inside span are replaced by the filter's output, the filter run from the
// span's start, where its positions count from. False when the file cannot be read.
bool ReadFilteredSlice(FILE* source, const CodeSpan& span, uint64_t from, uint64_t size,
                       unsigned char* into);

// Whether file a's bytes go before b's: by extension (ASCII case folded), then name, then
// path, so that files of one kind sit together for the compressor.
bool KindBefore(const TreeEntry& a, const TreeEntry& b);

// The indices of the files in entries (folders left out) in the order their bytes go into the
// blocks, by KindBefore. entries keeps its own order.
std::vector<uint32_t> SolidOrder(const std::vector<TreeEntry>& entries);

// Cores a typical machine that installs has: a tree is shared among this many blocks where the
// block sizes allow, so that it packs and unpacks on all of them.
constexpr unsigned kTypicalCores = 8;
// Below this a block loses too much ratio for what another thread gains: cut into blocks of
// 16 MiB, a 52 MB library of Python sources compresses 12% larger than as one block, in 8 MiB
// blocks 17% larger.
constexpr uint32_t kSmallestPlannedBlock = 16u << 20;

struct BlockPlan {
  uint32_t blockSize = 0;   // uncompressed bytes of every block but the last
  uint32_t blockCount = 0;  // 0 when there are no bytes
  uint32_t dictionary = 0;  // LZMA dictionary: the level's, and no bigger than the block
};

// The blocks for totalSize bytes at level (0-9). authorBlockSize, when not 0, is the author's
// --block-size and is kept. Otherwise the tree is shared among cores blocks, each rounded up to
// a dictionary size, at least kSmallestPlannedBlock and at most the level's largest block.
// Either way a tree smaller than one block is one block of its own size. False when the blocks
// would be too many for the format (an author's tiny size on a huge tree).
bool PlanBlocks(uint64_t totalSize, int level, uint32_t authorBlockSize, BlockPlan* plan,
                unsigned cores = kTypicalCores);

}  // namespace setupkit

#endif
