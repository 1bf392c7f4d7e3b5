// One payload block compressed as a raw LZMA stream (no header: the properties are in the
// payload's header), by liblzma on the host or by lzma-dev's reference encoder where liblzma
// is not at hand (setupkit.exe). Both give streams that the kit's reference decoder reads.
#ifndef SETUPKIT_PAYLOAD_LZMA_BLOCK_H
#define SETUPKIT_PAYLOAD_LZMA_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace setupkit {

enum class LzmaEncoder { kLiblzma, kReference };

struct LzmaSettings {
  int level = 9;            // 0-9, as xz's presets
  uint32_t dictionary = 0;  // bytes; from the level and the block size
  LzmaEncoder encoder = LzmaEncoder::kLiblzma;
  // The properties byte, lc + 9 * (lp + 5 * pb), of every block and the packed table.
  unsigned props = kTextProps;
  // xz's own lc=3, lp=0, pb=2, best for text; and lc=1, lp=0, pb=0 for x86 programs after the
  // branch converter, 0.4% smaller on Wine's DLL folder (where lc=3, pb=2 is 0.5% smaller on
  // Python's library than lc=3, pb=0).
  static constexpr unsigned kTextProps = 3 + 9 * (0 + 5 * 2);
  static constexpr unsigned kCodeProps = 1 + 9 * (0 + 5 * 0);
};

// The encoders this build has; kLiblzma only where the build links liblzma.
bool HasEncoder(LzmaEncoder encoder);
LzmaEncoder DefaultEncoder();

// The dictionary of level (xz's preset sizes), never beyond what a block of blockSize uses:
// RoundUpToDictionarySize(blockSize) when that is smaller.
uint32_t DictionaryFor(int level, uint32_t blockSize);

// The smallest of 2^n and 2^n + 2^(n-1), the sizes LZMA tools give a dictionary, that holds
// size bytes: at least 4096, at most 3 GiB.
uint32_t RoundUpToDictionarySize(uint64_t size);

// Bytes one encoder needs for blocks of blockSize, buffers included.
uint64_t EncoderMemory(const LzmaSettings& settings, uint32_t blockSize);

// Compresses size bytes; false with *error set when the encoder fails. *out may come out no
// smaller than the input: the caller then stores the block.
bool EncodeBlock(const LzmaSettings& settings, const uint8_t* in, size_t size,
                 std::vector<uint8_t>* out, std::string* error);

}  // namespace setupkit

#endif
