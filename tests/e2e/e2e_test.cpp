// End-to-end runs of the real setup.exe under Wine, each on a package made by setupkit, checked
// from outside: the sample engine's report, the calls that setup.exe made in order (from
// Wine's relay trace, message boxes included), the files left behind and the exit status.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "bootstrap/core/trailer.h"
#include "tests/e2e/bootstrap_run.h"
#include "tests/e2e/harness.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using e2e::BootstrapRun;
using e2e::BoxLine;
using e2e::Deleted;
using e2e::DirectoryEntries;
using e2e::EngineRan;
using e2e::GuardLine;
using e2e::LoadLine;
using e2e::Outcome;
using e2e::PackOptions;
using e2e::RelayCall;

namespace {

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Stops the prefix's wineserver at the end of the program, unless CTest runs the cases in
// parallel processes and stops it in a test of its own.
class WineServerStop : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!std::getenv("SETUP_E2E_KEEP_WINESERVER") && e2e::MissingWine().empty())
      e2e::StopWineServer();
  }
};
const auto* const kWineServerStop = ::testing::AddGlobalTestEnvironment(new WineServerStop);

// --- The run that succeeds -------------------------------------------------------------------

struct SuccessCase {
  const char* label;
  const char* storedName;    // null: none
  size_t bytesAfterTrailer;  // at most 20,472 may follow the signature
  const char* stub = "setup.exe";
  // What GetVersionExA gives the engine in the prefix set to Windows 10: the compatibility
  // version without a manifest, the real one from a stub whose manifest lists Windows 10.
  const char* windowsVersion = "6.2";
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const SuccessCase& c, std::ostream* os) { *os << c.label; }

class SuccessfulRun : public BootstrapRun, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(SuccessfulRun, HandsOverPackageAndTailThenRemovesTheEngine) {
  const SuccessCase& c = GetParam();
  PackOptions options;
  options.stub = c.stub;
  options.hasName = c.storedName != nullptr;
  if (c.storedName) options.name = c.storedName;
  std::string program = Program();
  Bytes package = Pack(options, program);
  Bytes after = Filler(c.bytesAfterTrailer);
  package.insert(package.end(), after.begin(), after.end());
  WriteFileBytes(Host(program), package);
  std::string packagePath = c.storedName ? In(c.storedName) : program;
  // The engine reads the package it is handed; a stored name names a copy of it here.
  if (c.storedName) WriteFileBytes(Host(packagePath), package);

  Outcome outcome = Run(program, "\"" + program + "\" /s -v");
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.calls, std::string(c.stub) == "setup.exe"
                               ? EngineRan(NormalEnginePath())
                               : e2e::StubEngineRan(NormalEnginePath()));
  EXPECT_EQ(outcome.report["package_path"], packagePath);
  EXPECT_EQ(outcome.report["command_tail"], "/s -v");
  EXPECT_EQ(outcome.report["engine_path"], LoadedEnginePath());
  EXPECT_EQ(outcome.report["windows_version"], c.windowsVersion);

  PackageTrailer trailer;
  size_t trailerOffset = package.size() - after.size() - kTrailerSize;
  ParseTrailer(package.data() + trailerOffset, &trailer);
  EXPECT_EQ(outcome.report["trailer_offset"], std::to_string(trailerOffset));
  EXPECT_EQ(outcome.report["engine_offset"],
            std::to_string(ReadFileBytes(e2e::Paths().stub(c.stub)).size()));
  EXPECT_EQ(outcome.report["engine_field2"], std::to_string(options.field2));
  // The data region runs from the end of the engine stream up to the stored name, or up to the
  // trailer when there is none; it holds exactly the data packed.
  size_t dataEnd = c.storedName ? trailer.PackageNameOffset : trailerOffset;
  Bytes engineData(package.begin() + trailer.EngineField1, package.begin() + dataEnd);
  EXPECT_EQ(outcome.report["data_hex"], Hex(engineData));
  EXPECT_EQ(Hex(engineData), Hex(options.data)) << "the engine's data follows the engine stream";
  if (c.storedName)
    EXPECT_EQ(outcome.report["stored_name"], c.storedName);
  else
    EXPECT_EQ(outcome.report.count("stored_name"), 0u);
  EXPECT_EQ(DirectoryEntries(Host(Temp())), std::vector<std::string>{})
      << "the engine file is left";
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SuccessfulRun,
    ::testing::Values(SuccessCase{"own_path", nullptr, 0},
                      SuccessCase{"stored_name", "data.pkg", 0},
                      SuccessCase{"bytes_after_trailer", nullptr, 20472},
                      SuccessCase{"user_stub", nullptr, 0, "setup-user.exe", "10.0"},
                      SuccessCase{"admin_stub", "data.pkg", 0, "setup-admin.exe", "10.0"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- The command tail through exact command lines ------------------------------------------------

struct TailCase {
  const char* label;
  const char* commandLine;  // {program} stands for the quoted-able full path, with a blank in it
  const char* tail;
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.label; }

class CommandTail : public BootstrapRun, public ::testing::WithParamInterface<TailCase> {};

TEST_P(CommandTail, EngineReceivesTheExactTail) {
  const TailCase& c = GetParam();
  fs::create_directories(Host(In("Disk 1")));
  std::string program = In("Disk 1\\setup.exe");
  Pack(PackOptions(), program);
  std::string commandLine = std::regex_replace(c.commandLine, std::regex("\\{program\\}"), program);
  std::string reportPath = In("report.txt");

  Outcome outcome =
      Run(program, commandLine, {{"TMP", Temp()}, {"SAMPLE_ENGINE_REPORT", reportPath}});
  SCOPED_TRACE("command line: [" + e2e::VisibleText(commandLine) + "]\n" + outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.calls, EngineRan(NormalEnginePath()));
  ASSERT_EQ(outcome.report.count("command_tail"), 1u) << "the engine wrote no report";
  EXPECT_EQ(e2e::VisibleText(outcome.report["command_tail"]), e2e::VisibleText(c.tail));
  EXPECT_EQ(outcome.report["command_tail_length"], std::to_string(strlen(c.tail)));
}

INSTANTIATE_TEST_SUITE_P(
    E2e, CommandTail,
    ::testing::Values(TailCase{"no_arguments", "setup.exe", ""},
                      TailCase{"plain_name", "setup.exe /s", "/s"},
                      TailCase{"quoted_path_with_blank", "\"{program}\" /s", "/s"},
                      TailCase{"quoted_path_without_blank_after", "\"{program}\"/s", "/s"},
                      TailCase{"quoted_path_alone", "\"{program}\"", ""},
                      TailCase{"missing_closing_quote", "\"{program} /s", ""},
                      TailCase{"tabs_and_trailing_blank", "setup.exe\t\t-x y ", "-x y "},
                      TailCase{"leading_blank", " setup.exe /s", "setup.exe /s"},
                      TailCase{"quote_inside_plain_name", "set\"up.exe /s \"a b\"", "/s \"a b\""}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Failures ------------------------------------------------------------------------------------

TEST_F(BootstrapRun, BareProgramWithoutTrailerReportsDamageTwiceAndLoadsNothing) {
  std::string program = Program();
  WriteFileBytes(Host(program), ReadFileBytes(e2e::Paths().setupExe()));

  Outcome outcome = Run(program, "setup.exe /s");
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.calls, e2e::NoTrailer());
  EXPECT_EQ(DirectoryEntries(Host(Temp())), std::vector<std::string>{});
}

TEST_F(BootstrapRun, EngineThatIsNoLibraryReportsTheLoadFailureAndIsDeleted) {
  Outcome outcome = RunUncheckedEngine("not_a_dll.txt");
  SCOPED_TRACE(outcome.Describe());

  std::string engine = NormalEnginePath();
  const RelayCall* load = outcome.Load();
  ASSERT_NE(load, nullptr);
  EXPECT_TRUE(load->returned && load->result == 0);
  EXPECT_EQ(outcome.launch.exitCode, 0);
  // ERROR_BAD_EXE_FORMAT (193): the file is there but holds no image.
  EXPECT_EQ(outcome.calls, e2e::NoImage(engine));
  EXPECT_EQ(DirectoryEntries(Host(Temp())), std::vector<std::string>{});
}

TEST_F(BootstrapRun, EngineWithoutSetupReportsDamageThenUnloadsThenDeletes) {
  Outcome outcome = RunUncheckedEngine("no_setup_engine.dll");
  SCOPED_TRACE(outcome.Describe());

  std::string engine = NormalEnginePath();
  const RelayCall* lookup = outcome.Find("GetProcAddress");
  ASSERT_NE(lookup, nullptr);
  EXPECT_TRUE(lookup->returned && lookup->result == 0) << "a near miss of the name was taken";
  EXPECT_EQ(outcome.launch.exitCode, 0);
  e2e::Lines expected = e2e::MadeNew(engine);
  for (const std::string& line : {GuardLine(engine), LoadLine(engine), e2e::LookupLine(),
                                  BoxLine("Setup.exe is damaged. (2)"), e2e::UnloadLine()})
    expected.push_back(line);
  for (const std::string& line : Deleted(engine)) expected.push_back(line);
  EXPECT_EQ(outcome.calls, expected);
  EXPECT_EQ(DirectoryEntries(Host(Temp())), std::vector<std::string>{});
}

// --- Where the engine file goes --------------------------------------------------------------

// Drive A and B are floppy drives: the Windows directory takes the temporary one's place. One
// test for both letters, since both use the same file.
TEST_F(BootstrapRun, TemporaryDirectoryOnDriveAOrBGivesTheWindowsDirectory) {
  std::string program = Program();
  Pack(PackOptions(), program);
  const std::string engine = "C:\\windows\\_setup.dll";
  for (const char* temp : {"A:\\", "b:\\WORK\\"}) {
    Outcome outcome = Run(program, "setup.exe", {{"TMP", temp}, {"TEMP", temp}});
    SCOPED_TRACE(std::string("TMP=") + temp + "\n" + outcome.Describe());
    EXPECT_EQ(outcome.launch.exitCode, 0);
    EXPECT_EQ(outcome.calls, EngineRan(engine));
    EXPECT_EQ(outcome.report["engine_path"], engine);
    EXPECT_FALSE(fs::exists(Host(engine)));
  }
}

// The fallback: a name the system makes up in c:\, beginning with "stp", loaded and deleted
// under that name.
struct FallbackCase {
  const char* label;
  const char* temp;      // relative to the case's directory
  bool blockNormalName;  // a directory named _setup.dll stands in the temporary directory
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.label; }

class FallbackName : public BootstrapRun, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackName, EngineGoesToAnStpFileInDriveC) {
  const FallbackCase& c = GetParam();
  std::string program = Program();
  Pack(PackOptions(), program);
  std::string temp = In(c.temp);
  if (c.blockNormalName) fs::create_directories(Host(temp + "_setup.dll"));

  Outcome outcome = Run(program, "setup.exe", {{"TMP", temp}, {"TEMP", temp}});
  SCOPED_TRACE(outcome.Describe());

  ASSERT_NE(outcome.Load(), nullptr);
  std::string engine = outcome.LoadedPath();
  EXPECT_TRUE(e2e::IsFallbackName(engine)) << engine;
  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.calls, e2e::FallbackRan(temp + "\\_setup.dll", engine));
  EXPECT_TRUE(strcasecmp(outcome.report["engine_path"].c_str(), engine.c_str()) == 0)
      << outcome.report["engine_path"];
  EXPECT_FALSE(fs::exists(Host(engine)));
}

INSTANTIATE_TEST_SUITE_P(E2e, FallbackName,
                         ::testing::Values(FallbackCase{"missing_temp_directory", "missing\\",
                                                        false},
                                           FallbackCase{"normal_name_not_writable", "tmp\\", true}),
                         [](const auto& info) { return std::string(info.param.label); });
}  // namespace
