// pack, inspect and extract as library functions: round trips, the signature's placement,
// refused engines and names, and faults of the files around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "package/trailer.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/pe_builder.h"
#include "tools/encoder.h"
#include "tools/package_reader.h"
#include "tools/package_writer.h"

namespace {

using setupkit::InspectReport;
using setupkit::Outcome;
using setupkit::PackOptions;

const Bytes kSignature = BytesOf("OrvSetup");

Bytes WithSignaturesAt(Bytes bytes, const std::vector<size_t>& positions) {
  for (size_t at : positions) std::copy(kSignature.begin(), kSignature.end(), bytes.begin() + at);
  return bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

class SetupkitPackRoundTrip : public SetupkitPackageTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(SetupkitPackRoundTrip, InspectSeesWhatPackWroteAndExtractGivesTheEngineBack) {
  const RoundTripCase& c = GetParam();
  Bytes stub = WithSignaturesAt(Filler(c.stubSize, 3), c.stubSignatures);
  Bytes data = Filler(c.dataSize, 99);
  PackOptions options = Options(stub, engine_);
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
  for (size_t at : c.stubSignatures) EXPECT_LT(at, file.size() - kScanSize) << "stub copy still searched";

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
  outcome = setupkit::Extract(options.outputPath, dir_.Path("engine.out"), setupkit::kDefaultExpandLimit, &warnings);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(ReadFileBytes(dir_.Path("engine.out")), engine_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitPackRoundTrip,
    testing::Values(
        RoundTripCase{"TinyStubIsPaddedToTheSearchedSize", 100, {}, 0, nullptr, 0, true},
        RoundTripCase{"StubEndingInTheSignature", 30000, {29992}, 0, nullptr, 0, true},
        RoundTripCase{"StubWithSeveralCopies", 50000, {10, 25000, 49000}, 5000, "data.pkg", 7, true},
        RoundTripCase{"LargeStubWithoutCopies", 40000, {}, 30000, "sub\\data.pkg", 0xFFFFFFFFu, false},
        RoundTripCase{"StubCopyAlreadyOutOfReach", 30000, {100}, 25000, nullptr, 1, false}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitPackageTest, ARealWineDllRoundTripsWithoutTheCheckAndIsRefusedWithIt) {
  std::string path = WineDll("version.dll");
  if (path.empty()) GTEST_SKIP() << "no Wine i386 DLLs here";
  PackOptions options = Options(Filler(5000), ReadFileBytes(path));
  Outcome refused = setupkit::Pack(options, nullptr);
  EXPECT_EQ(refused.status, setupkit::kExitFailed);
  EXPECT_TRUE(Contains(refused.error, "does not export \"Setup\"")) << refused.error;
  EXPECT_FALSE(FileExists(options.outputPath));

  options.checkEngine = false;
  ASSERT_TRUE(setupkit::Pack(options, nullptr).ok());
  ASSERT_TRUE(setupkit::Extract(options.outputPath, dir_.Path("back.dll"), setupkit::kDefaultExpandLimit, nullptr).ok());
  EXPECT_EQ(ReadFileBytes(dir_.Path("back.dll")), ReadFileBytes(path));
}

TEST_F(SetupkitPackageTest, RefusesEnginesThatCannotRunUnlessTold) {
  PeSpec noSetup;
  noSetup.exports = {"Install"};
  PeSpec executable;
  executable.dll = false;
  for (const Bytes& engine : {Filler(3000), BuildPeImage(noSetup), BuildPeImage(executable)}) {
    PackOptions options = Options(Filler(1000), engine);
    Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_EQ(outcome.status, setupkit::kExitFailed);
    EXPECT_TRUE(Contains(outcome.error, options.enginePath)) << outcome.error;
    EXPECT_FALSE(FileExists(options.outputPath));
    options.checkEngine = false;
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

class SetupkitSignatureBehindTheStub : public SetupkitPackageTest, public testing::WithParamInterface<SignatureCase> {};

TEST_P(SetupkitSignatureBehindTheStub, IsRefusedWhenTheBootstrapWouldFindItFirst) {
  const SignatureCase& c = GetParam();
  PackOptions options = Options(Filler(2000), engine_);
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
    testing::Values(SignatureCase{"NearTheEndOfTheData", WithSignaturesAt(Filler(3000), {2900}), "", "data"},
                    SignatureCase{"InTheStoredName", {}, "xOrvSetupx", "stored name"},
                    SignatureCase{"FarAheadInLongData", WithSignaturesAt(Filler(30000), {0}), "", nullptr}),
    [](const testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitPackageTest, RefusesStoredNamesTheBootstrapCannotUse) {
  for (const std::string& name : {std::string(201, 'a'), std::string("a\0b", 3), std::string()}) {
    PackOptions options = Options(Filler(1000), engine_);
    options.name = name;
    Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_EQ(outcome.status, setupkit::kExitUsage) << name.size();
    EXPECT_TRUE(Contains(outcome.error, "stored name")) << outcome.error;
    EXPECT_FALSE(FileExists(options.outputPath));
  }
  PackOptions options = Options(Filler(1000), engine_);
  options.name = std::string(200, 'a');
  EXPECT_TRUE(setupkit::Pack(options, nullptr).ok());
}

struct FaultCase {
  const char* name;
  void (*spoil)(PackOptions&, const ScratchDir&);
  const char* reason;
};

class SetupkitPackFault : public SetupkitPackageTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(SetupkitPackFault, FailsWithTheFileAndTheReasonAndLeavesNothing) {
  PackOptions options = Options(Filler(1000), engine_);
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
        FaultCase{"OutputInAMissingDirectory",
                  [](PackOptions& o, const ScratchDir& d) { o.outputPath = d.Path("missing/out.exe"); },
                  "missing/out.exe: cannot create"},
        FaultCase{"OutputIsADirectory",
                  [](PackOptions& o, const ScratchDir& d) {
                    o.outputPath = d.Path("sub");
                    std::filesystem::create_directory(o.outputPath);
                  },
                  "is a directory"},
        FaultCase{"OutputIsAFullDevice", [](PackOptions& o, const ScratchDir&) { o.outputPath = "/dev/full"; },
                  "/dev/full: cannot write: No space left on device"},
        FaultCase{"StubMissing", [](PackOptions& o, const ScratchDir& d) { o.stubPath = d.Path("nothing.exe"); },
                  "nothing.exe: cannot open: No such file"},
        FaultCase{"EngineIsADirectory", [](PackOptions& o, const ScratchDir& d) { o.enginePath = d.Path("."); },
                  "is a directory"},
        FaultCase{"DataMissing", [](PackOptions& o, const ScratchDir& d) { o.dataPath = d.Path("nodata"); },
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
  options.checkEngine = false;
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

}  // namespace
