// The two encoders behind one call. Each block is compressed on its own, on one thread, so the
// output depends on the bytes and the settings alone, whatever the number of threads.
#include "tools/payload/lzma_block.h"

#include <algorithm>

extern "C" {
#include "LzmaEnc.h"
}
#ifdef SETUP_HAVE_LIBLZMA
#include <lzma.h>
#endif

namespace setupkit {

namespace {

void* Allocate(void*, size_t size) { return ::operator new(size, std::nothrow); }
void Release(void*, void* address) { ::operator delete(address); }
ISzAlloc gAllocator = {Allocate, Release};

bool EncodeReference(const LzmaSettings& settings, const uint8_t* in, size_t size,
                     std::vector<uint8_t>* out, std::string* error) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = settings.level;
  props.dictSize = settings.dictionary;
  props.lc = static_cast<int>(settings.props % 9);
  props.lp = static_cast<int>(settings.props / 9 % 5);
  props.pb = static_cast<int>(settings.props / 45);
  props.numThreads = 1;
  props.writeEndMark = 0;
  if (settings.level >= 7) props.fb = 273;  // xz's "nice length" at its top presets
  out->resize(size + size / 3 + 128);
  SizeT outSize = out->size();
  Byte encodedProps[LZMA_PROPS_SIZE];
  SizeT propsSize = LZMA_PROPS_SIZE;
  SRes result = LzmaEncode(out->data(), &outSize, in, size, &props, encodedProps, &propsSize, 0,
                           nullptr, &gAllocator, &gAllocator);
  if (result == SZ_ERROR_OUTPUT_EOF) {
    out->assign(in, in + size);  // no smaller: stored
    return true;
  }
  if (result != SZ_OK) {
    *error =
        result == SZ_ERROR_MEM ? "out of memory in the LZMA encoder" : "the LZMA encoder failed";
    return false;
  }
  out->resize(outSize);
  return true;
}

#ifdef SETUP_HAVE_LIBLZMA
bool PresetOptions(const LzmaSettings& settings, lzma_options_lzma* options) {
  if (lzma_lzma_preset(options, static_cast<uint32_t>(settings.level))) return false;
  options->dict_size = settings.dictionary;
  options->lc = settings.props % 9;
  options->lp = settings.props / 9 % 5;
  options->pb = settings.props / 45;
  // Level 9's nice length of 64 raised to 128: of 64, 96, 128, 192 and 273, the smallest or
  // within 0.01% of it on Wine's DLL folder (-0.19%), Python's library (-0.23%) and a tree of
  // 20,000 small files (-1.5%), for about 3% more time.
  if (settings.level == 9) options->nice_len = 128;
  return true;
}

bool EncodeLiblzma(const LzmaSettings& settings, const uint8_t* in, size_t size,
                   std::vector<uint8_t>* out, std::string* error) {
  lzma_options_lzma options;
  if (!PresetOptions(settings, &options)) {
    *error = "liblzma has no preset " + std::to_string(settings.level);
    return false;
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  out->resize(size + size / 3 + 128);
  size_t outSize = 0;
  lzma_ret result =
      lzma_raw_buffer_encode(filters, nullptr, in, size, out->data(), &outSize, out->size());
  if (result == LZMA_BUF_ERROR) {
    out->assign(in, in + size);
    return true;
  }
  if (result != LZMA_OK) {
    *error = result == LZMA_MEM_ERROR ? "out of memory in liblzma"
                                      : "liblzma failed (code " + std::to_string(result) + ")";
    return false;
  }
  out->resize(outSize);
  return true;
}
#endif

}  // namespace

bool HasEncoder(LzmaEncoder encoder) {
#ifdef SETUP_HAVE_LIBLZMA
  (void)encoder;
  return true;
#else
  return encoder == LzmaEncoder::kReference;
#endif
}

LzmaEncoder DefaultEncoder() {
  return HasEncoder(LzmaEncoder::kLiblzma) ? LzmaEncoder::kLiblzma : LzmaEncoder::kReference;
}

uint32_t DictionaryFor(int level, uint32_t blockSize) {
  // xz's presets: 0 256 KiB, 1 1 MiB, 2 2 MiB, 3-4 4 MiB, 5-6 8 MiB, 7 16 MiB, 8 32 MiB, 9 64 MiB.
  static const uint32_t kSizes[10] = {256u << 10, 1u << 20, 2u << 20,  4u << 20,  4u << 20,
                                      8u << 20,   8u << 20, 16u << 20, 32u << 20, 64u << 20};
  // No dictionary larger than a block: a block is compressed alone.
  return std::min(kSizes[std::clamp(level, 0, 9)], RoundUpToDictionarySize(blockSize));
}

uint32_t RoundUpToDictionarySize(uint64_t size) {
  uint64_t power = 4096;
  while (power < size) {
    if (power + power / 2 >= size || power == (2ull << 30))
      return static_cast<uint32_t>(power + power / 2);
    power <<= 1;
  }
  return static_cast<uint32_t>(power);
}

uint64_t EncoderMemory(const LzmaSettings& settings, uint32_t blockSize) {
  uint64_t buffers = uint64_t{blockSize} * 2 + blockSize / 3;
#ifdef SETUP_HAVE_LIBLZMA
  if (settings.encoder == LzmaEncoder::kLiblzma) {
    lzma_options_lzma options;
    if (PresetOptions(settings, &options)) {
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
      uint64_t need = lzma_raw_encoder_memusage(filters);
      if (need != UINT64_MAX) return need + buffers;
    }
  }
#endif
  // The binary-tree match finder: a hash table and two links per dictionary position.
  return uint64_t{settings.dictionary} * 23 / 2 + (4u << 20) + buffers;
}

bool EncodeBlock(const LzmaSettings& settings, const uint8_t* in, size_t size,
                 std::vector<uint8_t>* out, std::string* error) {
#ifdef SETUP_HAVE_LIBLZMA
  if (settings.encoder == LzmaEncoder::kLiblzma)
    return EncodeLiblzma(settings, in, size, out, error);
#endif
  return EncodeReference(settings, in, size, out, error);
}

}  // namespace setupkit
