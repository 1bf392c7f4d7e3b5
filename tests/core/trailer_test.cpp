#include "bootstrap/core/trailer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <functional>

#include "bootstrap/core/little_endian.h"
#include "tests/support/certificate_table.h"
#include "tests/support/test_files.h"

namespace {

// Takes the bytes by value, so the caller's copy keeps its length. The count must not exceed the
// size, because the unsigned subtraction would wrap to a huge length.
Bytes DropLast(Bytes bytes, size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

struct SearchCase {
  const char* name;
  Bytes file;
  // When this is false, the two offsets below are not compared and the cases just pass zeros.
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
  // No case expects 0xEEEEEEEE as an engine offset, so finding it afterwards proves that a failed
  // search wrote nothing there.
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
        SearchCase{"AtTheEnd", Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0)}), true, 30000,
                   kSeven},
        SearchCase{"FileOfExactlyTheWindow",
                   Concat({Filler(kScanSize - 24), TrailerBytes(kSeven, 0, 0, 0)}), true,
                   kScanSize - 24, kSeven},
        SearchCase{"ShortFile", Concat({Filler(1000), TrailerBytes(kSeven, 0, 0, 0)}), false, 0, 0},
        SearchCase{"SignatureCutByTheEnd",
                   DropLast(Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0)}), 1), false, 0,
                   0},
        SearchCase{"LetterCaseCounts",
                   Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0, "orvSetup")}), false, 0, 0},
        SearchCase{"FrontCopyWins",
                   Concat({Filler(30000), TrailerBytes(1, 0, 0, 0), Filler(100),
                           TrailerBytes(2, 0, 0, 0)}),
                   true, 30000, 1},
        SearchCase{
            "MostBytesAfterTheSignature",
            Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0), Bytes(kLastScanPosition, 0x20)}),
            true, 30000, kSeven},
        SearchCase{"OneByteTooManyAfterIt",
                   Concat({Filler(30000), TrailerBytes(kSeven, 0, 0, 0),
                           Bytes(kLastScanPosition + 1, 0x20)}),
                   false, 0, 0},
        SearchCase{"EmptyFile", {}, false, 0, 0}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// --- The certificate table named by the program file's own header ---------------------------

// A file of 30,000 bytes that starts with the minimal header and ends with a table of 1,000
// bytes (entry 4: offset 29,000, size 1,000), before any change a case makes.
const uint32_t kHeaderFileSize = 30000;
const uint32_t kHeaderTableAt = 29000;

struct HeaderCase {
  const char* name;
  // Edits the standard file in place before it is written to disk; null leaves it as built.
  std::function<void(Bytes*)> change;
  // Equals the table's offset when the table is accepted, otherwise the length of the file after
  // the change, which is why the cut cases expect their own shortened size.
  long searchEnd;
  CertificateTable table;  // what entry 4 reads as
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in messages
// instead of a dump of the object's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// The filler makes up whatever the header leaves of 30,000 bytes, so the table entry of 29,000
// plus 1,000 ends exactly at the file's end. The table's own content is plain filler, since these
// cases turn on the header fields alone.
Bytes HeaderFile() {
  Bytes file = Concat({MinimalPeHeader(), Filler(kHeaderFileSize - kTestHeaderEnd)});
  SetCertificateEntry(&file, kHeaderTableAt, kHeaderFileSize - kHeaderTableAt);
  return file;
}

void CutTo(Bytes* file, size_t size) { file->resize(size); }
void Put32(Bytes* file, size_t at, uint32_t value) { LePut32(&(*file)[at], value); }

class HeaderCases : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCases, SearchEndsAtATableThatEndsTheFile) {
  const HeaderCase& c = GetParam();
  Bytes bytes = HeaderFile();
  if (c.change) c.change(&bytes);
  ScratchFile file(bytes);
  FILE* stream = file.Open("rb");
  // The fill must match kNoTable. It separates an entry that was not reached from one that was
  // read and then rejected, which shows up as real values next to a whole-file search end.
  CertificateTable table = {0xEEEEEEEEu, 0xEEEEEEEEu};
  EXPECT_EQ(FindSearchEnd(stream, &table), c.searchEnd);
  EXPECT_EQ(table.Offset, c.table.Offset);
  EXPECT_EQ(table.Size, c.table.Size);
  std::fclose(stream);
}

const CertificateTable kNoTable = {0xEEEEEEEEu, 0xEEEEEEEEu};  // left as it was
const CertificateTable kTheTable = {kHeaderTableAt, kHeaderFileSize - kHeaderTableAt};
const long kWholeFile = kHeaderFileSize;

INSTANTIATE_TEST_SUITE_P(
    Header, HeaderCases,
    testing::Values(
        HeaderCase{"TableAtTheEnd", nullptr, kHeaderTableAt, kTheTable},
        HeaderCase{"NoMz", [](Bytes* f) { (*f)[1] = 'z'; }, kWholeFile, kNoTable},
        HeaderCase{"CutInTheDosHeader", [](Bytes* f) { CutTo(f, 0x3E); }, 0x3E, kNoTable},
        HeaderCase{"CutInPeSignature", [](Bytes* f) { CutTo(f, kTestPeHeaderAt + 2); },
                   kTestPeHeaderAt + 2, kNoTable},
        HeaderCase{"CutInMagic", [](Bytes* f) { CutTo(f, kTestMagicAt + 1); }, kTestMagicAt + 1,
                   kNoTable},
        HeaderCase{"CutInDirectoryCount", [](Bytes* f) { CutTo(f, kTestDirectoryCountAt + 3); },
                   kTestDirectoryCountAt + 3, kNoTable},
        HeaderCase{"CutInEntryFour", [](Bytes* f) { CutTo(f, kTestHeaderEnd - 1); },
                   kTestHeaderEnd - 1, kNoTable},
        HeaderCase{"NoPeSignature", [](Bytes* f) { (*f)[kTestPeHeaderAt + 2] = 1; }, kWholeFile,
                   kNoTable},
        HeaderCase{"HeaderPastTheEnd", [](Bytes* f) { Put32(f, 0x3C, kHeaderFileSize + 8); },
                   kWholeFile, kNoTable},
        HeaderCase{"HeaderAt2GiB", [](Bytes* f) { Put32(f, 0x3C, 0x80000000u); }, kWholeFile,
                   kNoTable},
        HeaderCase{"HeaderAtTheLastOffset", [](Bytes* f) { Put32(f, 0x3C, 0xFFFFFFFFu); },
                   kWholeFile, kNoTable},
        // The header is looked for in the first kScanSize bytes only.
        HeaderCase{"HeaderEndsWithTheFirstBytes",
                   [](Bytes* f) {
                     Bytes header = MinimalPeHeader();
                     size_t at = kScanSize - (kTestHeaderEnd - kTestPeHeaderAt);
                     std::copy(header.begin() + kTestPeHeaderAt, header.end(), f->begin() + at);
                     Put32(f, 0x3C, static_cast<uint32_t>(at));
                     Put32(f, at + kTestCertificateEntryAt - kTestPeHeaderAt, kHeaderTableAt);
                     Put32(f, at + kTestCertificateEntryAt - kTestPeHeaderAt + 4, 1000);
                   },
                   kHeaderTableAt, kTheTable},
        HeaderCase{"HeaderBeyondTheFirstBytes",
                   [](Bytes* f) {
                     Bytes header = MinimalPeHeader();
                     size_t at = kScanSize - (kTestHeaderEnd - kTestPeHeaderAt) + 1;
                     std::copy(header.begin() + kTestPeHeaderAt, header.end(), f->begin() + at);
                     Put32(f, 0x3C, static_cast<uint32_t>(at));
                   },
                   kWholeFile, kNoTable},
        HeaderCase{"Pe32PlusMagic", [](Bytes* f) { (*f)[kTestMagicAt + 1] = 0x02; }, kWholeFile,
                   kNoTable},
        HeaderCase{"FourDataDirectories", [](Bytes* f) { Put32(f, kTestDirectoryCountAt, 4); },
                   kWholeFile, kNoTable},
        HeaderCase{"FiveDataDirectories", [](Bytes* f) { Put32(f, kTestDirectoryCountAt, 5); },
                   kHeaderTableAt, kTheTable},
        HeaderCase{"TableSizeZero",
                   [](Bytes* f) { SetCertificateEntry(f, kHeaderFileSize, 0); },
                   kWholeFile,
                   {kHeaderFileSize, 0}},
        HeaderCase{"TableNotAtTheEnd", [](Bytes* f) { f->resize(kHeaderFileSize + 8, 0); },
                   kWholeFile + 8, kTheTable},
        HeaderCase{"TableLargerThanTheFile",
                   [](Bytes* f) { SetCertificateEntry(f, 0, kHeaderFileSize + 1); },
                   kWholeFile,
                   {0, kHeaderFileSize + 1}},
        HeaderCase{"TableOffsetPastTheEnd",
                   [](Bytes* f) { SetCertificateEntry(f, 0xFFFFFFF0u, 0x10); },
                   kWholeFile,
                   {0xFFFFFFF0u, 0x10}},
        HeaderCase{"TableOfTheWholeFile",
                   [](Bytes* f) { SetCertificateEntry(f, 0, kHeaderFileSize); },
                   0,
                   {0, kHeaderFileSize}},
        HeaderCase{"TableOfSize0xFFFFFFFF",
                   [](Bytes* f) { SetCertificateEntry(f, 1, 0xFFFFFFFFu); },
                   kWholeFile,
                   {1, 0xFFFFFFFFu}}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// A package behind the header, its trailer, the signing tool's 0 to 7 zero bytes and a table
// that holds nothing but trailers of its own, which a search of the file's last bytes would take.
Bytes PlantedTable(size_t size) {
  Bytes table;
  while (table.size() < size) {
    // The engine offset 0xBAD differs from kSeven, so taking a planted trailer by mistake shows in
    // the comparison.
    Bytes planted = TrailerBytes(0xBAD, 0, 0, 0);
    table.insert(table.end(), planted.begin(), planted.end());
  }
  // Whole trailers can overshoot the size, so the surplus is cut. For 1,024 bytes, 43 trailers
  // make 1,032, and the last one keeps its 16 value bytes but loses its signature.
  table.resize(size);
  return table;
}

TEST(SignedSearch, FindsTheTrailerBeforeTablesOfEverySize) {
  for (size_t tableSize : {1024, 20070, 21504, 40960}) {
    for (size_t padding = 0; padding < 8; ++padding) {
      SCOPED_TRACE("table of " + std::to_string(tableSize) + " bytes after " +
                   std::to_string(padding) + " bytes of padding");
      const size_t filler = 30000 - kTestHeaderEnd + (8 - padding) % 8;
      Bytes bytes = Concat({MinimalPeHeader(), Filler(filler), TrailerBytes(kSeven, 0, 0, 0)});
      size_t trailerOffset = bytes.size() - kTrailerSize;
      size_t tableOffset = AppendCertificateTable(&bytes, PlantedTable(tableSize));
      ASSERT_EQ(tableOffset - trailerOffset - kTrailerSize, padding);
      ScratchFile file(bytes);
      FILE* stream = file.Open("rb");
      CertificateTable table;
      EXPECT_EQ(FindSearchEnd(stream, &table), static_cast<long>(tableOffset));
      PackageTrailer trailer;
      long offset = -1;
      ASSERT_EQ(FindTrailer(stream, &trailer, &offset), 1);
      EXPECT_EQ(offset, static_cast<long>(trailerOffset));
      EXPECT_EQ(trailer.EngineOffset, kSeven);
      std::fclose(stream);
    }
  }
}

struct SignedCase {
  const char* name;
  size_t trailerToTable;  // bytes between the end of the trailer and the table
  size_t tableSize;
  bool found;
};

TEST(SignedSearch, NeverReadsInsideTheTable) {
  for (const SignedCase& c : {
           // The last searched byte is the one before the table.
           SignedCase{"MostBytesBeforeTheTable", kLastScanPosition, 1024, true},
           SignedCase{"OneTooManyBeforeTheTable", kLastScanPosition + 8, 1024, false},
           SignedCase{"OneTooManyBeforeALargeTable", kLastScanPosition + 8, 40960, false},
       }) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Concat({MinimalPeHeader(), Filler(30000), TrailerBytes(kSeven, 0, 0, 0),
                          Bytes(c.trailerToTable, 0)});
    AppendCertificateTable(&bytes, PlantedTable(c.tableSize));
    ScratchFile file(bytes);
    FILE* stream = file.Open("rb");
    PackageTrailer trailer;
    std::memset(&trailer, 0xEE, sizeof trailer);
    EXPECT_EQ(FindTrailer(stream, &trailer, nullptr), c.found ? 1 : 0);
    EXPECT_EQ(trailer.EngineOffset, c.found ? kSeven : 0xEEEEEEEEu)
        << "a planted trailer was taken";
    std::fclose(stream);
  }
}

TEST(SignedSearch, TableThatStartsBeforeTheTrailerHidesIt) {
  Bytes bytes = Concat({MinimalPeHeader(), Filler(30000), TrailerBytes(kSeven, 0, 0, 0)});
  // The entry covers the file's last 10 bytes and so ends at the file's end, which makes it
  // acceptable. The search then stops 14 bytes into the trailer, before the signature at byte 16.
  SetCertificateEntry(&bytes, static_cast<uint32_t>(bytes.size() - 10), 10);
  ScratchFile file(bytes);
  FILE* stream = file.Open("rb");
  PackageTrailer trailer;
  EXPECT_EQ(FindTrailer(stream, &trailer, nullptr), 0);
  std::fclose(stream);
}

// Fewer than kScanSize bytes before the table: nothing is found, as in a file too short for
// the window, even though the last kScanSize bytes of the file hold the trailer.
TEST(SignedSearch, TooFewBytesBeforeTheTable) {
  // Header, filler and trailer add up to kScanSize - 8, so even seven bytes of alignment padding
  // leave the table's offset below kScanSize.
  Bytes bytes = Concat({MinimalPeHeader(), Filler(kScanSize - kTestHeaderEnd - kTrailerSize - 8),
                        TrailerBytes(kSeven, 0, 0, 0)});
  AppendCertificateTable(&bytes, Filler(1024));
  ScratchFile file(bytes);
  FILE* stream = file.Open("rb");
  PackageTrailer trailer;
  EXPECT_EQ(FindTrailer(stream, &trailer, nullptr), 0);
  std::fclose(stream);
}

TEST(Trailer, ReadsTheFourValuesLittleEndian) {
  const Bytes stored = Concat({{0x00, 0x7C, 0x00, 0x00, 0x22, 0x01, 0x02, 0x00, 0x6C, 0x27, 0x02,
                                0x00, 0x00, 0x00, 0x00, 0x00},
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
  EXPECT_EQ(LeGet32(Bytes{0xFF, 0xFF, 0xFF, 0xFF}.data()), 0xFFFFFFFFu);
}

struct SeekCase {
  uint32_t offset;
  int result;
  long position;
};

TEST(Trailer, OffsetsAtOrPast2GiBMeanTheEndOfTheFile) {
  ScratchFile file(Filler(100));
  for (const SeekCase& c :
       {SeekCase{0, 1, 0}, SeekCase{99, 1, 99}, SeekCase{0x7FFFFFFFu, 1, 0x7FFFFFFF},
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

#ifndef _WIN32
// Host files of 2 GiB and more: the search runs at 64-bit positions where they end (setup.exe
// keeps signed 32-bit ones). Sparse files, so that only the written pieces take disk space.
struct LargeCase {
  const char* label;
  uint64_t size;
  bool forgedTable;  // a PE header whose table would end the file were its size cut to 32 bits
};

TEST(Trailer, FindsTheTrailerOfAHostFileOf2GiBAndMore) {
  const uint64_t kGiB = uint64_t{1} << 30;
  for (const LargeCase& c :
       {LargeCase{"2 GiB + 100", 2 * kGiB + 100, false}, LargeCase{"2.5 GiB", 5 * kGiB / 2, false},
        LargeCase{"4 GiB + 5,000", 4 * kGiB + 5000, true}}) {
    SCOPED_TRACE(c.label);
    ScratchFile file;
    Bytes head = MinimalPeHeader();
    // Cut to 32 bits the file ends at 5,000: a table at 3,000 of 2,000 bytes would end it.
    if (c.forgedTable) SetCertificateEntry(&head, 3000, 2000);
    Bytes trailer = TrailerBytes(0x1000, 0x2000, 0x3000, 0);
    int fd = open(file.path().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.size)), 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(pwrite(fd, trailer.data(), trailer.size(), static_cast<off_t>(c.size - kTrailerSize)),
              static_cast<ssize_t>(trailer.size()));
    close(fd);

    FILE* stream = file.Open("rb");
    ASSERT_NE(stream, nullptr);
    CertificateTable table{};
    EXPECT_EQ(FindSearchEnd(stream, &table), static_cast<long>(c.size));
    PackageTrailer found;
    long offset = -1;
    ASSERT_EQ(FindTrailer(stream, &found, &offset), 1);
    EXPECT_EQ(offset, static_cast<long>(c.size - kTrailerSize));
    EXPECT_EQ(found.EngineOffset, 0x1000u);
    EXPECT_EQ(found.EngineField2, 0x3000u);
    std::fclose(stream);
  }
}
#endif

struct SpliceCase {
  const char* name;
  std::string path;
  Bytes file;  // the name is read from offset 4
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
  // Filling the buffer with a nonzero byte makes a missing terminator detectable, since no
  // leftover zero can stand in for it.
  std::memset(path, 'x', sizeof path);
  std::memcpy(path, c.path.c_str(), c.path.size() + 1);
  EXPECT_EQ(SpliceStoredName(stream, c.nameOffset, path, sizeof path), c.result);
  // Has to stop the test on failure, because the string constructions below would read past the
  // buffer if it held no zero byte.
  ASSERT_NE(std::memchr(path, 0, sizeof path), nullptr) << "the path is always terminated";
  if (c.result) {
    EXPECT_EQ(std::string(path), c.expected);
  } else {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the directory after a failed splice is left open.
    EXPECT_EQ(std::string(path).rfind("C:\\Disk1\\", 0), 0u) << "the directory stays";
  }
  std::fclose(stream);
}

// The four bytes of "head" put the name at offset 4, and "tail" after the zero byte would appear
// in the result if reading ran on.
Bytes NameFile(const std::string& name, bool terminated = true) {
  Bytes bytes = {'h', 'e', 'a', 'd'};
  bytes.insert(bytes.end(), name.begin(), name.end());
  if (terminated) bytes.push_back(0);
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
  return bytes;
}

// The name runs up to the end of the file, which then has to serve as its terminator.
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
        SpliceCase{"NameWithBackslashes", kProgram, NameFile("sub\\data.pkg"), 4, 1,
                   "C:\\Disk1\\sub\\data.pkg"},
        SpliceCase{"EmptyName", kProgram, NameFile(""), 4, 1, kDirectory},
        SpliceCase{"HighBytesAreCharacters", kProgram, NameFile("\xFF\x80.pkg"), 4, 1,
                   "C:\\Disk1\\\xFF\x80.pkg"},
        SpliceCase{"NameEndsAtTheEndOfTheFile", kProgram, Unterminated("last"), 4, 1,
                   "C:\\Disk1\\last"},
        SpliceCase{"OffsetPastTheEnd", kProgram, NameFile("x"), 5000, 1, kDirectory},
        SpliceCase{"OffsetAt2GiB", kProgram, NameFile("x"), 0x80000000u, 1, kDirectory},
        SpliceCase{"NoBackslashReadsNothing", "setup.exe", NameFile("data.pkg"), 4, 1, "setup.exe"},
        SpliceCase{"FillsTheBufferExactly", kProgram, NameFile(std::string(255 - 9, 'n')), 4, 1,
                   kDirectory + std::string(255 - 9, 'n')},
        SpliceCase{"OneCharacterTooMany", kProgram, NameFile(std::string(256 - 9, 'n')), 4, 0, ""},
        SpliceCase{"ThousandBytes", kProgram, NameFile(std::string(1000, 'n')), 4, 0, ""},
        SpliceCase{"LongNameWithoutTerminator", kProgram, Unterminated(std::string(1000, 'n')), 4,
                   0, ""}),
    [](const testing::TestParamInfo<SpliceCase>& info) { return info.param.name; });

TEST(Trailer, StoredNameReadsUpToItsZeroByte) {
  ScratchFile file(NameFile("data.pkg"));
  FILE* stream = file.Open("rb");
  char name[16];
  // The count of 8 leaves out the zero byte, although that byte is consumed from the stream.
  EXPECT_EQ(ReadStoredName(stream, 4, name, sizeof name), 8);
  EXPECT_STREQ(name, "data.pkg");
  EXPECT_EQ(std::ftell(stream), 4 + 9) << "the stream stands just past the zero byte";
  // The stream now stands at 13, so the call has to seek back to 4 by itself. A buffer of 8 has
  // room for seven characters and the terminator; the result is -1, but the shortened name stays
  // usable as a string.
  EXPECT_EQ(ReadStoredName(stream, 4, name, 8), -1);
  EXPECT_STREQ(name, "data.pk");
  std::fclose(stream);
}

}  // namespace
