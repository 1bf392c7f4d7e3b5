#include "tools/codec/encoder.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace setupkit {
namespace {

constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
// Larger than the window, so that the slot of a position is never reused while it can match.
constexpr uint32_t kCyclic = 2 * kMaxDistance;

// The bytes the expansion sees behind each output offset: 4096 zero cells, then the input.
// Virtual position v holds output offset v - 4096.
std::vector<uint8_t> WindowAndInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kMaxDistance + size);
  bytes.assign(kMaxDistance, 0);
  bytes.insert(bytes.end(), data, data + size);
  return bytes;
}

// Finds the longest copies for a stretch of output offsets. A copy reaches back at most 4096
// bytes, so a finder that starts one window before its stretch sees exactly what a finder over
// the whole input would: stretches can be searched apart, in parallel.
class MatchFinder {
 public:
  explicit MatchFinder(const std::vector<uint8_t>& bytes)
      : bytes_(bytes), son_(2 * size_t{kCyclic}, kEmpty), head_(1 << 16, kEmpty) {}

  // Fills matches[i] for the output offsets i in [first, last).
  void Run(size_t first, size_t last, Match* matches) {
    // In virtual positions the stretch is [first + 4096, last + 4096): start a window before.
    const size_t end = bytes_.size();
    const size_t stop = std::min(end - 1, last + kMaxDistance);
    for (size_t v = first; v < stop; ++v) {
      unsigned limit = static_cast<unsigned>(std::min<size_t>(kMaxCopy, end - v));
      Match best;
      // Cell 0 holds the outputs at offsets 4095, 8191, ... (and the last zero cell before
      // the output), and no copy may start there: such positions never enter the tree.
      bool usableSource = (v + 1) % kMaxDistance != 0;
      if (usableSource) {
        InsertAndSearch(static_cast<uint32_t>(v), limit, &best);
      } else {
        Search(static_cast<uint32_t>(v), limit, &best);
      }
      if (v >= first + kMaxDistance) matches[v - kMaxDistance] = best;
    }
  }

 private:
  // The two subtrees of a position's node: smaller strings first, then larger.
  uint32_t* Children(uint32_t v) { return &son_[2 * static_cast<size_t>(v % kCyclic)]; }
  const uint32_t* Children(uint32_t v) const { return &son_[2 * static_cast<size_t>(v % kCyclic)]; }

  unsigned Bucket(uint32_t v) const { return (unsigned{bytes_[v]} << 8) | bytes_[v + 1]; }

  unsigned CommonLength(uint32_t a, uint32_t b, unsigned from, unsigned limit) const {
    const uint8_t* p = bytes_.data();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the lowest differing byte of the XOR is the first mismatch.
    for (; from + 8 <= limit; from += 8) {
      uint64_t x, y;
      std::memcpy(&x, p + a + from, 8);
      std::memcpy(&y, p + b + from, 8);
      if (x != y) return from + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
    }
#endif
    while (from < limit && p[a + from] == p[b + from]) ++from;
    return from;
  }

  static void Consider(uint32_t v, uint32_t candidate, unsigned length, Match* best) {
    if (length > best->length && length >= kMinCopy) {
      best->length = static_cast<uint8_t>(length);
      best->distance = static_cast<uint16_t>(v - candidate);
    }
  }

  bool Alive(uint32_t v, uint32_t candidate) const {
    return candidate != kEmpty && v - candidate <= kMaxDistance;
  }

  // Descends the bucket's tree toward v's string, making v its new root: the nodes smaller
  // than v hang to its left, the larger to its right, and a node equal to v up to the limit
  // is replaced by v. The search path passes v's neighbours in order, so the longest common
  // prefix found on it is the longest match in the tree.
  void InsertAndSearch(uint32_t v, unsigned limit, Match* best) {
    unsigned bucket = Bucket(v);
    uint32_t candidate = head_[bucket];
    head_[bucket] = v;
    uint32_t* smaller = Children(v);
    uint32_t* larger = smaller + 1;
    unsigned smallerLength = 0, largerLength = 0;
    for (;;) {
      if (!Alive(v, candidate)) {
        *smaller = *larger = kEmpty;
        return;
      }
      uint32_t* pair = Children(candidate);
      unsigned length = CommonLength(candidate, v, std::min(smallerLength, largerLength), limit);
      Consider(v, candidate, length, best);
      if (length == limit) {
        *smaller = pair[0];
        *larger = pair[1];
        return;
      }
      if (bytes_[candidate + length] < bytes_[v + length]) {
        *smaller = candidate;
        smaller = &pair[1];
        candidate = *smaller;
        smallerLength = length;
      } else {
        *larger = candidate;
        larger = &pair[0];
        candidate = *larger;
        largerLength = length;
      }
    }
  }

  // The same descent, leaving the tree as it is.
  void Search(uint32_t v, unsigned limit, Match* best) const {
    uint32_t candidate = head_[Bucket(v)];
    unsigned smallerLength = 0, largerLength = 0;
    while (Alive(v, candidate)) {
      const uint32_t* pair = Children(candidate);
      unsigned length = CommonLength(candidate, v, std::min(smallerLength, largerLength), limit);
      Consider(v, candidate, length, best);
      if (length == limit) return;
      if (bytes_[candidate + length] < bytes_[v + length]) {
        candidate = pair[1];
        smallerLength = length;
      } else {
        candidate = pair[0];
        largerLength = length;
      }
    }
  }

  const std::vector<uint8_t>& bytes_;
  std::vector<uint32_t> son_;
  std::vector<uint32_t> head_;
};

class BitWriter {
 public:
  void Put(uint32_t value, unsigned width) {
    for (unsigned bit = width; bit-- > 0;) {
      pending_ = static_cast<uint8_t>((unsigned{pending_} << 1) | ((value >> bit) & 1u));
      if (++count_ == 8) {
        out_.push_back(pending_);
        pending_ = 0;
        count_ = 0;
      }
    }
  }

  std::vector<uint8_t> Finish() {
    if (count_) out_.push_back(static_cast<uint8_t>(pending_ << (8 - count_)));
    count_ = 0;
    pending_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t pending_ = 0;
  unsigned count_ = 0;
};

// A parse: at each chosen offset either a literal (length 1) or a copy.
std::vector<uint8_t> EncodeParse(const uint8_t* data, size_t size,
                                 const std::vector<Match>& matches,
                                 const std::vector<uint8_t>& lengths) {
  BitWriter writer;
  for (size_t i = 0; i < size;) {
    unsigned length = lengths[i];
    if (length < kMinCopy) {
      writer.Put(1, 1);
      writer.Put(data[i], 8);
      ++i;
      continue;
    }
    unsigned position = WindowPosition(i, matches[i].distance);
    assert(position != 0 && length <= matches[i].length);
    writer.Put(0, 1);
    writer.Put(position, 12);
    writer.Put(length - kMinCopy, 4);
    i += length;
  }
  writer.Put(0, kEndMarkerBits);
  return writer.Finish();
}

}  // namespace

unsigned WindowPosition(size_t offset, unsigned distance) {
  return static_cast<unsigned>((offset + 1 + kMaxDistance - distance) % kMaxDistance);
}

std::vector<Match> FindLongestMatches(const uint8_t* data, size_t size, size_t stretch) {
  std::vector<uint8_t> bytes = WindowAndInput(data, size);
  std::vector<Match> matches(size);
  const size_t cores = std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
  if (stretch == 0) stretch = std::max<size_t>(kMinParallelStretch, (size + cores - 1) / cores);
  const size_t stretches = (size + stretch - 1) / stretch;
  const size_t workers = std::min(cores, stretches);
  // Each worker takes the next stretch left until none is, so the stretches get done by
  // however many threads could be started.
  std::atomic<size_t> next{0};
  auto work = [&]() {
    for (size_t k; (k = next.fetch_add(1)) < stretches;)
      MatchFinder(bytes).Run(k * stretch, std::min(size, (k + 1) * stretch), matches.data());
  };
  std::vector<std::thread> threads;
  for (size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a process limit): the ones started and this one go on
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  return matches;
}

std::vector<uint8_t> CompressOptimal(const uint8_t* data, size_t size) {
  if (size > kMaxEncoderInput) return {};
  std::vector<Match> matches = FindLongestMatches(data, size);
  // cost[i]: fewest bits for the input from offset i on; choice[i]: the step that gives it.
  std::vector<uint64_t> cost(size + 1, 0);
  std::vector<uint8_t> choice(size, 1);
  for (size_t i = size; i-- > 0;) {
    cost[i] = kLiteralBits + cost[i + 1];
    for (unsigned length = kMinCopy; length <= matches[i].length; ++length) {
      uint64_t viaCopy = kCopyBits + cost[i + length];
      if (viaCopy < cost[i]) {
        cost[i] = viaCopy;
        choice[i] = static_cast<uint8_t>(length);
      }
    }
  }
  return EncodeParse(data, size, matches, choice);
}

std::vector<uint8_t> CompressGreedy(const uint8_t* data, size_t size) {
  if (size > kMaxEncoderInput) return {};
  std::vector<Match> matches = FindLongestMatches(data, size);
  std::vector<uint8_t> choice(size, 1);
  for (size_t i = 0; i < size; ++i) choice[i] = std::max<uint8_t>(1, matches[i].length);
  return EncodeParse(data, size, matches, choice);
}

}  // namespace setupkit
