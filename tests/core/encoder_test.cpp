#include "tools/codec/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/reference_expand.h"
#include "tests/support/test_files.h"

namespace {

using setupkit::CompressGreedy;
using setupkit::CompressOptimal;

Bytes Random(size_t size, unsigned alphabet, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % alphabet);
  return bytes;
}

Bytes Period(size_t size, size_t period) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>("setup-kit"[i % period]);
  return bytes;
}

Bytes Mixed(size_t size) {
  Bytes bytes = Random(size, 256, 3);
  for (size_t i = 0; i + 64 < size; i += 1000)
    std::fill(bytes.begin() + i, bytes.begin() + i + 64, 0);
  for (size_t i = 500; i + 300 < size; i += 2000)
    std::copy(bytes.begin() + i - 300, bytes.begin() + i, bytes.begin() + i);
  return bytes;
}

struct RoundTripCase {
  const char* name;
  Bytes input;
};

class EncoderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(EncoderRoundTrip, ExpandsBackToTheInput) {
  const Bytes& input = GetParam().input;
  Bytes stream = CompressOptimal(input);
  ASSERT_EQ(ExpandWithCore(stream), input);
  EXPECT_LE(stream.size(), CompressGreedy(input.data(), input.size()).size());
}

INSTANTIATE_TEST_SUITE_P(
    Generated, EncoderRoundTrip,
    testing::Values(RoundTripCase{"Empty", {}}, RoundTripCase{"OneByte", {0x41}},
                    RoundTripCase{"OneZero", {0}}, RoundTripCase{"Zeros", Bytes(10000, 0)},
                    RoundTripCase{"RunOfOneByte", Bytes(20000, 0xAB)},
                    RoundTripCase{"TwoLetters", Random(30000, 2, 1)},
                    RoundTripCase{"Random", Random(20000, 256, 2)},
                    RoundTripCase{"ShortPeriod", Period(12000, 3)},
                    RoundTripCase{"WindowMinusOne", Random(4095, 4, 4)},
                    RoundTripCase{"Window", Random(4096, 4, 5)},
                    RoundTripCase{"WindowPlusOne", Random(4097, 4, 6)},
                    RoundTripCase{"Mixed", Mixed(100000)}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Real libraries, where Wine's are installed.
TEST(Encoder, RoundTripsRealLibraries) {
  const std::string folder = "/usr/lib/i386-linux-gnu/wine/i386-windows/";
  int tried = 0;
  for (const char* name : {"lz32.dll", "version.dll", "cabinet.dll"}) {
    Bytes library = ReadFileBytes(folder + name);
    if (library.empty()) continue;
    ++tried;
    Bytes stream = CompressOptimal(library);
    EXPECT_EQ(ExpandWithCore(stream), library) << name;
    EXPECT_LT(stream.size(), library.size()) << name;
  }
  if (tried == 0) GTEST_SKIP() << "no libraries under " << folder;
}

// The longest copy at each offset, found by trying every window position against a window
// simulated cell by cell, as the expansion fills it; a copy reads the cells it has just
// written itself.
std::vector<unsigned> LongestCopiesByTrial(const Bytes& input) {
  std::vector<unsigned> longest(input.size(), 0);
  uint8_t window[4096] = {};
  unsigned writePosition = 1;
  for (size_t i = 0; i < input.size(); ++i) {
    unsigned limit = static_cast<unsigned>(std::min<size_t>(17, input.size() - i));
    for (unsigned position = 1; position < 4096; ++position) {
      unsigned length = 0;
      for (; length < limit; ++length) {
        unsigned cell = (position + length) % 4096;
        unsigned writtenAt = (cell + 4096 - writePosition) % 4096;
        uint8_t value = writtenAt < length ? input[i + writtenAt] : window[cell];
        if (value != input[i + length]) break;
      }
      if (length >= 2) longest[i] = std::max(longest[i], length);
    }
    window[writePosition] = input[i];
    writePosition = (writePosition + 1) % 4096;
  }
  return longest;
}

size_t ShortestStreamBytes(const Bytes& input) {
  std::vector<unsigned> longest = LongestCopiesByTrial(input);
  std::vector<uint64_t> bits(input.size() + 1, 0);
  for (size_t i = input.size(); i-- > 0;) {
    bits[i] = 9 + bits[i + 1];
    for (unsigned length = 2; length <= longest[i]; ++length)
      bits[i] = std::min<uint64_t>(bits[i], 17 + bits[i + length]);
  }
  return static_cast<size_t>((bits[0] + 13 + 7) / 8);
}

TEST(Encoder, IsAsSmallAsTheShortestPath) {
  std::vector<Bytes> inputs = {{},           {0},           {0, 0},       {1, 0, 0, 0},
                               Bytes(40, 0), Period(50, 2), Period(61, 9)};
  for (unsigned seed = 0; seed < 60; ++seed)
    inputs.push_back(Random(1 + seed * 5, 2 + seed % 5, seed));
  // Past the first window, cell 0 holds real output that no copy may start from.
  inputs.push_back(Random(4600, 3, 99));
  inputs.push_back(Period(4400, 4));
  for (const Bytes& input : inputs) {
    Bytes stream = CompressOptimal(input);
    ASSERT_EQ(ReferenceExpand(stream), input) << "size " << input.size();
    ASSERT_EQ(stream.size(), ShortestStreamBytes(input)) << "size " << input.size();
  }
}

// Every stretch size gives the same lengths: one thread, a few, and many short stretches.
TEST(Encoder, FindsTheLongestCopyAtEveryOffset) {
  for (const Bytes& input :
       {Random(600, 2, 5), Random(9000, 3, 8), Period(4300, 7), Bytes(4200, 0)}) {
    std::vector<unsigned> expected = LongestCopiesByTrial(input);
    for (size_t stretch : {size_t{0}, size_t{1000}, size_t{4096}, size_t{7}}) {
      std::vector<setupkit::Match> matches =
          setupkit::FindLongestMatches(input.data(), input.size(), stretch);
      ASSERT_EQ(matches.size(), input.size());
      for (size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(matches[i].length, expected[i]) << "offset " << i << " stretch " << stretch;
        if (matches[i].length) {
          ASSERT_NE(setupkit::WindowPosition(i, matches[i].distance), 0u);
        }
      }
    }
  }
}

}  // namespace
