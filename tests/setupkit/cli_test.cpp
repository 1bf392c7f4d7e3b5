// The built setupkit: exit statuses, messages, the JSON report, hostile packages and the codec.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "bootstrap/core/trailer.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/codec/encoder.h"
#include "tools/package/package_writer.h"

namespace {

// A path fragment as the tool under test writes it in a message.
std::string Shown(const std::string& text) { return ToolRunsOnWindows() ? ToolPath(text) : text; }

class SetupkitCliTest : public testing::Test {
 protected:
  void SetUp() override { RequireToolUnderTest(); }

  // A sound package: small stub, synthetic engine, 1000 bytes of data, the name "data.pkg".
  std::string MakePackage(const std::string& name = "good.exe", bool storedName = true) {
    setupkit::PackOptions options;
    options.stubPath = dir_.Write("stub.exe", BuildGuiProgram(1000));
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
  const char* posixOnly = nullptr;  // why the case cannot run on Windows
};

class SetupkitUsage : public SetupkitCliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(SetupkitUsage, GivesTheStatusAndSaysWhy) {
  if (GetParam().posixOnly) SKIP_ON_WINDOWS(GetParam().posixOnly);
  MakePackage();
  PeSpec console;
  console.dll = false;
  console.subsystem = 3;
  dir_.Write("console.exe", BuildPeImage(console));
  PeSpec decorated;
  decorated.exports = {"Setup@8"};
  dir_.Write("stdcall.dll", BuildPeImage(decorated));
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args)
    args.push_back(arg[0] == '@' ? dir_.Path(arg.substr(1)) : arg);
  ToolRun run = RunSetupkit(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_TRUE(Contains(GetParam().onStdout ? run.out : run.err, Shown(GetParam().text)))
      << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitUsage,
    testing::Values(
        UsageCase{"NoArguments", {}, 2, false, "subcommand"},
        UsageCase{"UnknownCommand", {"frobnicate"}, 2, false, "frobnicate"},
        UsageCase{"ShortHelp", {"-h"}, 0, true, "Usage"},
        UsageCase{"LongHelp", {"--help"}, 0, true, "inspect"},
        UsageCase{"PackHelp", {"pack", "--help"}, 0, true, "--field2"},
        UsageCase{"PackWithoutStub",
                  {"pack", "--engine", "@engine.dll", "-o", "@o.exe"},
                  2,
                  false,
                  "--stub"},
        UsageCase{"NegativeField2",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "-1", "-o",
                   "@o.exe"},
                  2,
                  false,
                  "field2"},
        UsageCase{"Field2TooLarge",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2",
                   "4294967296", "-o", "@o.exe"},
                  2,
                  false,
                  "field2"},
        UsageCase{"NameTooLong",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name",
                   std::string(201, 'n'), "-o", "@o.exe"},
                  2,
                  false,
                  "stored name"},
        UsageCase{"PackFine",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2",
                   "4294967295", "-o", "@o.exe"},
                  0,
                  true,
                  "o.exe"},
        UsageCase{"RefusedEngine",
                  {"pack", "--stub", "@stub.exe", "--engine", "@data.bin", "-o", "@o.exe"},
                  1,
                  false,
                  "data.bin: refused as engine: not a PE image"},
        UsageCase{"ProgramAsEngine",
                  {"pack", "--stub", "@stub.exe", "--engine", "@stub.exe", "-o", "@o.exe"},
                  1,
                  false,
                  "stub.exe: refused as engine: not a DLL"},
        UsageCase{"DecoratedEngineExport",
                  {"pack", "--stub", "@stub.exe", "--engine", "@stdcall.dll", "-o", "@o.exe"},
                  1,
                  false,
                  "link it with -Wl,--kill-at, or name the export in a .def file (EXPORTS "
                  "Setup=Setup@8), or write the entry with SETUPKIT_ENGINE_ENTRY"},
        UsageCase{"StubNotAProgram",
                  {"pack", "--stub", "@data.bin", "--engine", "@engine.dll", "-o", "@o.exe"},
                  1,
                  false,
                  "data.bin: refused as stub: not a PE image (no MZ header) (--no-check packs it "
                  "anyway)"},
        UsageCase{"StubIsADll",
                  {"pack", "--stub", "@engine.dll", "--engine", "@engine.dll", "-o", "@o.exe"},
                  1,
                  false,
                  "engine.dll: refused as stub: a DLL, not a program"},
        UsageCase{"StubIsAConsoleProgram",
                  {"pack", "--stub", "@console.exe", "--engine", "@engine.dll", "-o", "@o.exe"},
                  1,
                  false,
                  "console.exe: refused as stub: a console program"},
        UsageCase{"StubHoldsAPackage",
                  {"pack", "--stub", "@good.exe", "--engine", "@engine.dll", "-o", "@o.exe"},
                  1,
                  false,
                  "good.exe: refused as stub: it holds a package already (a trailer at offset"},
        UsageCase{"StubUnchecked",
                  {"pack", "--stub", "@good.exe", "--engine", "@engine.dll", "--no-check", "-o",
                   "@o.exe"},
                  0,
                  true,
                  "o.exe"},
        UsageCase{
            "NameWithBackslash",
            {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name", "sub\\data.pkg",
             "-o", "@o.exe"},
            0,
            false,
            "warning: the stored name \"sub\\data.pkg\" holds a backslash: the bootstrap puts it "
            "after the program's folder, so the engine will receive \"<program's "
            "folder>\\sub\\data.pkg\" (for C:\\Disk1\\setup.exe: \"C:\\Disk1\\sub\\data.pkg\")"},
        UsageCase{"NameWithSlash",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name",
                   "sub/data.pkg", "-o", "@o.exe"},
                  0,
                  false,
                  "holds a slash"},
        UsageCase{"NameWithDriveLetter",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name", "D:data.pkg",
                   "-o", "@o.exe"},
                  0,
                  false,
                  "holds a drive letter"},
        UsageCase{"NameGoingUp",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name",
                   "../data.pkg", "-o", "@o.exe"},
                  0,
                  false,
                  "holds a slash and \"..\""},
        UsageCase{"NameWithDotsInside",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--name", "data..pkg",
                   "-o", "@o.exe"},
                  0,
                  true,
                  "o.exe"},
        UsageCase{"Field2Empty",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "", "-o",
                   "@o.exe"},
                  2,
                  false,
                  "--field2: \"\" is not a number"},
        UsageCase{"Field2NotANumber",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "1e3",
                   "-o", "@o.exe"},
                  2,
                  false,
                  "--field2: \"1e3\" is not a number"},
        UsageCase{"Field2HexWithoutDigits",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "0x", "-o",
                   "@o.exe"},
                  2,
                  false,
                  "--field2"},
        UsageCase{"Field2BadHexDigit",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--field2", "0x1G",
                   "-o", "@o.exe"},
                  2,
                  false,
                  "--field2"},
        UsageCase{"EmptyOutputName",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "-o", ""},
                  2,
                  false,
                  "--output: the file name is empty"},
        UsageCase{"EmptyExtractOutput",
                  {"extract", "@good.exe", "-o", ""},
                  2,
                  false,
                  "the file name is empty"},
        UsageCase{"EmptyCompressOutput",
                  {"compress", "@stub.exe", ""},
                  2,
                  false,
                  "the file name is empty"},
        UsageCase{"PackToNull",
                  {"pack", "--stub", "@stub.exe", "--engine", "@engine.dll", "--data", "@data.bin",
                   "-o", "/dev/null"},
                  0,
                  true,
                  "/dev/null: "},
        UsageCase{"Version", {"--version"}, 0, true, "setupkit " SETUPKIT_VERSION "\n"},
        UsageCase{"Help", {"help"}, 0, true, "Usage"},
        UsageCase{"HelpOnACommand", {"help", "pack"}, 0, true, "--field2"},
        UsageCase{"HelpOnAnUnknownCommand",
                  {"help", "frobnicate"},
                  2,
                  false,
                  "help: unknown command \"frobnicate\""},
        UsageCase{
            "JsonFailureOnStdout", {"inspect", "@none.exe", "--json"}, 1, true, "\"error\": \""},
        UsageCase{"InspectWithoutFile", {"inspect"}, 2, false, "file"},
        UsageCase{"InspectMissingFile",
                  {"inspect", "@none.exe"},
                  1,
                  false,
                  "none.exe: cannot open: No such file"},
        UsageCase{
            "InspectNoPackage", {"inspect", "@stub.exe"}, 2, false, "stub.exe: holds no package"},
        UsageCase{"InspectDirectory", {"inspect", "@."}, 1, false, "is a directory"},
        UsageCase{"ExtractWithoutOutput", {"extract", "@good.exe"}, 2, false, "--output"},
        UsageCase{"ExtractToFullDevice",
                  {"extract", "@good.exe", "-o", "/dev/full"},
                  1,
                  false,
                  "/dev/full: cannot write: No space left",
                  "no /dev/full"},
        UsageCase{"ExtractIntoMissingDirectory",
                  {"extract", "@good.exe", "-o", "@no/engine.dll"},
                  1,
                  false,
                  "no/engine.dll: cannot create"},
        UsageCase{"CompressOneArgument", {"compress", "@stub.exe"}, 2, false, "output"},
        UsageCase{
            "CompressMissingInput", {"compress", "@none", "@x.lz"}, 1, false, "none: cannot open"},
        UsageCase{"ExpandToFullDevice",
                  {"expand", "@good.exe", "/dev/full"},
                  1,
                  false,
                  "No space left",
                  "no /dev/full"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Scripts parsing --json output always get an object: a failure's message and status.
TEST_F(SetupkitCliTest, InspectJsonFailuresAreObjectsOnStdout) {
  MakePackage();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c :
       {Case{{"inspect", dir_.Path("none.exe"), "--json"}, 1},
        Case{{"inspect", dir_.Path("stub.exe"), "--json"}, 2}, Case{{"inspect", "--json"}, 2}}) {
    ToolRun run = RunSetupkit(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    nlohmann::json failure = nlohmann::json::parse(run.out);
    EXPECT_EQ(failure["status"], c.status);
    ASSERT_TRUE(failure["error"].is_string());
    EXPECT_TRUE(Contains(run.err, failure["error"].get<std::string>())) << run.err;
  }
}

TEST_F(SetupkitCliTest, Field2IsDecimalOrHexadecimalAfter0x) {
  MakePackage();
  struct Case {
    const char* text;
    uint32_t value;
  };
  for (const Case& c :
       {Case{"010", 10}, Case{"0x10", 16}, Case{"0XfFfFfFfF", 0xFFFFFFFFu}, Case{"0", 0}}) {
    ToolRun run =
        RunSetupkit({"pack", "--stub", dir_.Path("stub.exe"), "--engine", dir_.Path("engine.dll"),
                     "--field2", c.text, "-o", dir_.Path("f.exe")});
    ASSERT_EQ(run.status, 0) << c.text << run.err;
    Bytes file = ReadFileBytes(dir_.Path("f.exe"));
    EXPECT_EQ(ReadLittleEndian32(&file[file.size() - kTrailerSize + 8]), c.value) << c.text;
  }
}

TEST_F(SetupkitCliTest, InspectJsonCarriesTheFieldsAndExtractWritesTheEngine) {
  std::string named = MakePackage("named.exe", true);
  std::string plain = MakePackage("plain.exe", false);
  ToolRun run = RunSetupkit({"inspect", named, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json report = nlohmann::json::parse(run.out);
  for (const char* key : {"file_size", "trailer_offset", "engine_offset", "engine_field1",
                          "engine_field2", "package_name_offset", "package_name",
                          "engine_stream_end", "engine_size", "engine_exports_setup"})
    EXPECT_TRUE(report.contains(key)) << key;
  EXPECT_EQ(report["file_size"], ReadFileBytes(named).size());
  EXPECT_EQ(report["trailer_offset"], ReadFileBytes(named).size() - kTrailerSize);
  EXPECT_EQ(report["package_name"], "data.pkg");
  EXPECT_EQ(report["engine_stream_end"], report["engine_field1"]);
  EXPECT_EQ(report["engine_size"], engine_.size());
  EXPECT_EQ(report["engine_exports_setup"], true);

  run = RunSetupkit({"inspect", plain, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  report = nlohmann::json::parse(run.out);
  EXPECT_TRUE(report["package_name"].is_null());
  EXPECT_EQ(report["package_name_offset"], 0);

  run = RunSetupkit({"inspect", plain});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Contains(run.out, "i386 PE DLL exporting \"Setup\"")) << run.out;

  run = RunSetupkit({"extract", named, "-o", dir_.Path("engine.out")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("engine.out")), engine_);
}

// Hostile packages: made from a sound one with the trailer's fields changed or the file cut.
struct HostileCase {
  const char* name;
  void (*spoil)(Bytes&);
  int inspectStatus;
  int extractStatus;
  const char* says;  // in the text report or the error
};

void SetField(Bytes& file, size_t field, uint32_t value) {
  WriteLittleEndian32(&file[file.size() - kTrailerSize + field * 4], value);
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

// Every command that writes a file, with its output at the given path. The inputs are those of
// SetupkitCliTest::MakePackage, and "stream.lz", the engine's stream.
struct WritingCommand {
  const char* name;
  std::vector<std::string> (*args)(const ScratchDir& dir, const std::string& output);
};

class SetupkitOutput : public SetupkitCliTest, public testing::WithParamInterface<WritingCommand> {
 protected:
  void SetUp() override {
    SetupkitCliTest::SetUp();
    MakePackage();
    dir_.Write("stream.lz", setupkit::CompressOptimal(engine_));
  }
  ToolRun Write(const std::string& output) { return RunSetupkit(GetParam().args(dir_, output)); }
  // Entries of the scratch directory that a run left behind, such as temporary files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const std::string& name : dir_.List())
      if (name.rfind(".setupkit-", 0) == 0) names.push_back(name);
    return names;
  }
};

// The longest output name that fits: a whole name (255 bytes on POSIX, 255 characters on
// Windows), however long the path becomes.
TEST_P(SetupkitOutput, TakesAnOutputNameAsLongAsTheSystemAllows) {
  size_t longest = 255;
  std::string output = dir_.Path(std::string(longest - 4, 'n') + ".out");
  ToolRun run = Write(output);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(ReadFileBytes(output).empty());
  EXPECT_TRUE(Leftovers().empty());
}

TEST_P(SetupkitOutput, KeepsTheModeOfTheFileItReplacesAndGivesANewOneTheUsualMode) {
  SKIP_ON_WINDOWS("file modes");
  mode_t mask = umask(0);
  umask(mask);
  std::string fresh = dir_.Path("fresh.bin");
  ToolRun run = Write(fresh);
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat created {};
  ASSERT_EQ(stat(fresh.c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 07777, 0666 & ~mask) << "not the private mode of the temporary file";

  std::string output = dir_.Write("out.bin", BytesOf("old"));
  for (mode_t mode : {0755, 0640, 0444}) {
    ASSERT_EQ(chmod(output.c_str(), mode), 0);
    ToolRun run = Write(output);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(ReadFileBytes(output), BytesOf("old"));
    WriteFileBytes(output, BytesOf("old"));
  }
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SetupkitOutput,
    testing::Values(
        WritingCommand{"Pack",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {
                             "pack", "--stub", d.Path("stub.exe"), "--engine", d.Path("engine.dll"),
                             "-o",   o};
                       }},
        WritingCommand{"Extract",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {"extract", d.Path("good.exe"), "-o", o};
                       }},
        WritingCommand{"Compress",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {"compress", d.Path("engine.dll"), o};
                       }},
        WritingCommand{"Expand",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {"expand", d.Path("stream.lz"), o};
                       }}),
    [](const testing::TestParamInfo<WritingCommand>& info) {
      return std::string(info.param.name);
    });

// Output paths as users write them: relative, and on Windows also with forward slashes or with a
// drive and no directory. The output lands where the path says with no temporary file left, and
// a missing directory is named as the user wrote it.
TEST_F(SetupkitCliTest, TakesOutputPathsInTheFormsUsersWrite) {
  std::string input = dir_.Write("input.bin", engine_);
  std::string relative = std::filesystem::relative(dir_.Path("x")).parent_path().string() + "/";
  std::vector<std::string> directories = {ToolPath(relative)};
  if (ToolRunsOnWindows()) {
    directories.push_back("Z:" + dir_.Path(""));       // Z:/work/.../ with forward slashes
    directories.push_back("Z:" + ToolPath(relative));  // drive Z's current directory
  }
  for (const std::string& directory : directories) {
    ToolRun run = RunSetupkit({"compress", input, directory + "out.lz"});
    ASSERT_EQ(run.status, 0) << directory << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(dir_.Path("out.lz")), setupkit::CompressOptimal(engine_)) << directory;
    for (const std::string& name : dir_.List())
      EXPECT_NE(name.rfind(".setupkit-", 0), 0u) << directory;
    std::remove(dir_.Path("out.lz").c_str());

    std::string missing = directory + "missing";
    run = RunSetupkit({"compress", input, missing + (ToolRunsOnWindows() ? "\\" : "/") + "out.lz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot create in " + missing + ":")) << run.err;
  }
}

// An output that is a symbolic link is written through: the file the links lead to gets the new
// contents (and keeps its mode), the links stay as they were. Paths starting with "@" are in the
// scratch directory; the others are link texts as they stand.
struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
  const char* written;  // the file that must end up with the stream; null: refused
};

class SetupkitLinkedOutput : public SetupkitCliTest,
                             public testing::WithParamInterface<LinkCase> {};

TEST_P(SetupkitLinkedOutput, IsWrittenThroughToItsTarget) {
  SKIP_ON_WINDOWS("symbolic links");
  const LinkCase& c = GetParam();
  std::filesystem::create_directories(dir_.Path("real"));
  std::filesystem::create_directories(dir_.Path("sub"));
  std::string target = dir_.Write("real/target.lz", BytesOf("old"));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  auto resolve = [&](const std::string& path) {
    return path[0] == '@' ? dir_.Path(path.substr(1)) : path;
  };
  for (const auto& [link, text] : c.links)
    std::filesystem::create_symlink(resolve(text), dir_.Path(link));
  std::string input = dir_.Write("input.bin", engine_);

  ToolRun run = RunSetupkit({"compress", input, dir_.Path("out.lz")});
  for (const auto& link : c.links)
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path(link.first)))
        << link.first << " was replaced";
  std::vector<std::string> names;
  for (const std::string& folder : {std::string("."), std::string("real"), std::string("sub")})
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(folder)))
      names.push_back(entry.path().filename().string());
  for (const std::string& name : names)
    EXPECT_NE(name.rfind(".setupkit-", 0), 0u) << name << " was left";
  if (!c.written) {
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot follow the link")) << run.err;
    EXPECT_EQ(ReadFileBytes(target), BytesOf("old"));
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path(c.written)), setupkit::CompressOptimal(engine_));
  if (std::string(c.written) == "real/target.lz") {
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitLinkedOutput,
    testing::Values(
        LinkCase{"Absolute", {{"out.lz", "@real/target.lz"}}, "real/target.lz"},
        LinkCase{"RelativeToItsDirectory", {{"out.lz", "real/target.lz"}}, "real/target.lz"},
        // The second link is relative to sub/, where it lies, not to the first link's place.
        LinkCase{"ChainAcrossDirectories",
                 {{"out.lz", "sub/mid.lz"}, {"sub/mid.lz", "../real/target.lz"}},
                 "real/target.lz"},
        LinkCase{"ToAFileNotYetThere", {{"out.lz", "real/new.lz"}}, "real/new.lz"},
        LinkCase{"Loop", {{"out.lz", "loop.lz"}, {"loop.lz", "out.lz"}}, nullptr}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The Windows build and the host tool, given the same inputs, write the same bytes: packages,
// streams, expanded engines and the JSON report.
TEST_F(SetupkitCliTest, TheWindowsBuildWritesWhatTheHostToolWrites) {
  if (!ToolRunsOnWindows())
    GTEST_SKIP() << "compares the Windows build with the host tool; runs as win32.*";
  std::string dll = WineDll("version.dll");
  Bytes engine = dll.empty() ? engine_ : ReadFileBytes(dll);  // a real one makes the encoder work
  std::string stub = dir_.Write("stub.exe", Filler(3000));
  std::string enginePath = dir_.Write("engine.dll", engine);
  std::string data = dir_.Write("data.bin", Filler(70000, 11));
  struct Output {
    std::vector<std::string> args;  // the output's name is last, or "-" for standard output
  };
  const std::vector<Output> outputs = {
      {{"pack", "--stub", stub, "--engine", enginePath, "--data", data, "--name", "sub\\data.pkg",
        "--field2", "141164", "--no-check", "-o", "package.exe"}},
      {{"compress", enginePath, "stream.lz"}},
      {{"expand", "@stream.lz", "expanded.bin"}},
      {{"extract", "@package.exe", "-o", "extracted.dll"}},
      {{"inspect", "@package.exe", "--json", "-"}},
  };
  for (const char* tool : {"host", "windows"}) {
    std::filesystem::create_directories(dir_.Path(tool));
    for (Output output : outputs) {
      std::string name = output.args.back();
      output.args.pop_back();
      for (std::string& arg : output.args)
        if (arg[0] == '@') arg = dir_.Path(std::string(tool) + "/" + arg.substr(1));
      if (name != "-") output.args.push_back(dir_.Path(std::string(tool) + "/" + name));
      ToolRun run =
          std::string(tool) == "host" ? RunHostSetupkit(output.args) : RunSetupkit(output.args);
      int expected =
          output.args[0] == "inspect" && !dll.empty() ? 1 : 0;  // no "Setup" in a Wine DLL
      ASSERT_EQ(run.status, expected) << tool << " " << output.args[0] << ": " << run.err;
      if (name == "-") WriteFileBytes(dir_.Path(std::string(tool) + "/stdout"), BytesOf(run.out));
    }
  }
  for (const char* name : {"package.exe", "stream.lz", "expanded.bin", "extracted.dll", "stdout"}) {
    Bytes host = ReadFileBytes(dir_.Path(std::string("host/") + name));
    EXPECT_FALSE(host.empty()) << name;
    EXPECT_TRUE(host == ReadFileBytes(dir_.Path(std::string("windows/") + name)))
        << name << " differs";
  }
  EXPECT_EQ(ReadFileBytes(dir_.Path("host/expanded.bin")), engine);
}

}  // namespace
