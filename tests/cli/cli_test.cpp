// The built setupkit: exit statuses, messages, the JSON report, hostile packages and the codec.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package/trailer.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/pe_builder.h"
#include "tools/package_writer.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SetupkitCliTest : public testing::Test {
 protected:
  // A sound package: small stub, synthetic engine, 1000 bytes of data, the name "data.pkg".
  std::string MakePackage(const std::string& name = "good.exe", bool storedName = true) {
    setupkit::PackOptions options;
    options.stubPath = dir_.Write("stub.exe", Filler(1000));
    options.enginePath = dir_.Write("engine.dll", engine_);
    options.dataPath = dir_.Write("data.bin", Filler(1000, 40));
    if (storedName) options.name = std::string("data.pkg");
    options.outputPath = dir_.Path(name);
    setupkit::Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_TRUE(outcome.ok()) << outcome.error;
    return options.outputPath;
  }
  ScratchDir dir_;
  const Bytes engine_ = BuildPeImage();
};

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "@" before a word makes it a path in the scratch directory
  int status;
  bool onStdout;
  const char* text;
};

// Joins the fixture with the table of cases, so that each row runs as a test of its own in a fresh
// directory.
class SetupkitUsage : public SetupkitCliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(SetupkitUsage, GivesTheStatusAndSaysWhy) {
  MakePackage();
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(arg[0] == '@' ? dir_.Path(arg.substr(1)) : arg);
  ToolRun run = RunSetupkit(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_TRUE(Contains(GetParam().onStdout ? run.out : run.err, GetParam().text)) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitUsage,
    testing::Values(
        UsageCase{"NoArguments", {}, 2, false, "subcommand"},
        UsageCase{"UnknownCommand", {"frobnicate"}, 2, false, "frobnicate"},
        UsageCase{"ShortHelp", {"-h"}, 0, true, "Usage"},
        UsageCase{"LongHelp", {"--help"}, 0, true, "inspect"},
        UsageCase{"PackHelp", {"pack", "--help"}, 0, true, "--field2"},
        UsageCase{"PackWithoutStub", {"pack", "--engine", "@engine.dll", "-o", "@o.exe"}, 2, false, "--stub"},
        UsageCase{"NegativeField2", {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "-1", "-o", "@o.exe"}, 2, false, "field2"},
        UsageCase{"Field2TooLarge", {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "4294967296", "-o", "@o.exe"}, 2, false, "field2"},
        UsageCase{"NameTooLong", {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name", std::string(201, 'n'), "-o", "@o.exe"}, 2, false, "stored name"},
        UsageCase{"PackFine", {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "4294967295", "-o", "@o.exe"}, 0, true, "o.exe"},
        UsageCase{"RefusedEngine", {"pack", "--stub", "@stub.exe", "--engine", "@stub.exe", "-o", "@o.exe"}, 1, false, "stub.exe: refused as engine: not a PE image"},
        UsageCase{"InspectWithoutFile", {"inspect"}, 2, false, "file"},
        UsageCase{"InspectMissingFile", {"inspect", "@none.exe"}, 1, false, "none.exe: cannot open: No such file"},
        UsageCase{"InspectNoPackage", {"inspect", "@stub.exe"}, 2, false, "stub.exe: holds no package"},
        UsageCase{"InspectDirectory", {"inspect", "@."}, 1, false, "is a directory"},
        UsageCase{"ExtractWithoutOutput", {"extract", "@good.exe"}, 2, false, "--output"},
        UsageCase{"ExtractToFullDevice", {"extract", "@good.exe", "-o", "/dev/full"}, 1, false, "/dev/full: cannot write: No space left"},
        UsageCase{"ExtractIntoMissingDirectory", {"extract", "@good.exe", "-o", "@no/engine.dll"}, 1, false, "no/engine.dll: cannot create"},
        UsageCase{"CompressOneArgument", {"compress", "@stub.exe"}, 2, false, "output"},
        UsageCase{"CompressMissingInput", {"compress", "@none", "@x.lz"}, 1, false, "none: cannot open"},
        UsageCase{"ExpandToFullDevice", {"expand", "@good.exe", "/dev/full"}, 1, false, "No space left"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitCliTest, InspectJsonCarriesTheFieldsAndExtractWritesTheEngine) {
  // Two packages from the same inputs that differ only in the stored name, so the reports below
  // can be compared for just that.
  std::string named = MakePackage("named.exe", true);
  std::string plain = MakePackage("plain.exe", false);
  ToolRun run = RunSetupkit({"inspect", named, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json report = nlohmann::json::parse(run.out);
  // Presence is tested apart from the values, since some of these keys have no value checked below
  // and scripts depend on their names.
  for (const char* key : {"file_size", "trailer_offset", "engine_offset", "engine_field1", "engine_field2",
                          "package_name_offset", "package_name", "engine_stream_end", "engine_size",
                          "engine_exports_setup"})
    EXPECT_TRUE(report.contains(key)) << key;
  EXPECT_EQ(report["file_size"], ReadFileBytes(named).size());
  EXPECT_EQ(report["trailer_offset"], ReadFileBytes(named).size() - kTrailerSize);
  EXPECT_EQ(report["package_name"], "data.pkg");
  // In a sound package field 1 holds the offset where the engine's stream ends. The report finds
  // the stream's end separately, and the two have to agree; the hostile case Field1Elsewhere
  // breaks this on purpose.
  EXPECT_EQ(report["engine_stream_end"], report["engine_field1"]);
  EXPECT_EQ(report["engine_size"], engine_.size());
  EXPECT_EQ(report["engine_exports_setup"], true);

  run = RunSetupkit({"inspect", plain, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  report = nlohmann::json::parse(run.out);
  // The key stays in the report with a null value, so a script need not test whether it is there.
  EXPECT_TRUE(report["package_name"].is_null());
  EXPECT_EQ(report["package_name_offset"], 0);

  run = RunSetupkit({"inspect", plain});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Contains(run.out, "i386 PE DLL exporting \"Setup\"")) << run.out;

  run = RunSetupkit({"extract", named, "-o", dir_.Path("engine.out")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole path is closed here: Pack compressed engine_, and extract must give back the same
  // bytes.
  EXPECT_EQ(ReadFileBytes(dir_.Path("engine.out")), engine_);
}

// Hostile packages: made from a sound one with the trailer's fields changed or the file cut.
struct HostileCase {
  const char* name;
  // Changes the whole file in memory before it is written. It may shorten or replace it, but a
  // spoiler that uses SetField needs the trailer still in place.
  void (*spoil)(Bytes&);
  // Inspect and extract have separate statuses because they need different parts: a bad name
  // offset fails inspect with 1, while extract, which needs only the engine, still gives 0.
  int inspectStatus;
  int extractStatus;
  const char* says;  // in the text report or the error
};

// Overwrites one 32-bit field of the trailer, counted from 0: the engine offset, field 1, field 2,
// then the name offset. Field 3 starts 12 bytes into the trailer. The file must be at least
// kTrailerSize bytes long, or the index would wrap round.
void SetField(Bytes& file, size_t field, uint32_t value) {
  WriteLittleEndian32(&file[file.size() - kTrailerSize + field * 4], value);
}

// Shares the fixture's package maker, so every spoiled file starts from one that the tool accepts.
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
    EXPECT_TRUE(Contains(text.err, path));
  }
  if (c.extractStatus != 0) {
    EXPECT_FALSE(FileExists(dir_.Path("engine.out")));
  }
}

// The first three rows have no trailer and give 2 for both commands. An engine offset past the
// file gives 1 for both, also at 2 GiB and at the 32-bit maximum, where signed or wrapping
// arithmetic would go wrong. Offset 0 points at the stub: its bytes expand to something, so
// extract gives 0, but inspect finds no PE image and gives 1. The last two rows are oddities that
// inspect mentions and still accepts with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitHostile,
    testing::Values(
        HostileCase{"Empty", [](Bytes& f) { f.clear(); }, 2, 2, "0 bytes"},
        HostileCase{"Short", [](Bytes& f) { f.resize(1000); }, 2, 2, "fewer than"},
        HostileCase{"Random", [](Bytes& f) { f = Filler(30000, 5); }, 2, 2, "no \"OrvSetup\""},
        HostileCase{"EngineOffsetAtTheEnd", [](Bytes& f) { SetField(f, 0, static_cast<uint32_t>(f.size())); }, 1, 1, "past the end"},
        HostileCase{"EngineOffset2GiB", [](Bytes& f) { SetField(f, 0, 0x80000000u); }, 1, 1, "past the end"},
        HostileCase{"EngineOffsetMax", [](Bytes& f) { SetField(f, 0, 0xFFFFFFFFu); }, 1, 1, "past the end"},
        HostileCase{"EngineOffsetAtTheStub", [](Bytes& f) { SetField(f, 0, 0); }, 1, 0, "not a PE image"},
        HostileCase{"NameOffset2GiB", [](Bytes& f) { SetField(f, 3, 0x80000000u); }, 1, 0, "PackageNameOffset"},
        HostileCase{"NameOffsetMax", [](Bytes& f) { SetField(f, 3, 0xFFFFFFFFu); }, 1, 0, "PackageNameOffset"},
        HostileCase{"NameWithoutTerminator", [](Bytes& f) { SetField(f, 3, static_cast<uint32_t>(f.size() - 4)); }, 0, 0, "no zero byte"},
        HostileCase{"Field1Elsewhere", [](Bytes& f) { SetField(f, 1, 12345); }, 0, 0, "EngineField1 differs"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitCliTest, APackageCutInsideItsTrailerHoldsNoPackage) {
  Bytes file = ReadFileBytes(MakePackage());
  for (size_t cut = 1; cut <= kTrailerSize; ++cut) {
    std::string path = dir_.Write("cut.exe", Bytes(file.begin(), file.end() - static_cast<long>(cut)));
    EXPECT_EQ(RunSetupkit({"inspect", path}).status, 2) << cut;
    EXPECT_EQ(RunSetupkit({"extract", path, "-o", dir_.Path("engine.out")}).status, 2) << cut;
  }
}

// Runs both directions through the tool, then feeds expand streams that stop early. Those must
// succeed with whatever bytes they yield, so the exit status does not tell a cut stream from a
// whole one.
TEST_F(SetupkitCliTest, TheCodecRoundTripsAndExpandsACutStreamAsTheBootstrapDoes) {
  std::string input = dir_.Write("input.bin", engine_);
  ASSERT_EQ(RunSetupkit({"compress", input, dir_.Path("stream.lz")}).status, 0);
  ASSERT_EQ(RunSetupkit({"expand", dir_.Path("stream.lz"), dir_.Path("back.bin")}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("back.bin")), engine_);

  // Literals 0x41 and 0x42 and the end marker, cut after two bytes: 0x41, then the cut literal's 0.
  std::string cut = dir_.Write("cut.lz", {0xA0, 0xD0});
  ASSERT_EQ(RunSetupkit({"expand", cut, dir_.Path("cut.bin")}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("cut.bin")), (Bytes{0x41, 0x00}));
  // A stream of no bytes is the extreme cut. The output must still be created, as an empty file,
  // which is why its existence is tested apart from its contents.
  std::string empty = dir_.Write("empty.lz", {});
  ASSERT_EQ(RunSetupkit({"expand", empty, dir_.Path("empty.bin")}).status, 0);
  EXPECT_TRUE(FileExists(dir_.Path("empty.bin")));
  EXPECT_TRUE(ReadFileBytes(dir_.Path("empty.bin")).empty());
}

}  // namespace
