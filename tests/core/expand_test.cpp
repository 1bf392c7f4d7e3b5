#include "bootstrap/core/expand.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/bit_builder.h"
#include "tests/support/reference_expand.h"
#include "tests/support/test_files.h"

namespace {

struct ExpandCase {
  const char* name;
  Bytes stream;
  Bytes expected;
  long endPosition;  // where the input stands afterwards
};

class ExpandCases : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandCases, GivesTheBytesAndStopsAfterTheEndMarker) {
  const ExpandCase& c = GetParam();
  long end = -1;
  EXPECT_EQ(ExpandWithCore(c.stream, &end), c.expected);
  EXPECT_EQ(end, c.endPosition);
}

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

Bytes ThreeLettersThenLongCopy() {
  Bytes out = {0x61, 0x62, 0x63};
  for (int i = 0; i < 17; ++i) out.push_back(out[1 + i]);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, ExpandCases,
    testing::Values(
        ExpandCase{"EndMarkerAlone", {0x00, 0x00}, {}, 2},
        ExpandCase{"CopyOverlapsItsOutput", {0xA0, 0x80, 0x04, 0xC0, 0x00}, Repeat(0x41, 6), 5},
        ExpandCase{"CopyOfTwoAlternates",
                   {0xB0, 0xD8, 0x80, 0x02, 0x00, 0x00},
                   {0x61, 0x62, 0x61, 0x62},
                   6},
        ExpandCase{"LengthFieldFifteenGivesSeventeen",
                   BitBuilder().Literal(0x61).Literal(0x62).Literal(0x63).Copy(2, 15).End().bytes(),
                   ThreeLettersThenLongCopy(), 8},
        ExpandCase{"FreshWindowIsZero", {0x00, 0x28, 0x00, 0x00}, {0, 0}, 4},
        ExpandCase{"BytesAfterTheMarkerAreNotRead", {0x00, 0x00, 0xFF, 0xFF}, {}, 2},
        ExpandCase{"CutBeforeSecondLiteral", {0xA0}, {0x00}, 1},
        ExpandCase{"CutInSecondLiteral", {0xA0, 0xD0}, {0x41, 0x00}, 2},
        ExpandCase{"CutInTheEndMarker", {0xA0, 0xD0, 0x80}, {0x41, 0x42}, 3},
        ExpandCase{"WholeTwoLiterals", {0xA0, 0xD0, 0x80, 0x00}, {0x41, 0x42}, 4},
        ExpandCase{"CutInALengthFieldCopiesTwo",
                   BitBuilder().Literal(7).Put(0, 1).Put(1, 12).bytes(),
                   {7, 7, 7},
                   3},
        ExpandCase{"EmptyInput", {}, {}, 0}),
    [](const testing::TestParamInfo<ExpandCase>& info) { return info.param.name; });

// After 4095 bytes the write position wraps to cell 0; a copy from cell 4095 then reads cells
// 4095, 0 and 1, and cell 1 holds the copy's own first byte by then.
TEST(Expand, WritePositionWrapsAndCopiesReadTheirOwnBytes) {
  BitBuilder stream;
  Bytes expected;
  for (int i = 0; i < 4096; ++i) {
    uint8_t byte = static_cast<uint8_t>(i * 7 + 3);
    stream.Literal(byte);
    expected.push_back(byte);
  }
  stream.Copy(4095, 1).End();
  uint8_t at4094 = expected[4094], at4095 = expected[4095];
  expected.insert(expected.end(), {at4094, at4095, at4094});
  EXPECT_EQ(ExpandWithCore(stream.bytes()), expected);
}

// A copy whose position equals the write position takes the byte written 4096 bytes earlier.
TEST(Expand, CopyAtTheWritePositionReachesBackAFullWindow) {
  BitBuilder stream;
  Bytes expected;
  for (int i = 0; i < 4096 + 5; ++i) {
    stream.Literal(static_cast<uint8_t>(i));
    expected.push_back(static_cast<uint8_t>(i));
  }
  unsigned writePosition = (4096 + 5 + 1) % 4096;
  stream.Copy(writePosition, 0).End();
  expected.push_back(expected[expected.size() - 4096]);
  expected.push_back(expected[expected.size() - 4096]);
  EXPECT_EQ(ExpandWithCore(stream.bytes()), expected);
}

TEST(Expand, DigestCountsAndSumsWhatIsWritten) {
  Bytes stream = {0xA0, 0x80, 0x04, 0xC0, 0x00};
  EngineDigest digest;
  Bytes written = ExpandWithCore(stream, nullptr, &digest);
  EngineDigest expected;
  StartDigest(&expected);
  DigestBytes(&expected, written.data(), written.size());
  EXPECT_EQ(digest.size, 6u);
  EXPECT_TRUE(DigestsEqual(&digest, &expected));
  EXPECT_EQ(DigestValue(&expected), 0xAA1CDE7Eu);  // CRC-32 of "AAAAAA"
}

// Arbitrary streams, biased toward copies: the bootstrap's expansion and the bit-at-a-time
// reference agree on every byte and on where the input stands.
TEST(Expand, ArbitraryStreamsMatchTheReference) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    Bytes stream(1 + random() % 600);
    for (uint8_t& byte : stream) byte = static_cast<uint8_t>(random() | (round % 2 ? 0x80 : 0));
    size_t consumed = 0;
    Bytes expected = ReferenceExpand(stream, static_cast<size_t>(-1), &consumed);
    long end = -1;
    ASSERT_EQ(ExpandWithCore(stream, &end), expected) << "round " << round;
    ASSERT_EQ(end, static_cast<long>(consumed)) << "round " << round;
  }
}

// A stream of random codes whose output runs over several of the stretches in which the output
// is handed over (so that copies straddle every move of the window), with copies from every
// distance: 1 to 4 (which repeat their own output), 4096 and anything between.
Bytes LongRandomStream(uint32_t seed, size_t outputSize) {
  std::mt19937 random(seed);
  BitBuilder stream;
  size_t written = 0;
  while (written < outputSize) {
    if (random() % 3 == 0) {
      stream.Literal(static_cast<uint8_t>(random()));
      ++written;
      continue;
    }
    unsigned choice = random() % 8;
    unsigned distance = choice < 4 ? choice + 1 : choice == 4 ? 4096 : 1 + random() % 4096;
    unsigned position = (static_cast<unsigned>(written) + 1 - distance) & 0xFFF;
    if (position == 0) continue;  // that would be the end marker
    unsigned lengthField = random() % 16;
    stream.Copy(position, lengthField);
    written += lengthField + 2;
  }
  return stream.End().bytes();
}

TEST(Expand, LongStreamsMatchTheReference) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Bytes stream = LongRandomStream(seed, 200000 + seed * 4099);
    size_t consumed = 0;
    Bytes expected = ReferenceExpand(stream, static_cast<size_t>(-1), &consumed);
    long end = -1;
    ASSERT_EQ(ExpandWithCore(stream, &end), expected) << "seed " << seed;
    EXPECT_EQ(end, static_cast<long>(consumed)) << "seed " << seed;
  }
}

// The output goes into the stream's own buffer in stretches; buffers that fill at any point
// of a stretch, exactly at its end, or not at all, must each give every byte once, in order.
TEST(Expand, OutputStreamsOfAnyBufferSizeGetEveryByte) {
  Bytes stream = LongRandomStream(4, 70000);
  Bytes expected = ReferenceExpand(stream);
  struct Buffering {
    int mode;
    size_t size;
  };
  for (Buffering buffering :
       {Buffering{_IONBF, 0}, Buffering{_IOFBF, 2}, Buffering{_IOFBF, 3}, Buffering{_IOFBF, 4096},
        Buffering{_IOFBF, 32767}, Buffering{_IOFBF, 32768}, Buffering{_IOFBF, 32769},
        Buffering{_IOFBF, 1 << 20}}) {
    EngineDigest digest;
    Bytes written = ExpandWithCore(stream, nullptr, &digest, [&](FILE* out) {
      ASSERT_EQ(std::setvbuf(out, nullptr, buffering.mode, buffering.size), 0);
    });
    EXPECT_EQ(written, expected) << "buffer of " << buffering.size;
    EXPECT_EQ(digest.size, expected.size());
  }
}

}  // namespace
