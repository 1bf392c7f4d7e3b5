#include "tests/support/reference_expand.h"

namespace {

template <typename Fetch>
class SlowBits {
 public:
  explicit SlowBits(Fetch fetch) : fetch_(fetch) {}

  unsigned Field(unsigned width) {
    unsigned value = 0;
    for (unsigned i = 0; i < width; ++i) {
      if (mask_ == 0x80) {
        current_ = fetch_();
        if (current_ < 0) return 0;
      }
      value = (value << 1) | ((current_ & mask_) ? 1u : 0u);
      mask_ >>= 1;
      if (mask_ == 0) mask_ = 0x80;
    }
    return value;
  }

 private:
  Fetch fetch_;
  unsigned mask_ = 0x80;
  int current_ = 0;
};

template <typename Fetch, typename Emit>
void Expand(Fetch fetch, Emit emit) {
  SlowBits<Fetch> bits(fetch);
  uint8_t window[4096] = {};
  unsigned at = 1;
  auto put = [&](uint8_t byte) {
    window[at] = byte;
    at = (at + 1) % 4096;
    return emit(byte);
  };
  for (;;) {
    if (bits.Field(1)) {
      if (!put(static_cast<uint8_t>(bits.Field(8)))) return;
      continue;
    }
    unsigned position = bits.Field(12);
    if (position == 0) return;
    unsigned length = bits.Field(4) + 2;
    for (unsigned i = 0; i < length; ++i)
      if (!put(window[(position + i) % 4096])) return;
  }
}

}  // namespace

std::vector<uint8_t> ReferenceExpand(const std::vector<uint8_t>& stream, size_t outputLimit,
                                     size_t* consumed) {
  std::vector<uint8_t> out;
  size_t next = 0;
  auto fetch = [&]() -> int { return next < stream.size() ? stream[next++] : -1; };
  auto emit = [&](uint8_t byte) {
    if (out.size() >= outputLimit) return false;
    out.push_back(byte);
    return true;
  };
  Expand(fetch, emit);
  if (consumed) *consumed = next;
  return out;
}

void ReferenceExpandStream(FILE* input, FILE* output) {
  auto fetch = [input]() -> int { return std::getc(input); };
  auto emit = [output](uint8_t byte) {
    std::putc(byte, output);
    return true;
  };
  Expand(fetch, emit);
}
