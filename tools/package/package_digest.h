// Digests of a package taken while it is written and again while it is read back: the PE image
// checksum (the value Windows computes over the whole file) and a 64-bit hash of the contents
// for the comparison. Both skip the four bytes of the image's CheckSum field, which pack fills
// in after everything else, so the same bytes give the same digests before and after.
#ifndef SETUPKIT_PACKAGE_DIGEST_H
#define SETUPKIT_PACKAGE_DIGEST_H

#include <cstddef>
#include <cstdint>

namespace setupkit {

// Bytes of the image's CheckSum field.
constexpr uint64_t kChecksumFieldSize = 4;

class PackageDigest {
 public:
  // fieldOffset: file offset of the CheckSum field, or 0 when the file has none (every byte is
  // then taken in).
  explicit PackageDigest(uint64_t fieldOffset = 0) : fieldOffset_(fieldOffset) {}

  // Takes in the next count bytes of the file, in file order; any split into calls gives the
  // same result.
  void Add(const void* input, size_t count);

  uint64_t size() const { return size_; }
  // The image checksum: the 16-bit little-endian words of the file, the field read as 0 and an
  // odd last byte as the low half of a word, summed with the carries folded back in, plus the
  // file size (modulo 2^32).
  uint32_t ImageChecksum() const;
  // Depends on every byte and its position (except the field's).
  uint64_t ContentHash() const;

 private:
  void AddWord(uint64_t word);

  uint64_t fieldOffset_;
  uint64_t size_ = 0;
  uint64_t wordSum_ = 0;  // the 16-bit words, summed without folding
  uint64_t lanes_[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                        0x27D4EB2F165667C5u};
  uint64_t words_ = 0;
  unsigned char pending_[8] = {};
  size_t pendingCount_ = 0;
};

}  // namespace setupkit

#endif
