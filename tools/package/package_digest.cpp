#include "tools/package/package_digest.h"

#include <cstring>

#include "bootstrap/core/little_endian.h"

namespace setupkit {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;

uint64_t Rotate(uint64_t value, unsigned by) { return (value << by) | (value >> (64 - by)); }

uint64_t Mix(uint64_t value) {
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime1;
  value ^= value >> 32;
  return value;
}

}  // namespace

void PackageDigest::AddWord(uint64_t word) {
  wordSum_ += (word & 0xFFFF) + ((word >> 16) & 0xFFFF) + ((word >> 32) & 0xFFFF) + (word >> 48);
  uint64_t& lane = lanes_[words_ & 3];
  lane = Rotate(lane + word * kPrime2, 31) * kPrime1;
  ++words_;
}

void PackageDigest::Add(const void* input, size_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(input);
  uint64_t start = size_;
  size_ += count;
  // The field's bytes, where this call holds them, are taken in as zeros.
  unsigned char masked[8];
  bool touchesField =
      fieldOffset_ != 0 && start < fieldOffset_ + kChecksumFieldSize && fieldOffset_ < size_;
  auto byteAt = [&](size_t i) -> unsigned char {
    if (!touchesField) return bytes[i];
    uint64_t at = start + i;
    return at >= fieldOffset_ && at < fieldOffset_ + kChecksumFieldSize ? 0 : bytes[i];
  };
  size_t i = 0;
  while (pendingCount_ != 0 && i < count) {
    pending_[pendingCount_++] = byteAt(i++);
    if (pendingCount_ == 8) {
      AddWord(LeGet64(pending_));
      pendingCount_ = 0;
    }
  }
  if (!touchesField) {
    // The bulk: four words a round, each lane in a register of its own, in the order AddWord
    // takes them. The 16-bit words are summed in the 32-bit halves of two accumulators; a half
    // takes at most 4 * 0xFFFF a round, so they are emptied every 8192 rounds, long before one
    // could overflow.
    constexpr uint64_t kLowWords = 0x0000FFFF0000FFFFu;
    const size_t bulkStart = i;
    uint64_t l0 = lanes_[words_ & 3], l1 = lanes_[(words_ + 1) & 3], l2 = lanes_[(words_ + 2) & 3],
             l3 = lanes_[(words_ + 3) & 3];
    uint64_t even = 0, odd = 0;
    unsigned rounds = 0;
    auto load = [&](size_t at) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      return word;
    };
    auto step = [&](uint64_t& lane, uint64_t word) {
      even += word & kLowWords;
      odd += (word >> 16) & kLowWords;
      lane = Rotate(lane + word * kPrime2, 31) * kPrime1;
    };
    for (; i + 32 <= count; i += 32) {
      step(l0, load(i));
      step(l1, load(i + 8));
      step(l2, load(i + 16));
      step(l3, load(i + 24));
      if (++rounds == 8192) {
        wordSum_ += (even & 0xFFFFFFFF) + (even >> 32) + (odd & 0xFFFFFFFF) + (odd >> 32);
        even = odd = 0;
        rounds = 0;
      }
    }
    wordSum_ += (even & 0xFFFFFFFF) + (even >> 32) + (odd & 0xFFFFFFFF) + (odd >> 32);
    lanes_[words_ & 3] = l0;
    lanes_[(words_ + 1) & 3] = l1;
    lanes_[(words_ + 2) & 3] = l2;
    lanes_[(words_ + 3) & 3] = l3;
    words_ += (i - bulkStart) / 8;  // whole rounds of four: every lane keeps its turn
  }
  for (; i + 8 <= count; i += 8) {
    for (size_t k = 0; k < 8; ++k) masked[k] = byteAt(i + k);
    AddWord(LeGet64(masked));
  }
  for (; i < count; ++i) pending_[pendingCount_++] = byteAt(i);
}

uint32_t PackageDigest::ImageChecksum() const {
  uint64_t sum = wordSum_;
  // The last bytes, zero-filled to a whole word: an odd last byte is the low half of its word.
  for (size_t k = 0; k < pendingCount_; k += 2)
    sum += pending_[k] | (k + 1 < pendingCount_ ? unsigned{pending_[k + 1]} << 8 : 0u);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + size_);
}

uint64_t PackageDigest::ContentHash() const {
  uint64_t hash = size_ * kPrime1;
  for (uint64_t lane : lanes_) hash = Mix(hash ^ lane);
  for (size_t k = 0; k < pendingCount_; ++k)
    hash = Mix(hash ^ (uint64_t{pending_[k]} << (8 * k)) ^ k);
  return hash;
}

}  // namespace setupkit
