// Encoder for the engine stream format (see bootstrap/core/expand.h for the codes and the window).
//
// A literal costs 9 bits and a copy of 2 to 17 bytes 17, whatever its length, so the smallest
// stream is a shortest path over the input offsets where the edges from offset i are one
// literal and copies of every length from 2 up to the longest copy available at i. The encoder
// models the window exactly as the expansion fills it: 4096 zero cells precede the output and
// are usable sources, copies may overlap their own output, and no copy starts at cell 0 (its
// position field would read as the end marker).
#ifndef SETUPKIT_ENCODER_H
#define SETUPKIT_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bootstrap/core/trailer.h"

namespace setupkit {

enum : unsigned {
  kLiteralBits = 9,
  kCopyBits = 17,
  kEndMarkerBits = 13,
  kMinCopy = 2,
  kMaxCopy = 17,
  kMaxDistance = 4096,
};

// The longest copy available at one offset: length 0 when no copy of 2 or more bytes exists,
// else 2 to 17 with the distance back (1 to 4096) of one source that gives it.
struct Match {
  uint8_t length = 0;
  uint16_t distance = 0;
};

// The largest input the encoders take: the largest package the bootstrap reads. Positions in
// the match finder are 32-bit, so a larger input would give a stream that does not expand back.
constexpr size_t kMaxEncoderInput = kMaxPackageSize;

// Below this many bytes per worker the input is searched on one thread.
constexpr size_t kMinParallelStretch = size_t{1} << 16;

// For every offset of the input, the longest copy available there. Uses a binary tree of the
// window's positions per two-byte prefix, with equal 17-byte strings merged, so its cost stays
// bounded on long runs and small alphabets. Stretches of stretch offsets (0: chosen from the
// input's size and the machine's cores) are searched on up to 8 threads; when threads cannot be
// started, on fewer, down to the calling one alone. The lengths found do not depend on the split.
std::vector<Match> FindLongestMatches(const uint8_t* data, size_t size, size_t stretch = 0);

// The smallest stream any parse of the input gives, end marker included. An input larger than
// kMaxEncoderInput gives an empty result, which is no stream (a stream has its end marker).
std::vector<uint8_t> CompressOptimal(const uint8_t* data, size_t size);

// The longest copy at every offset, a literal where there is none: the simple baseline. The
// same size limit.
std::vector<uint8_t> CompressGreedy(const uint8_t* data, size_t size);

// The window position field for a copy that starts distance bytes back at output offset.
// Never 0 for a match that FindLongestMatches returned.
unsigned WindowPosition(size_t offset, unsigned distance);

inline std::vector<uint8_t> CompressOptimal(const std::vector<uint8_t>& data) {
  return CompressOptimal(data.data(), data.size());
}

}  // namespace setupkit

#endif
