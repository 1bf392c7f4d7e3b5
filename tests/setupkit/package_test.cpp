// pack, inspect and extract as library functions: round trips, the signature's placement,
// refused engines and names, and faults of the files around them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/codec/encoder.h"
#include "tools/host/block_pipeline.h"
#include "tools/package/package_digest.h"
#include "tools/package/package_reader.h"
#include "tools/package/package_writer.h"
#include "tools/pe/pe_image.h"

namespace {

using setupkit::InspectReport;
using setupkit::Outcome;
using setupkit::PackOptions;

const Bytes kSignature = BytesOf("OrvSetup");

Bytes WithSignaturesAt(Bytes bytes, const std::vector<size_t>& positions) {
  for (size_t at : positions) std::copy(kSignature.begin(), kSignature.end(), bytes.begin() + at);
  return bytes;
}

class SetupkitPackageTest : public testing::Test {
 protected:
  PackOptions Options(const Bytes& stub, const Bytes& engine) {
    PackOptions options;
    options.stubPath = dir_.Write("stub.exe", stub);
    options.enginePath = dir_.Write("engine.dll", engine);
    options.outputPath = dir_.Path("out.exe");
    return options;
  }
  ScratchDir dir_;
  const Bytes engine_ = BuildPeImage();
};

struct RoundTripCase {
  const char* name;
  size_t stubSize;
  std::vector<size_t> stubSignatures;
  size_t dataSize;
  const char* storedName;  // null: none
  uint32_t field2;
  bool padded;  // zero bytes are needed between stub and engine stream
};

class SetupkitPackRoundTrip : public SetupkitPackageTest,
                              public testing::WithParamInterface<RoundTripCase> {};

TEST_P(SetupkitPackRoundTrip, InspectSeesWhatPackWroteAndExtractGivesTheEngineBack) {
  const RoundTripCase& c = GetParam();
  Bytes stub = WithSignaturesAt(Filler(c.stubSize, 3), c.stubSignatures);
  Bytes data = Filler(c.dataSize, 99);
  PackOptions options = Options(stub, engine_);
  options.check = false;  // stubs of filler bytes, some with copies of the signature
  if (c.dataSize) options.dataPath = dir_.Write("data.bin", data);
  if (c.storedName) options.name = std::string(c.storedName);
  options.field2 = c.field2;
  setupkit::PackReport packed;
  Outcome outcome = setupkit::Pack(options, &packed);
  ASSERT_TRUE(outcome.ok()) << outcome.error;

  Bytes file = ReadFileBytes(options.outputPath);
  ASSERT_EQ(file.size(), packed.fileSize);
  EXPECT_GE(file.size(), size_t{kScanSize});
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), file.begin()));
  EXPECT_EQ(packed.padding != 0, c.padded);
  // Out of the searched bytes even after the up to 7 bytes a signing tool pads with.
  for (size_t at : c.stubSignatures)
    EXPECT_LT(at, file.size() - setupkit::kSignatureKeepOut) << "stub copy in reach";

  InspectReport report;
  outcome = setupkit::Inspect(options.outputPath, setupkit::kDefaultExpandLimit, &report);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
  EXPECT_TRUE(report.notes.empty()) << report.notes[0];
  EXPECT_EQ(report.trailerOffset, static_cast<long>(file.size() - kTrailerSize));
  EXPECT_EQ(report.trailer.EngineOffset, c.stubSize + packed.padding);
  EXPECT_EQ(static_cast<long>(report.trailer.EngineField1), report.expansion.streamEnd);
  EXPECT_EQ(report.trailer.EngineField2, c.field2);
  EXPECT_EQ(report.engine, engine_);
  EXPECT_TRUE(report.engineExportsSetup);
  EXPECT_EQ(report.hasName, c.storedName != nullptr);
  if (c.storedName) {
    EXPECT_EQ(report.name, c.storedName);
    EXPECT_TRUE(report.nameTerminated);
  }
  // The data sits between the engine stream and the name (or the trailer).
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + report.trailer.EngineField1));

  std::vector<std::string> warnings;
  outcome = setupkit::Extract(options.outputPath, dir_.Path("engine.out"),
                              setupkit::kDefaultExpandLimit, &warnings);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(ReadFileBytes(dir_.Path("engine.out")), engine_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitPackRoundTrip,
    testing::Values(
        RoundTripCase{"TinyStubIsPaddedToTheSearchedSize", 100, {}, 0, nullptr, 0, true},
        RoundTripCase{"StubEndingInTheSignature", 30000, {29992}, 0, nullptr, 0, true},
        RoundTripCase{
            "StubWithSeveralCopies", 50000, {10, 25000, 49000}, 5000, "data.pkg", 7, true},
        RoundTripCase{
            "LargeStubWithoutCopies", 40000, {}, 30000, "sub\\data.pkg", 0xFFFFFFFFu, false},
        RoundTripCase{"StubCopyAlreadyOutOfReach", 30000, {100}, 25000, nullptr, 1, false}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// A stub copy just out of the searched bytes, but within the 8 bytes a signing tool's padding
// may add, is padded away too.
TEST_F(SetupkitPackageTest, KeepsStubCopiesOutOfTheSigningMargin) {
  const size_t stream = setupkit::CompressOptimal(engine_).size();
  for (uint64_t distance : {kScanSize + 1, kScanSize + 8, kScanSize + 9}) {
    // The copy ends the stub; distance counts from its first byte to the end of the package.
    PackOptions options = Options(WithSignaturesAt(Filler(30000, 3), {29992}), engine_);
    options.check = false;
    options.dataPath = dir_.Write("data.bin", Filler(distance - 8 - stream - kTrailerSize, 4));
    setupkit::PackReport packed;
    Outcome outcome = setupkit::Pack(options, &packed);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(packed.padding != 0, distance <= setupkit::kSignatureKeepOut) << distance;
    EXPECT_LT(29992u, packed.fileSize - setupkit::kSignatureKeepOut) << distance;
  }
}

TEST_F(SetupkitPackageTest, ARealWineDllRoundTripsWithoutTheCheckAndIsRefusedWithIt) {
  std::string path = WineDll("version.dll");
  if (path.empty()) GTEST_SKIP() << "no Wine i386 DLLs here";
  PackOptions options = Options(BuildGuiProgram(5000), ReadFileBytes(path));
  Outcome refused = setupkit::Pack(options, nullptr);
  EXPECT_EQ(refused.status, setupkit::kExitFailed);
  EXPECT_TRUE(Contains(refused.error, "does not export \"Setup\"")) << refused.error;
  EXPECT_FALSE(FileExists(options.outputPath));

  options.check = false;
  ASSERT_TRUE(setupkit::Pack(options, nullptr).ok());
  ASSERT_TRUE(setupkit::Extract(options.outputPath, dir_.Path("back.dll"),
                                setupkit::kDefaultExpandLimit, nullptr)
                  .ok());
  EXPECT_EQ(ReadFileBytes(dir_.Path("back.dll")), ReadFileBytes(path));
}

TEST_F(SetupkitPackageTest, RefusesEnginesThatCannotRunUnlessTold) {
  PeSpec noSetup;
  noSetup.exports = {"Install"};
  PeSpec executable;
  executable.dll = false;
  for (const Bytes& engine : {Filler(3000), BuildPeImage(noSetup), BuildPeImage(executable)}) {
    PackOptions options = Options(BuildGuiProgram(1000), engine);
    Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_EQ(outcome.status, setupkit::kExitFailed);
    EXPECT_TRUE(Contains(outcome.error, options.enginePath)) << outcome.error;
    EXPECT_FALSE(FileExists(options.outputPath));
    options.check = false;
    EXPECT_TRUE(setupkit::Pack(options, nullptr).ok());
    std::remove(options.outputPath.c_str());
  }
}

// A copy of the signature behind the engine stream stays in the searched bytes whatever the
// padding, so pack refuses; one far enough ahead of the end is harmless.
struct SignatureCase {
  const char* name;
  Bytes data;
  std::string storedName;
  const char* refusedRegion;  // null: accepted
};

class SetupkitSignatureBehindTheStub : public SetupkitPackageTest,
                                       public testing::WithParamInterface<SignatureCase> {};

TEST_P(SetupkitSignatureBehindTheStub, IsRefusedWhenTheBootstrapWouldFindItFirst) {
  const SignatureCase& c = GetParam();
  PackOptions options = Options(BuildGuiProgram(2000), engine_);
  if (!c.data.empty()) options.dataPath = dir_.Write("data.bin", c.data);
  if (!c.storedName.empty()) options.name = c.storedName;
  Outcome outcome = setupkit::Pack(options, nullptr);
  if (!c.refusedRegion) {
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    return;
  }
  EXPECT_EQ(outcome.status, setupkit::kExitFailed);
  EXPECT_TRUE(Contains(outcome.error, c.refusedRegion)) << outcome.error;
  EXPECT_TRUE(Contains(outcome.error, "OrvSetup")) << outcome.error;
  EXPECT_FALSE(FileExists(options.outputPath));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitSignatureBehindTheStub,
    testing::Values(
        SignatureCase{"NearTheEndOfTheData", WithSignaturesAt(Filler(3000), {2900}), "", "data"},
        SignatureCase{"InTheStoredName", {}, "xOrvSetupx", "stored name"},
        SignatureCase{"FarAheadInLongData", WithSignaturesAt(Filler(30000), {0}), "", nullptr},
        // 20,484 bytes before the end: outside the searched bytes, but not after a
        // signing tool's padding.
        SignatureCase{"WithinTheSigningMargin",
                      WithSignaturesAt(Filler(30000), {30000 + 24 - 20484}), "", "data"},
        SignatureCase{"AcrossDataAndName", BytesOf("xxOrv"), "Setup.pkg",
                      "the data and the stored name together"}),
    [](const testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitPackageTest, RefusesStoredNamesTheBootstrapCannotUse) {
  for (const std::string& name : {std::string(201, 'a'), std::string("a\0b", 3), std::string()}) {
    PackOptions options = Options(BuildGuiProgram(1000), engine_);
    options.name = name;
    Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_EQ(outcome.status, setupkit::kExitUsage) << name.size();
    EXPECT_TRUE(Contains(outcome.error, "stored name")) << outcome.error;
    EXPECT_FALSE(FileExists(options.outputPath));
  }
  PackOptions options = Options(BuildGuiProgram(1000), engine_);
  options.name = std::string(200, 'a');
  EXPECT_TRUE(setupkit::Pack(options, nullptr).ok());
}

struct FaultCase {
  const char* name;
  void (*spoil)(PackOptions&, const ScratchDir&);
  const char* reason;
};

class SetupkitPackFault : public SetupkitPackageTest,
                          public testing::WithParamInterface<FaultCase> {};

TEST_P(SetupkitPackFault, FailsWithTheFileAndTheReasonAndLeavesNothing) {
  PackOptions options = Options(BuildGuiProgram(1000), engine_);
  options.dataPath = dir_.Write("data.bin", Filler(100));
  GetParam().spoil(options, dir_);
  std::vector<std::string> before = dir_.List();
  Outcome outcome = setupkit::Pack(options, nullptr);
  EXPECT_EQ(outcome.status, setupkit::kExitFailed);
  EXPECT_TRUE(Contains(outcome.error, GetParam().reason)) << outcome.error;
  EXPECT_EQ(dir_.List(), before) << "a partial output or a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitPackFault,
    testing::Values(
        FaultCase{
            "OutputInAMissingDirectory",
            [](PackOptions& o, const ScratchDir& d) { o.outputPath = d.Path("missing/out.exe"); },
            "missing/out.exe: cannot create"},
        FaultCase{"OutputIsADirectory",
                  [](PackOptions& o, const ScratchDir& d) {
                    o.outputPath = d.Path("sub");
                    std::filesystem::create_directory(o.outputPath);
                  },
                  "is a directory"},
        FaultCase{"OutputIsAFullDevice",
                  [](PackOptions& o, const ScratchDir&) { o.outputPath = "/dev/full"; },
                  "/dev/full: cannot write: No space left on device"},
        FaultCase{"StubMissing",
                  [](PackOptions& o, const ScratchDir& d) { o.stubPath = d.Path("nothing.exe"); },
                  "nothing.exe: cannot open: No such file"},
        FaultCase{"EngineIsADirectory",
                  [](PackOptions& o, const ScratchDir& d) { o.enginePath = d.Path("."); },
                  "is a directory"},
        FaultCase{"DataMissing",
                  [](PackOptions& o, const ScratchDir& d) { o.dataPath = d.Path("nodata"); },
                  "nodata: cannot open"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitPackageTest, AFailedPackLeavesAnExistingOutputAsItWas) {
  PackOptions options = Options(Filler(1000), Filler(500));
  WriteFileBytes(options.outputPath, BytesOf("old package"));
  EXPECT_FALSE(setupkit::Pack(options, nullptr).ok());
  EXPECT_EQ(ReadFileBytes(options.outputPath), BytesOf("old package"));
}

// A stream that expands far beyond its own size stops at the limit instead of filling memory or
// the disk; extract then writes nothing.
TEST_F(SetupkitPackageTest, ExpansionStopsAtTheLimit) {
  PackOptions options = Options(Filler(1000), Bytes(200000, 0));
  options.check = false;
  ASSERT_TRUE(setupkit::Pack(options, nullptr).ok());
  InspectReport report;
  ASSERT_TRUE(setupkit::Inspect(options.outputPath, 5000, &report).ok());
  EXPECT_TRUE(report.expansion.limitReached);
  EXPECT_EQ(report.expansion.size, 5000u);
  EXPECT_EQ(report.expansion.streamEnd, -1);
  EXPECT_FALSE(report.problems.empty());

  Outcome outcome = setupkit::Extract(options.outputPath, dir_.Path("engine.out"), 5000, nullptr);
  EXPECT_EQ(outcome.status, setupkit::kExitFailed);
  EXPECT_TRUE(Contains(outcome.error, "limit")) << outcome.error;
  EXPECT_FALSE(FileExists(dir_.Path("engine.out")));

  std::string stream = dir_.Write("zeros.lz", setupkit::CompressOptimal(Bytes(200000, 0)));
  EXPECT_EQ(setupkit::ExpandFile(stream, dir_.Path("zeros"), 5000).status, setupkit::kExitFailed);
  EXPECT_TRUE(setupkit::ExpandFile(stream, dir_.Path("zeros"), 200000).ok());
  EXPECT_EQ(ReadFileBytes(dir_.Path("zeros")), Bytes(200000, 0));
}

// Data ending in "OrvSetu" before a trailer whose EngineOffset has the low byte 'p' (0x70):
// the copy is the trailer's own doing, so one more byte of padding ends it.
TEST_F(SetupkitPackageTest, PadsPastASignatureThatTheTrailersValuesComplete) {
  PackOptions options = Options(Filler(0x5070), engine_);
  options.check = false;
  options.dataPath = dir_.Write("data.bin", Concat({Filler(100), BytesOf("OrvSetu")}));
  setupkit::PackReport packed;
  Outcome outcome = setupkit::Pack(options, &packed);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(packed.padding, 1u);
  EXPECT_EQ(packed.trailer.EngineOffset, 0x5071u);
  InspectReport report;
  ASSERT_TRUE(setupkit::Inspect(options.outputPath, setupkit::kDefaultExpandLimit, &report).ok());
  EXPECT_EQ(report.trailerOffset, static_cast<long>(packed.fileSize - kTrailerSize));
  EXPECT_EQ(report.engine, engine_);
}

// The image checksum as Windows defines it, word by word with the carry folded in each time.
uint32_t ReferenceChecksum(Bytes file, size_t field) {
  uint32_t size = static_cast<uint32_t>(file.size());
  std::fill(file.begin() + static_cast<long>(field), file.begin() + static_cast<long>(field) + 4,
            0);
  if (file.size() % 2) file.push_back(0);
  uint32_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    sum += file[i] | (file[i + 1] << 8);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return ((sum + (sum >> 16)) & 0xFFFF) + size;
}

TEST(SetupkitPackageDigest, GivesTheImageChecksumAndTheSameResultsForAnySplit) {
  for (size_t size : {0, 1, 7, 8, 9, 255, 4096, 65537}) {
    Bytes bytes = Filler(size, 17);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(b | 0x80);  // many carries
    for (uint64_t field : {uint64_t{0}, uint64_t{3}, uint64_t{0xD8}}) {
      setupkit::PackageDigest whole(field);
      whole.Add(bytes.data(), bytes.size());
      if (field != 0 && field + 4 <= size) {
        EXPECT_EQ(whole.ImageChecksum(), ReferenceChecksum(bytes, field)) << size;
      }
      for (size_t step : {1, 3, 8, 13, 1000}) {
        setupkit::PackageDigest split(field);
        for (size_t at = 0; at < size; at += step)
          split.Add(bytes.data() + at, std::min(step, size - at));
        EXPECT_EQ(split.ImageChecksum(), whole.ImageChecksum()) << size << " " << step;
        EXPECT_EQ(split.ContentHash(), whole.ContentHash()) << size << " " << step;
      }
      if (size > 8) {
        // Any byte outside the field changes the hash; the field's bytes do not.
        Bytes changed = bytes;
        changed[size / 2] ^= 1;
        setupkit::PackageDigest other(field);
        other.Add(changed.data(), changed.size());
        if (field == 0 || size / 2 < field || size / 2 >= field + 4) {
          EXPECT_NE(other.ContentHash(), whole.ContentHash());
        }
      }
    }
  }
}

TEST(SetupkitBlockPipeline, EveryStageSeesEveryByteInOrder) {
  const size_t block = setupkit::BlockPipeline::kBlockSize;
  Bytes input = Filler(5 * block + 777, 3);
  // Pieces of every kind: whole blocks, a partial one, copies through Add larger than a block.
  struct Piece {
    size_t count;
    bool copied;
  };
  const std::vector<Piece> pieces = {{block, false},       {1, false}, {2 * block + 5, true},
                                     {block - 1, false},   {0, true},  {100, true},
                                     {input.size(), false}};
  Bytes first, second;
  {
    setupkit::BlockPipeline pipeline({[&](const unsigned char* bytes, size_t count) {
                                        first.insert(first.end(), bytes, bytes + count);
                                      },
                                      [&](const unsigned char* bytes, size_t count) {
                                        second.insert(second.end(), bytes, bytes + count);
                                      }});
    size_t at = 0;
    for (const Piece& piece : pieces) {
      size_t count = std::min(piece.count, input.size() - at);
      if (piece.copied) {
        pipeline.Add(input.data() + at, count);
        at += count;
        continue;
      }
      for (size_t left = count; left > 0;) {
        size_t step = std::min(left, block);
        unsigned char* space = pipeline.Acquire();
        std::memcpy(space, input.data() + at, step);
        pipeline.Submit(space, step);
        at += step;
        left -= step;
      }
    }
    unsigned char* unused = pipeline.Acquire();
    pipeline.Submit(unused, 0);
    pipeline.Drain();
    EXPECT_EQ(pipeline.submitted(), input.size());
    EXPECT_EQ(first, input);
  }
  EXPECT_EQ(second, input);
}

TEST_F(SetupkitPackageTest, WritesTheImageChecksumOfTheWholePackage) {
  PackOptions options = Options(BuildGuiProgram(3000), engine_);
  options.dataPath =
      dir_.Write("data.bin", Filler(50001, 9));  // an odd size: the last word is half
  options.name = std::string("data.pkg");
  setupkit::PackReport packed;
  Outcome outcome = setupkit::Pack(options, &packed);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  Bytes file = ReadFileBytes(options.outputPath);
  setupkit::PeImage image = setupkit::ParsePeImage(Bytes(file.begin(), file.begin() + 3000));
  ASSERT_TRUE(packed.checksumWritten);
  ASSERT_EQ(image.checksumOffset, 0x58u + 64);
  uint32_t stored = LeGet32(&file[image.checksumOffset]);
  EXPECT_EQ(stored, ReferenceChecksum(file, image.checksumOffset));
  EXPECT_EQ(stored, packed.imageChecksum);

  // The signing tool computes the same value.
  if (system("command -v osslsigncode >/dev/null 2>&1") == 0) {
    std::string log = dir_.Path("verify.txt");
    std::string command =
        "osslsigncode verify -in '" + options.outputPath + "' >'" + log + "' 2>&1";
    EXPECT_NE(system(command.c_str()), -1);
    Bytes text = ReadFileBytes(log);
    std::string said(text.begin(), text.end());
    char expected[64];
    std::snprintf(expected, sizeof expected, "PE checksum   : %08X", stored);
    EXPECT_TRUE(Contains(said, expected)) << said;
    EXPECT_FALSE(Contains(said, "invalid PE checksum")) << said;
  }
}

// Outputs that cannot be read back or rewritten get the same bytes, checked before they go out.
TEST_F(SetupkitPackageTest, WritesAPipeWithoutReadingItBack) {
  PackOptions options = Options(BuildGuiProgram(3000), engine_);
  options.dataPath = dir_.Write("data.bin", Filler(40000, 21));
  ASSERT_TRUE(setupkit::Pack(options, nullptr).ok());
  Bytes expected = ReadFileBytes(options.outputPath);

  std::string fifo = dir_.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = ReadFileBytes(fifo); });
  options.outputPath = fifo;
  Outcome outcome = setupkit::Pack(options, nullptr);
  reader.join();
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(received, expected);
}

// An endless input (a pipe that never ends) stops at the limit; into a device the message says
// what went out.
TEST_F(SetupkitPackageTest, ExpansionOfAnEndlessPipeStopsAtTheLimit) {
  signal(SIGPIPE, SIG_IGN);
  std::string fifo = dir_.Path("endless");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string output;
    const char* says;
  };
  for (const Case& c : {Case{dir_.Path("out.bin"), "nothing written"},
                        Case{"/dev/null", "the first 5000 bytes were written to /dev/null"}}) {
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      Bytes ones(65536, 0xFF);  // literal after literal, for ever
      while (fd >= 0 && write(fd, ones.data(), ones.size()) > 0) {
      }
      if (fd >= 0) close(fd);
    });
    Outcome outcome = setupkit::ExpandFile(fifo, c.output, 5000);
    writer.join();
    EXPECT_EQ(outcome.status, setupkit::kExitFailed);
    EXPECT_TRUE(Contains(outcome.error, "past the limit of 5000 bytes")) << outcome.error;
    EXPECT_TRUE(Contains(outcome.error, c.says)) << outcome.error;
  }
  EXPECT_FALSE(FileExists(dir_.Path("out.bin")));
}

}  // namespace
