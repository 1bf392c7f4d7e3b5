// The kit's x86 branch converter over any bytes. Properties: decoding fed in pieces (sizes
// taken from the first byte, 0 to 16 bytes) gives what decoding the whole stream gives, and
// that is what liblzma's x86 decoder gives; encoding in pieces is encoding whole, and decoding
// undoes it. (That encoding matches liblzma's the unit tests check.)
#include <lzma.h>

#include <algorithm>
#include <vector>

#include "kit/payload/x86_filter.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Whole(Bytes bytes, bool encoding) {
  SkpX86Whole(bytes.data(), bytes.size(), encoding);
  return bytes;
}

Bytes Pieces(const Bytes& bytes, bool encoding, size_t first, size_t rest) {
  SkpX86Filter filter;
  SkpX86Start(&filter, encoding);
  Bytes result(bytes.size() + SKP_X86_HELD_LIMIT);
  size_t at = 0, written = 0;
  for (size_t size = first; at < bytes.size(); size = rest) {
    size = std::min(size, bytes.size() - at);
    Bytes out(size + SKP_X86_HELD_LIMIT);
    size_t count = SkpX86Next(&filter, bytes.data() + at, size, out.data());
    FUZZ_CHECK(count <= size + SKP_X86_HELD_LIMIT && written + count <= bytes.size());
    std::copy(out.begin(), out.begin() + count, result.begin() + written);
    written += count;
    at += size;
  }
  written += SkpX86End(&filter, result.data() + written);
  FUZZ_CHECK(written == bytes.size());
  result.resize(written);
  return result;
}

// liblzma's x86 filter on bytes wrapped as uncompressed LZMA2 chunks (so that no LZMA work
// hides the filter's): control 1 (the first, resetting the dictionary) or 2, the size less one
// big-endian, the bytes; a zero byte ends the stream.
Bytes LiblzmaDecoded(const Bytes& bytes) {
  Bytes lzma2;
  for (size_t at = 0; at < bytes.size(); at += 65536) {
    size_t size = std::min<size_t>(65536, bytes.size() - at);
    lzma2.push_back(at == 0 ? 1 : 2);
    lzma2.push_back(static_cast<uint8_t>((size - 1) >> 8));
    lzma2.push_back(static_cast<uint8_t>(size - 1));
    lzma2.insert(lzma2.end(), bytes.begin() + at, bytes.begin() + at + size);
  }
  lzma2.push_back(0);
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 0);
  const lzma_filter chain[] = {
      {LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  FUZZ_CHECK(lzma_raw_decoder(&stream, chain) == LZMA_OK);
  Bytes output(bytes.size() + 1);
  stream.next_in = lzma2.data();
  stream.avail_in = lzma2.size();
  stream.next_out = output.data();
  stream.avail_out = output.size();
  lzma_ret ret;
  do ret = lzma_code(&stream, LZMA_FINISH);
  while (ret == LZMA_OK);
  FUZZ_CHECK(ret == LZMA_STREAM_END);
  output.resize(stream.total_out);
  lzma_end(&stream);
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  size_t first = data[0] & 15, rest = (data[0] >> 4) + 1;
  Bytes bytes(data + 1, data + size);
  Bytes decoded = Whole(bytes, false);
  FUZZ_CHECK(Pieces(bytes, false, first, rest) == decoded);
  FUZZ_CHECK(decoded == LiblzmaDecoded(bytes));
  Bytes encoded = Whole(bytes, true);
  FUZZ_CHECK(Pieces(bytes, true, first, rest) == encoded);
  FUZZ_CHECK(Whole(encoded, false) == bytes);
  return 0;
}
