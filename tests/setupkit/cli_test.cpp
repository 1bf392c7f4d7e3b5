// The built setupkit: exit statuses, messages, the JSON report and the fields it writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/setupkit/cli_fixture.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/package/package_writer.h"

namespace {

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
    EXPECT_EQ(LeGet32(&file[file.size() - kTrailerSize + 8]), c.value) << c.text;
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

}  // namespace
