#include "package/trailer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_files.h"

namespace {

Bytes TrailerBytes(uint32_t engineOffset, uint32_t field1, uint32_t field2, uint32_t nameOffset,
                   const char* signature = "OrvSetup") {
  Bytes bytes(kTrailerSize);
  WriteLittleEndian32(&bytes[0], engineOffset);
  WriteLittleEndian32(&bytes[4], field1);
  WriteLittleEndian32(&bytes[8], field2);
  WriteLittleEndian32(&bytes[12], nameOffset);
  std::memcpy(&bytes[16], signature, kSignatureSize);
  return bytes;
}

Bytes Filler(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes DropLast(Bytes bytes, size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

struct SearchCase {
  const char* name;
  Bytes file;
  bool found;
  long trailerOffset;
  uint32_t engineOffset;
};

class FindTrailerCases : public testing::TestWithParam<SearchCase> {};

TEST_P(FindTrailerCases, FindsTheFirstSignatureInTheLastBytes) {
  const SearchCase& c = GetParam();
  ScratchFile file(c.file);
  FILE* stream = file.Open("rb");
  PackageTrailer trailer;
  std::memset(&trailer, 0xEE, sizeof trailer);
  long offset = -1;
  ASSERT_EQ(FindTrailer(stream, &trailer, &offset), c.found ? 1 : 0);
  if (c.found) {
    EXPECT_EQ(offset, c.trailerOffset);
    EXPECT_EQ(trailer.EngineOffset, c.engineOffset);
  } else {
    EXPECT_EQ(trailer.EngineOffset, 0xEEEEEEEEu) << "a failed search leaves the record alone";
  }
  std::fclose(stream);
}

const uint32_t kSeven = 7;

INSTANTIATE_TEST_SUITE_P(
    Search, FindTrailerCases,
    testing::Values(
        SearchCase{"AtTheEnd", Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0)}), true, 30000, kSeven},
        SearchCase{"FileOfExactlyTheWindow", Concat({Filler(kScanSize - 24), TrailerBytes(kSeven, 0, 0, 0)}),
                   true, kScanSize - 24, kSeven},
        SearchCase{"ShortFile", Concat({Filler(1000), TrailerBytes(kSeven, 0, 0, 0)}), false, 0, 0},
        SearchCase{"SignatureCutByTheEnd", DropLast(Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0)}), 1),
                   false, 0, 0},
        SearchCase{"LetterCaseCounts", Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0, "orvSetup")}),
                   false, 0, 0},
        SearchCase{"FrontCopyWins",
                   Concat({Filler(30000), TrailerBytes(1, 0, 0, 0), Filler(100), TrailerBytes(2, 0, 0, 0)}),
                   true, 30000, 1},
        SearchCase{"MostBytesAfterTheSignature",
                   Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0), Bytes(kLastScanPosition, 0x20)}),
                   true, 30000, kSeven},
        SearchCase{"OneByteTooManyAfterIt",
                   Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0), Bytes(kLastScanPosition + 1, 0x20)}),
                   false, 0, 0},
        SearchCase{"EmptyFile", {}, false, 0, 0}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST(Trailer, ReadsTheFourValuesLittleEndian) {
  const Bytes stored = Concat({{0x00, 0x7C, 0x00, 0x00, 0x22, 0x01, 0x02, 0x00, 0x6C, 0x27, 0x02, 0x00,
                                0x00, 0x00, 0x00, 0x00},
                               BytesOf("OrvSetup")});
  PackageTrailer trailer;
  ParseTrailer(stored.data(), &trailer);
  EXPECT_EQ(trailer.EngineOffset, 31744u);
  EXPECT_EQ(trailer.EngineField1, 131362u);
  EXPECT_EQ(trailer.EngineField2, 141164u);
  EXPECT_EQ(trailer.PackageNameOffset, 0u);
  unsigned char formatted[kTrailerSize];
  FormatTrailer(&trailer, formatted);
  EXPECT_EQ(Bytes(formatted, formatted + kTrailerSize), stored);
  EXPECT_EQ(ReadLittleEndian32(Bytes{0xFF, 0xFF, 0xFF, 0xFF}.data()), 0xFFFFFFFFu);
}

struct SeekCase {
  uint32_t offset;
  int result;
  long position;
};

TEST(Trailer, OffsetsAtOrPast2GiBMeanTheEndOfTheFile) {
  ScratchFile file(Filler(100));
  for (const SeekCase& c : {SeekCase{0, 1, 0}, SeekCase{99, 1, 99}, SeekCase{0x7FFFFFFFu, 1, 0x7FFFFFFF},
                            SeekCase{0x80000000u, 0, 100}, SeekCase{0xFFFFFFFFu, 0, 100}}) {
    FILE* stream = file.Open("rb");
    EXPECT_EQ(SeekToOffset(stream, c.offset), c.result) << c.offset;
    EXPECT_EQ(std::ftell(stream), c.position) << c.offset;
    if (c.result == 0) {
      EXPECT_EQ(std::getc(stream), EOF);
    }
    std::fclose(stream);
  }
}

struct SpliceCase {
  const char* name;
  std::string path;
  Bytes file;          // the name is read from offset 4
  uint32_t nameOffset;
  int result;
  std::string expected;  // the path afterwards, when it fits
};

class SpliceCases : public testing::TestWithParam<SpliceCase> {};

TEST_P(SpliceCases, PutsTheStoredNameAfterTheDirectory) {
  const SpliceCase& c = GetParam();
  ScratchFile file(c.file);
  FILE* stream = file.Open("rb");
  char path[kPathCapacity];
  std::memset(path, 'x', sizeof path);
  std::memcpy(path, c.path.c_str(), c.path.size() + 1);
  EXPECT_EQ(SpliceStoredName(stream, c.nameOffset, path, sizeof path), c.result);
  ASSERT_NE(std::memchr(path, 0, sizeof path), nullptr) << "the path is always terminated";
  if (c.result) {
    EXPECT_EQ(std::string(path), c.expected);
  } else {
    EXPECT_EQ(std::string(path).rfind("C:\\Disk1\\", 0), 0u) << "the directory stays";
  }
  std::fclose(stream);
}

Bytes NameFile(const std::string& name, bool terminated = true) {
  Bytes bytes = {'h', 'e', 'a', 'd'};
  bytes.insert(bytes.end(), name.begin(), name.end());
  if (terminated) bytes.push_back(0);
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
  return bytes;
}

Bytes Unterminated(const std::string& name) {
  Bytes bytes = {'h', 'e', 'a', 'd'};
  bytes.insert(bytes.end(), name.begin(), name.end());
  return bytes;
}

const std::string kProgram = "C:\\Disk1\\setup.exe";
const std::string kDirectory = "C:\\Disk1\\";  // 9 characters

INSTANTIATE_TEST_SUITE_P(
    Splice, SpliceCases,
    testing::Values(
        SpliceCase{"Plain", kProgram, NameFile("data.pkg"), 4, 1, "C:\\Disk1\\data.pkg"},
        SpliceCase{"NameWithBackslashes", kProgram, NameFile("sub\\data.pkg"), 4, 1, "C:\\Disk1\\sub\\data.pkg"},
        SpliceCase{"EmptyName", kProgram, NameFile(""), 4, 1, kDirectory},
        SpliceCase{"HighBytesAreCharacters", kProgram, NameFile("\xFF\x80.pkg"), 4, 1, "C:\\Disk1\\\xFF\x80.pkg"},
        SpliceCase{"NameEndsAtTheEndOfTheFile", kProgram, Unterminated("last"), 4, 1, "C:\\Disk1\\last"},
        SpliceCase{"OffsetPastTheEnd", kProgram, NameFile("x"), 5000, 1, kDirectory},
        SpliceCase{"OffsetAt2GiB", kProgram, NameFile("x"), 0x80000000u, 1, kDirectory},
        SpliceCase{"NoBackslashReadsNothing", "setup.exe", NameFile("data.pkg"), 4, 1, "setup.exe"},
        SpliceCase{"FillsTheBufferExactly", kProgram, NameFile(std::string(255 - 9, 'n')), 4, 1,
                   kDirectory + std::string(255 - 9, 'n')},
        SpliceCase{"OneCharacterTooMany", kProgram, NameFile(std::string(256 - 9, 'n')), 4, 0, ""},
        SpliceCase{"ThousandBytes", kProgram, NameFile(std::string(1000, 'n')), 4, 0, ""},
        SpliceCase{"LongNameWithoutTerminator", kProgram, Unterminated(std::string(1000, 'n')), 4, 0, ""}),
    [](const testing::TestParamInfo<SpliceCase>& info) { return info.param.name; });

TEST(Trailer, StoredNameReadsUpToItsZeroByte) {
  ScratchFile file(NameFile("data.pkg"));
  FILE* stream = file.Open("rb");
  char name[16];
  EXPECT_EQ(ReadStoredName(stream, 4, name, sizeof name), 8);
  EXPECT_STREQ(name, "data.pkg");
  EXPECT_EQ(std::ftell(stream), 4 + 9) << "the stream stands just past the zero byte";
  EXPECT_EQ(ReadStoredName(stream, 4, name, 8), -1);
  EXPECT_STREQ(name, "data.pk");
  std::fclose(stream);
}

}  // namespace
