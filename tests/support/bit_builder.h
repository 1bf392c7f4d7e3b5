// Writes bit fields most significant bit first, for hand-made engine streams in tests.
#ifndef SETUP_TESTS_BIT_BUILDER_H
#define SETUP_TESTS_BIT_BUILDER_H

#include <cstdint>
#include <vector>

class BitBuilder {
 public:
  BitBuilder& Put(uint32_t value, unsigned width) {
    for (unsigned bit = width; bit-- > 0;) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> bit) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (count_ % 8));
      ++count_;
    }
    return *this;
  }
  BitBuilder& Literal(uint8_t value) { return Put(1, 1).Put(value, 8); }
  BitBuilder& Copy(unsigned position, unsigned lengthField) {
    return Put(0, 1).Put(position, 12).Put(lengthField, 4);
  }
  BitBuilder& End() { return Put(0, 13); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  unsigned count_ = 0;
};

#endif
