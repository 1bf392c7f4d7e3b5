// The built setupkit on hostile packages (changed trailer fields, cut files) and its codec.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/setupkit/cli_fixture.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/codec/encoder.h"
#include "tools/package/package_writer.h"

namespace {

// Hostile packages: made from a sound one with the trailer's fields changed or the file cut.
struct HostileCase {
  const char* name;
  void (*spoil)(Bytes&);
  int inspectStatus;
  int extractStatus;
  const char* says;  // in the text report or the error
};

void SetField(Bytes& file, size_t field, uint32_t value) {
  LePut32(&file[file.size() - kTrailerSize + field * 4], value);
}

class SetupkitHostile : public SetupkitCliTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(SetupkitHostile, GetsAClearAnswerAndNoCrash) {
  const HostileCase& c = GetParam();
  Bytes file = ReadFileBytes(MakePackage());
  c.spoil(file);
  std::string path = dir_.Write("hostile.exe", file);
  ToolRun text = RunSetupkit({"inspect", path});
  ToolRun json = RunSetupkit({"inspect", path, "--json"});
  ToolRun extract = RunSetupkit({"extract", path, "-o", dir_.Path("engine.out")});
  EXPECT_EQ(text.status, c.inspectStatus) << text.out << text.err;
  EXPECT_EQ(json.status, c.inspectStatus);
  EXPECT_EQ(extract.status, c.extractStatus) << extract.err;
  EXPECT_TRUE(Contains(text.out + text.err, c.says)) << text.out << text.err;
  if (c.inspectStatus != 2) {
    EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out;
  } else {
    EXPECT_TRUE(Contains(text.err, ToolPath(path)));
  }
  if (c.extractStatus != 0) {
    EXPECT_FALSE(FileExists(dir_.Path("engine.out")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitHostile,
    testing::Values(
        HostileCase{"Empty", [](Bytes& f) { f.clear(); }, 2, 2, "0 bytes"},
        HostileCase{"Short", [](Bytes& f) { f.resize(1000); }, 2, 2, "fewer than"},
        HostileCase{"Random", [](Bytes& f) { f = Filler(30000, 5); }, 2, 2, "no \"OrvSetup\""},
        HostileCase{"EngineOffsetAtTheEnd",
                    [](Bytes& f) { SetField(f, 0, static_cast<uint32_t>(f.size())); }, 1, 1,
                    "past the end"},
        HostileCase{"EngineOffset2GiB", [](Bytes& f) { SetField(f, 0, 0x80000000u); }, 1, 1,
                    "past the end"},
        HostileCase{"EngineOffsetMax", [](Bytes& f) { SetField(f, 0, 0xFFFFFFFFu); }, 1, 1,
                    "past the end"},
        HostileCase{"EngineOffsetAtTheStub", [](Bytes& f) { SetField(f, 0, 0); }, 1, 0,
                    "not a PE image"},
        HostileCase{"NameOffset2GiB", [](Bytes& f) { SetField(f, 3, 0x80000000u); }, 1, 0,
                    "PackageNameOffset"},
        HostileCase{"NameOffsetMax", [](Bytes& f) { SetField(f, 3, 0xFFFFFFFFu); }, 1, 0,
                    "PackageNameOffset"},
        HostileCase{"NameWithoutTerminator",
                    [](Bytes& f) { SetField(f, 3, static_cast<uint32_t>(f.size() - 4)); }, 0, 0,
                    "no zero byte"},
        HostileCase{"Field1Elsewhere", [](Bytes& f) { SetField(f, 1, 12345); }, 0, 0,
                    "EngineField1 differs"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitCliTest, APackageCutInsideItsTrailerHoldsNoPackage) {
  Bytes file = ReadFileBytes(MakePackage());
  for (size_t cut = 1; cut <= kTrailerSize; ++cut) {
    // A name of its own for each cut: under Wine the file the last run read may still be held
    // open for a moment after that run has ended.
    std::string path = dir_.Write("cut-" + std::to_string(cut) + ".exe",
                                  Bytes(file.begin(), file.end() - static_cast<long>(cut)));
    ToolRun inspect = RunSetupkit({"inspect", path});
    EXPECT_EQ(inspect.status, 2) << cut << ": " << inspect.err;
    ToolRun extract = RunSetupkit({"extract", path, "-o", dir_.Path("engine.out")});
    EXPECT_EQ(extract.status, 2) << cut << ": " << extract.err;
  }
}

TEST_F(SetupkitCliTest, TheCodecRoundTripsAndExpandsACutStreamAsTheBootstrapDoes) {
  std::string input = dir_.Write("input.bin", engine_);
  ASSERT_EQ(RunSetupkit({"compress", input, dir_.Path("stream.lz")}).status, 0);
  ASSERT_EQ(RunSetupkit({"expand", dir_.Path("stream.lz"), dir_.Path("back.bin")}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("back.bin")), engine_);

  // Literals 0x41 and 0x42 and the end marker, cut after two bytes: 0x41, then the cut literal's 0.
  std::string cut = dir_.Write("cut.lz", {0xA0, 0xD0});
  ASSERT_EQ(RunSetupkit({"expand", cut, dir_.Path("cut.bin")}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("cut.bin")), (Bytes{0x41, 0x00}));
  std::string empty = dir_.Write("empty.lz", {});
  ASSERT_EQ(RunSetupkit({"expand", empty, dir_.Path("empty.bin")}).status, 0);
  EXPECT_TRUE(FileExists(dir_.Path("empty.bin")));
  EXPECT_TRUE(ReadFileBytes(dir_.Path("empty.bin")).empty());
}

}  // namespace
