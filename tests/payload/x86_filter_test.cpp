// The x86 branch converter: encoding and decoding undo each other on any bytes, a stream fed
// in chunks of any size (cut at every offset of an instruction) converts exactly as a whole
// one, and in the host build both directions agree with liblzma's x86 filter, on crafted
// bytes and on real PE images.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/payload/x86_filter.h"
#include "tests/support/test_files.h"

#ifdef SETUP_TEST_LIBLZMA
#include <lzma.h>
#endif

namespace {

Bytes Whole(Bytes bytes, bool encoding) {
  SkpX86Whole(bytes.data(), bytes.size(), encoding);
  return bytes;
}

// Fed in pieces of the given sizes, repeated until the bytes run out; in place when asked.
Bytes Chunked(const Bytes& bytes, bool encoding, const std::vector<size_t>& pieces, bool inPlace) {
  SkpX86Filter filter;
  SkpX86Start(&filter, encoding);
  Bytes result, out;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    size_t size = std::min(pieces[i % pieces.size()], bytes.size() - at);
    out.assign(size + SKP_X86_HELD_LIMIT, 0);
    if (inPlace) std::copy(bytes.begin() + at, bytes.begin() + at + size, out.begin());
    size_t written =
        SkpX86Next(&filter, inPlace ? out.data() : bytes.data() + at, size, out.data());
    EXPECT_LE(written, size + SKP_X86_HELD_LIMIT);
    result.insert(result.end(), out.begin(), out.begin() + written);
    at += size;
  }
  out.assign(SKP_X86_HELD_LIMIT, 0);
  size_t held = SkpX86End(&filter, out.data());
  result.insert(result.end(), out.begin(), out.begin() + held);
  return result;
}

// Bytes dense in what the converter looks at: marks, top-like bytes, and marks close together
// so that every state of the mask is met.
Bytes Crafted(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const uint8_t kAlphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0x01, 0xFE, 0x8B, 0x55};
  Bytes bytes(size);
  for (uint8_t& b : bytes)
    b = random() % 3 ? kAlphabet[random() % sizeof kAlphabet] : static_cast<uint8_t>(random());
  return bytes;
}

Bytes Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// x86 code's shape: calls and jumps to near targets among other bytes.
Bytes Calls(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    if (random() % 4 == 0) {
      int32_t target = static_cast<int32_t>(random() % 200000) - 100000;
      bytes.push_back(random() % 2 ? 0xE8 : 0xE9);
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(target >> (8 * i)));
    } else {
      bytes.push_back(static_cast<uint8_t>(random()));
    }
  }
  bytes.resize(size);
  return bytes;
}

struct Sample {
  const char* name;
  Bytes bytes;
};

std::vector<Sample> Samples() {
  return {{"empty", {}},
          {"shorter_than_an_instruction", {0xE8, 0x00, 0x00, 0xFF}},
          {"one_call", {0xE8, 0x10, 0x00, 0x00, 0x00}},
          {"call_at_the_end", {0x90, 0x90, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF}},
          {"marks_back_to_back", Bytes(64, 0xE8)},
          {"crafted", Crafted(20000, 1)},
          {"noise", Noise(20000, 2)},
          {"calls", Calls(20000, 3)}};
}

TEST(X86Filter, DecodingUndoesEncoding) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    Bytes encoded = Whole(sample.bytes, true);
    EXPECT_EQ(Whole(encoded, false), sample.bytes);
  }
  // Calls to one function from many places read alike once encoded: that is the gain.
  Bytes code;
  for (uint32_t at = 0; at < 50; ++at) {
    uint32_t relative = 0x1000 - (at * 5 + 5);
    code.insert(code.end(),
                {0xE8, static_cast<uint8_t>(relative), static_cast<uint8_t>(relative >> 8),
                 static_cast<uint8_t>(relative >> 16), static_cast<uint8_t>(relative >> 24)});
  }
  Bytes encoded = Whole(code, true);
  for (size_t at = 0; at + 5 <= encoded.size(); at += 5)
    EXPECT_EQ(Bytes(encoded.begin() + at + 1, encoded.begin() + at + 5),
              (Bytes{0x00, 0x10, 0x00, 0x00}))
        << "at " << at;
}

TEST(X86Filter, ChunksConvertAsTheWholeStream) {
  // The first piece cuts the stream at offsets 0 to 8 (inside and after a five-byte
  // instruction); tiny pieces hold bytes back across several calls.
  std::vector<std::vector<size_t>> patterns;
  for (size_t first = 0; first <= 8; ++first) patterns.push_back({first, 4096});
  for (size_t tiny = 1; tiny <= 7; ++tiny) patterns.push_back({tiny});
  patterns.push_back({3, 1, 4, 1, 5, 9, 2, 6});
  for (const Sample& sample : Samples()) {
    for (bool encoding : {false, true}) {
      Bytes whole = Whole(sample.bytes, encoding);
      for (const std::vector<size_t>& pieces : patterns) {
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(std::string(sample.name) + (encoding ? " encoding" : " decoding") +
                       " pieces from " + std::to_string(pieces[0]) + (inPlace ? " in place" : ""));
          EXPECT_EQ(Chunked(sample.bytes, encoding, pieces, inPlace), whole);
        }
      }
    }
  }
}

#ifdef SETUP_TEST_LIBLZMA

// liblzma's x86 filter alone, through a raw chain that ends in LZMA2 at its fastest preset:
// the data goes through the chain one way and through LZMA2 alone the other.
Bytes RawCode(const Bytes& input, const lzma_filter* filters, bool encoder, size_t capacity) {
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret ret = encoder ? lzma_raw_encoder(&stream, filters) : lzma_raw_decoder(&stream, filters);
  EXPECT_EQ(ret, LZMA_OK);
  Bytes output(capacity);
  stream.next_in = input.data();
  stream.avail_in = input.size();
  stream.next_out = output.data();
  stream.avail_out = output.size();
  // A call may return before the end: at most a few megabytes go through each.
  do ret = lzma_code(&stream, LZMA_FINISH);
  while (ret == LZMA_OK && stream.avail_out > 0);
  EXPECT_EQ(ret, LZMA_STREAM_END);
  output.resize(stream.total_out);
  lzma_end(&stream);
  return output;
}

Bytes Liblzma(const Bytes& input, bool encoding) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 0);
  const lzma_filter withX86[] = {
      {LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_filter lzma2[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  size_t packed = input.size() + input.size() / 2 + 65536;
  if (encoding) return RawCode(RawCode(input, withX86, true, packed), lzma2, false, input.size());
  return RawCode(RawCode(input, lzma2, true, packed), withX86, false, input.size());
}

void ExpectLikeLiblzma(const Bytes& bytes, const std::string& name) {
  SCOPED_TRACE(name);
  Bytes encoded = Liblzma(bytes, true);
  EXPECT_TRUE(Whole(bytes, true) == encoded) << "encoding differs";
  EXPECT_TRUE(Whole(encoded, false) == bytes) << "decoding liblzma's encoding";
  EXPECT_TRUE(Whole(bytes, false) == Liblzma(bytes, false)) << "decoding differs";
  EXPECT_TRUE(Chunked(encoded, false, {4093, 7, 1}, false) == bytes) << "decoding in chunks";
}

TEST(X86Filter, AgreesWithLiblzma) {
  for (const Sample& sample : Samples()) ExpectLikeLiblzma(sample.bytes, sample.name);
  for (unsigned seed = 10; seed < 20; ++seed)
    ExpectLikeLiblzma(Crafted(3000 + seed * 97, seed), "crafted " + std::to_string(seed));
}

// PE images of the win32 build and Wine's i386 DLLs where they are installed: every n-th file,
// up to a few tens of megabytes.
TEST(X86Filter, AgreesWithLiblzmaOnPeImages) {
  std::vector<std::filesystem::path> images;
  for (const char* folder :
       {SETUP_TEST_WIN32_BUILD_DIR, "/usr/lib/i386-linux-gnu/wine/i386-windows"}) {
    std::error_code error;
    if (!*folder || !std::filesystem::is_directory(folder, error)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::string extension = it->path().extension().string();
      if (it->is_regular_file(error) && (extension == ".dll" || extension == ".exe"))
        images.push_back(it->path());
    }
  }
  if (images.empty()) GTEST_SKIP() << "no PE images here";
  std::sort(images.begin(), images.end());
  size_t step = std::max<size_t>(1, images.size() / 60), total = 0;
  for (size_t i = 0; i < images.size() && total < (40u << 20); i += step) {
    Bytes bytes = ReadFileBytes(images[i].string());
    total += bytes.size();
    ExpectLikeLiblzma(bytes, images[i].string());
  }
}

#endif

}  // namespace
