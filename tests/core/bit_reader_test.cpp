#include "bootstrap/core/bit_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/test_files.h"

namespace {

// One read: a width of 0 stands for ReadBit.
struct Read {
  unsigned width;
  uint32_t expected;
};

struct ReaderCase {
  const char* name;
  Bytes input;
  std::vector<Read> reads;
  long endPosition;
  uint8_t endMask;
};

class BitReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(BitReaderCases, GivesFieldsMostSignificantBitFirst) {
  const ReaderCase& c = GetParam();
  ScratchFile file(c.input);
  FILE* stream = file.Open("rb");
  BitReader* reader = CreateBitReader(stream);
  for (size_t i = 0; i < c.reads.size(); ++i) {
    const Read& read = c.reads[i];
    uint32_t value =
        read.width == 0 ? static_cast<uint32_t>(ReadBit(reader)) : ReadBits(reader, read.width);
    EXPECT_EQ(value, read.expected) << "read " << i;
  }
  EXPECT_EQ(std::ftell(stream), c.endPosition);
  EXPECT_EQ(reader->bitMask, c.endMask);
  ReleaseBitReader(reader, 0);
  std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BitReaderCases,
    testing::Values(
        ReaderCase{
            "MixedWidthsAcrossBytes", {0xA5, 0x0F}, {{0, 1}, {3, 2}, {8, 0x50}, {4, 15}}, 2, 0x80},
        ReaderCase{"TwelveAfterFour", {0x12, 0x34}, {{4, 1}, {12, 0x234}}, 2, 0x80},
        ReaderCase{"Width32IsUnsigned", {0x80, 0x00, 0x00, 0x01}, {{32, 0x80000001u}}, 4, 0x80},
        ReaderCase{
            "EndDropsThePartialField", {0xFF}, {{4, 15}, {8, 0}, {0, 0}, {4, 0}, {1, 0}}, 1, 0x80},
        ReaderCase{"EmptyInputReadsZero", {}, {{0, 0}, {12, 0}}, 0, 0x80},
        ReaderCase{
            "NoFetchAfterBitZero", {0xF0, 0x0F, 0xAA}, {{8, 0xF0}, {4, 0}, {4, 15}}, 2, 0x80},
        ReaderCase{"StopsInsideAByte", {0xC3, 0x00}, {{3, 6}}, 1, 0x10},
        ReaderCase{"WidthAbove32ReadsAs32", {1, 2, 3, 4, 5}, {{40, 0x01020304u}}, 4, 0x80}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(BitReader, CreateAndReleaseLeaveTheStreamWhereItWas) {
  ScratchFile file({1, 2, 3, 4});
  FILE* stream = file.Open("rb");
  std::fseek(stream, 3, SEEK_SET);
  BitReader* reader = CreateBitReader(stream);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->bitMask, 0x80);
  EXPECT_EQ(reader->currentByte, 0);
  ReleaseBitReader(reader, 0);
  EXPECT_EQ(std::ftell(stream), 3);
  EXPECT_EQ(std::getc(stream), 4);
  std::fclose(stream);
}

// The reader takes several pending bits at once; every value and every stream position must
// be those of the plain rule: a field that the end of the input cuts reads as 0 and uses up
// the input.
TEST(BitReader, ManyFieldsMatchTheBitByBitRule) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    Bytes input(random() % 24);
    for (uint8_t& byte : input) byte = static_cast<uint8_t>(random());
    ScratchFile file(input);
    FILE* stream = file.Open("rb");
    BitReader* reader = CreateBitReader(stream);
    size_t bit = 0;
    const size_t totalBits = input.size() * 8;
    for (int read = 0; read < 40; ++read) {
      unsigned width = 1 + random() % 32;
      uint32_t expected = 0;
      if (bit + width <= totalBits) {
        for (unsigned i = 0; i < width; ++i, ++bit)
          expected = (expected << 1) | ((input[bit / 8] >> (7 - bit % 8)) & 1u);
      } else {
        bit = totalBits;
      }
      ASSERT_EQ(ReadBits(reader, width), expected) << "round " << round << " read " << read;
      ASSERT_EQ(std::ftell(stream), static_cast<long>((bit + 7) / 8));
    }
    ReleaseBitReader(reader, 0);
    std::fclose(stream);
  }
}

}  // namespace
