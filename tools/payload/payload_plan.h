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

// The payload's order list (entryOf: the entry index of each file, in the order of the bytes)
// and its filter list after it, by entry index (spans: each file's, in the same order);
// *filters gets the filter list's records.
std::vector<unsigned char> ListBytes(const std::vector<uint32_t>& entryOf,
                                     const std::vector<CodeSpan>& spans, uint32_t* filters);

// Whether file a's bytes go before b's: by extension (ASCII case folded), then name, then
// path, so that files of one kind sit together for the compressor.
bool KindBefore(const TreeEntry& a, const TreeEntry& b);

// The indices of the files in entries (folders left out) in the order their bytes go into the
// blocks, by KindBefore. entries keeps its own order.
std::vector<uint32_t> SolidOrder(const std::vector<TreeEntry>& entries);

// The LZMA properties byte for files (in the order of their bytes) with their spans of x86
// code: LzmaSettings::kCodeProps when the files with code hold more than half of the bytes,
// else kTextProps.
unsigned PropsFor(const std::vector<const TreeEntry*>& files, const std::vector<CodeSpan>& spans);

// The block a tree larger than one block of its level is cut into (the level's own block where
// that is smaller). Measured on 15 cores, level 9, Wine's DLL folder (575 MB): 0.953 x xz -9 in
// 32 MiB blocks, 0.930 x in 56 MiB and 0.923 x in 64 MiB; the install engine, decoding within
// its 224 MiB, takes five 32 MiB blocks at once, three of 56 MiB and two of 64 MiB, and
// installed in 3.9, 4.7 and 5.7 s. 56 MiB keeps three cores decoding for 2.3% less than 32.
// A tree that fits one block stays one block: Python's library (60 MB) is 10.2 MB as one block
// and 12.4 MB in four of 16 MiB, and installs no faster in four (its 1,400 files take the time).
constexpr uint32_t kPlannedBlock = 56u << 20;

struct BlockPlan {
  uint32_t blockSize = 0;   // uncompressed bytes of every block but the last
  uint32_t blockCount = 0;  // 0 when there are no bytes
  uint32_t dictionary = 0;  // LZMA dictionary: the level's, and no bigger than the block
};

// The blocks for totalSize bytes at level (0-9). authorBlockSize, when not 0, is the author's
// --block-size and is kept. Otherwise a tree up to the level's block (DefaultBlockSize) is one
// block, and a larger one is cut into blocks of kPlannedBlock, or of the level's block where
// that is smaller. Either way a tree smaller than one block is one block of its own size. False
// when the blocks would be too many for the format (an author's tiny size on a huge tree).
bool PlanBlocks(uint64_t totalSize, int level, uint32_t authorBlockSize, BlockPlan* plan);

}  // namespace setupkit

#endif
