// The engine kit as an engine uses it: a package file on disk, opened through the public header.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "setupkit/engine.h"
#include "tests/support/test_files.h"

namespace {

enum : uint32_t { kStubSize = 4096, kEngineSize = 300 };

// Where the stored name goes, if anywhere.
enum class NamePlace { kNone, kBeforeTrailer, kAfterTrailer, kInStub, kUnterminatedAtEnd };

struct Layout {
  const char* label;
  NamePlace namePlace;
  const char* name;
  uint32_t dataSize;
  int64_t field1Shift;  // EngineField1 moved from the end of the engine by this much
};
void PrintTo(const Layout& c, std::ostream* os) { *os << c.label; }

// stub filler, engine bytes, data, [name], padding up to the scan size, trailer, [name]
struct Built {
  Bytes bytes;
  PackageTrailer trailer{};
  uint32_t trailerOffset = 0;
  uint32_t dataEnd = 0;
};

Built BuildPackage(const Layout& c) {
  Built built;
  Bytes& b = built.bytes;
  b.assign(kStubSize, 0x4D);
  b.resize(kStubSize + kEngineSize, 0xE5);
  uint32_t field1 = static_cast<uint32_t>(b.size() + c.field1Shift);
  for (uint32_t i = 0; i < c.dataSize; ++i) b.push_back(static_cast<uint8_t>(i * 7 + 1));
  built.dataEnd = static_cast<uint32_t>(b.size());
  uint32_t nameOffset = 0;
  std::string name = c.name ? c.name : "";
  if (c.namePlace == NamePlace::kBeforeTrailer) {
    nameOffset = static_cast<uint32_t>(b.size());
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
  } else if (c.namePlace == NamePlace::kInStub) {
    nameOffset = 16;
    std::memcpy(&b[16], name.c_str(), name.size() + 1);
  }
  // Data and trailer padded apart, as setupkit pads: the package reaches the scan size.
  if (b.size() + kTrailerSize < kScanSize) {
    b.resize(kScanSize - kTrailerSize, 0);
    if (c.namePlace != NamePlace::kBeforeTrailer) built.dataEnd = static_cast<uint32_t>(b.size());
  }
  built.trailerOffset = static_cast<uint32_t>(b.size());
  if (c.namePlace == NamePlace::kAfterTrailer || c.namePlace == NamePlace::kUnterminatedAtEnd)
    nameOffset = built.trailerOffset + kTrailerSize;
  built.trailer = {kStubSize, field1, 0x2276C, nameOffset, {}};
  unsigned char stored[kTrailerSize];
  FormatTrailer(&built.trailer, stored);
  b.insert(b.end(), stored, stored + kTrailerSize);
  if (c.namePlace == NamePlace::kAfterTrailer || c.namePlace == NamePlace::kUnterminatedAtEnd) {
    b.insert(b.end(), name.begin(), name.end());
    if (c.namePlace == NamePlace::kAfterTrailer) b.push_back(0);
  }
  return built;
}

class OpenedPackage : public ::testing::TestWithParam<Layout> {};

TEST_P(OpenedPackage, GivesTheFieldsTheDataRegionAndTheStoredName) {
  const Layout& c = GetParam();
  Built built = BuildPackage(c);
  ScratchFile file(built.bytes);

  SetupKitPackage package;
  ASSERT_EQ(SetupKitOpenPackage(file.path().c_str(), &package), 1)
      << SetupKitProblemText(package.Problem);
  EXPECT_EQ(package.Problem, SetupKitNoProblem);
  EXPECT_EQ(package.EngineOffset, built.trailer.EngineOffset);
  EXPECT_EQ(package.EngineField1, built.trailer.EngineField1);
  EXPECT_EQ(package.EngineField2, built.trailer.EngineField2);
  EXPECT_EQ(package.PackageNameOffset, built.trailer.PackageNameOffset);
  EXPECT_EQ(package.TrailerOffset, built.trailerOffset);
  EXPECT_EQ(package.DataOffset, built.trailer.EngineField1);
  uint32_t dataEnd = c.namePlace == NamePlace::kBeforeTrailer ? built.dataEnd : built.trailerOffset;
  EXPECT_EQ(package.DataSize, dataEnd - built.trailer.EngineField1);
  EXPECT_EQ(package.HasStoredName, c.namePlace != NamePlace::kNone);
  EXPECT_STREQ(package.StoredName, c.namePlace == NamePlace::kNone ? "" : c.name);

  Bytes data(package.DataSize + 8, 0xCC);
  ASSERT_EQ(SetupKitReadData(&package, 0, data.data(), data.size()), package.DataSize);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + package.DataSize),
            Bytes(built.bytes.begin() + package.DataOffset,
                  built.bytes.begin() + package.DataOffset + package.DataSize));
  EXPECT_EQ(data[package.DataSize], 0xCC) << "read past the region";
  SetupKitClosePackage(&package);
  EXPECT_EQ(package.File, nullptr);
  SetupKitClosePackage(&package);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, OpenedPackage,
    ::testing::Values(
        Layout{"no_name", NamePlace::kNone, nullptr, 100, 0},
        Layout{"name_between_data_and_trailer", NamePlace::kBeforeTrailer, "data.pkg", 100, 0},
        Layout{"name_after_trailer", NamePlace::kAfterTrailer, "sub\\data.pkg", 100, 0},
        Layout{"name_before_data", NamePlace::kInStub, "early.pkg", 100, 0},
        Layout{"unterminated_name_at_end", NamePlace::kUnterminatedAtEnd, "cut.pkg", 100, 0},
        Layout{"no_data", NamePlace::kNone, nullptr, 0, 0},
        Layout{"data_reaching_the_trailer", NamePlace::kNone, nullptr, 20000, 0},
        Layout{"field1_inside_the_engine", NamePlace::kNone, nullptr, 10, -20}),
    [](const auto& info) { return std::string(info.param.label); });

// A name longer than the kit holds is cut, still terminated.
TEST(Kit, CutsAStoredNameLongerThanItsCapacity) {
  std::string name(400, 'n');
  Built built = BuildPackage(Layout{"long", NamePlace::kAfterTrailer, name.c_str(), 10, 0});
  ScratchFile file(built.bytes);
  SetupKitPackage package;
  ASSERT_EQ(SetupKitOpenPackage(file.path().c_str(), &package), 1);
  EXPECT_EQ(std::string(package.StoredName), name.substr(0, SETUPKIT_NAME_CAPACITY - 1));
  SetupKitClosePackage(&package);
}

TEST(Kit, ReadsPartsOfTheRegionAndNothingPastIt) {
  Built built = BuildPackage(Layout{"plain", NamePlace::kBeforeTrailer, "n.pkg", 50, 0});
  ScratchFile file(built.bytes);
  SetupKitPackage package;
  ASSERT_EQ(SetupKitOpenPackage(file.path().c_str(), &package), 1);
  ASSERT_EQ(package.DataSize, 50u);
  const uint8_t* region = built.bytes.data() + package.DataOffset;

  struct Read {
    uint32_t position;
    size_t size;
    size_t expected;
  };
  for (const Read& r : {Read{0, 10, 10}, Read{45, 10, 5}, Read{49, 1, 1}, Read{50, 1, 0},
                        Read{0xFFFFFFFFu, 4, 0}, Read{20, 0, 0}}) {
    Bytes buffer(16, 0xCC);
    ASSERT_EQ(SetupKitReadData(&package, r.position, buffer.data(), r.size), r.expected)
        << "position " << r.position;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + r.expected),
              Bytes(region + (r.expected ? r.position : 0),
                    region + (r.expected ? r.position : 0) + r.expected));
    EXPECT_EQ(buffer[r.expected], 0xCC) << "position " << r.position;
  }
  SetupKitClosePackage(&package);
  uint8_t byte = 0;
  EXPECT_EQ(SetupKitReadData(&package, 0, &byte, 1), 0u) << "a closed package";
}

struct Refusal {
  const char* label;
  SetupKitProblem problem;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class RefusedPackage : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPackage, FailsWithItsProblemAndKeepsNothingOpen) {
  const Refusal& c = GetParam();
  Bytes bytes;
  if (c.problem == SetupKitNoTrailer) {
    bytes = BuildPackage(Layout{"cut", NamePlace::kNone, nullptr, 10, 0}).bytes;
    bytes.pop_back();  // the signature's last byte
  } else if (c.problem == SetupKitBadDataRegion) {
    bytes = BuildPackage(Layout{"past", NamePlace::kNone, nullptr, 10, 20000}).bytes;
  } else if (c.problem == SetupKitBadTrailerOffset) {
    // The signature at the first bytes of a file of the scan size: its trailer would begin 8
    // bytes before the file, and a data region of about 4 GiB would follow from it.
    bytes.assign(kScanSize, 0);
    std::memcpy(&bytes[8], PackageSignature, kSignatureSize);
  }
  ScratchFile file(bytes);
  std::string path = c.problem == SetupKitCannotOpen ? file.path() + ".missing" : file.path();
  SetupKitPackage package;
  std::memset(&package, 0x5A, sizeof package);
  EXPECT_EQ(SetupKitOpenPackage(path.c_str(), &package), 0);
  EXPECT_EQ(package.Problem, c.problem);
  EXPECT_EQ(package.File, nullptr);
  EXPECT_STRNE(SetupKitProblemText(package.Problem), SetupKitProblemText(SetupKitNoProblem));
  SetupKitClosePackage(&package);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, RefusedPackage,
    ::testing::Values(Refusal{"missing_file", SetupKitCannotOpen},
                      Refusal{"cut_signature", SetupKitNoTrailer},
                      Refusal{"field1_past_the_trailer", SetupKitBadDataRegion},
                      Refusal{"trailer_before_the_file", SetupKitBadTrailerOffset}),
    [](const auto& info) { return std::string(info.param.label); });

// Engines may open packages on several threads at once: each open searches in a buffer of its
// own, so every result is that of its own package, however the threads interleave.
TEST(Kit, OpensDifferentPackagesOnSeveralThreadsAtOnce) {
  enum { kThreads = 8, kOpensPerThread = 150 };
  std::vector<Built> built;
  std::vector<std::unique_ptr<ScratchFile>> files;
  for (int i = 0; i < kThreads; ++i) {
    // Packages that differ in the place of their trailer and in every field read.
    built.push_back(BuildPackage(Layout{"thread", NamePlace::kAfterTrailer, "t.pkg",
                                        static_cast<uint32_t>(1000 + 2500 * i), 0}));
    files.push_back(std::make_unique<ScratchFile>(built.back().bytes));
  }
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < kOpensPerThread; ++n) {
        SetupKitPackage package;
        if (!SetupKitOpenPackage(files[i]->path().c_str(), &package)) {
          ++wrong[i];
          continue;
        }
        const Built& b = built[i];
        if (package.TrailerOffset != b.trailerOffset ||
            package.EngineField1 != b.trailer.EngineField1 ||
            package.PackageNameOffset != b.trailer.PackageNameOffset ||
            package.DataSize != b.trailerOffset - b.trailer.EngineField1)
          ++wrong[i];
        SetupKitClosePackage(&package);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0)) << "opens with another package's result";
}

}  // namespace
