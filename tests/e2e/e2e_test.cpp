// End-to-end runs of the real setup.exe under Wine, each on a package made by setupkit, checked
// from outside: the sample engine's report, the calls that setup.exe made in order (from
// Wine's relay trace, message boxes included), the files left behind and the exit status.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "bootstrap/core/trailer.h"
#include "tests/e2e/harness.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using e2e::BoxLine;
using e2e::Deleted;
using e2e::DirectoryEntries;
using e2e::EngineRan;
using e2e::Environment;
using e2e::GuardLine;
using e2e::IsShortFormOf;
using e2e::LoadLine;
using e2e::Outcome;
using e2e::RelayCall;

namespace {

const char kProgramName[] = "setup.exe";

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// A Windows path of exactly length characters: start, then folders of up to 60 characters
// (a host file name has at most 255 bytes), then end.
std::string PathOfLength(const std::string& start, size_t length, const std::string& end) {
  std::string path = start;
  while (path.size() + end.size() < length) {
    size_t room = length - end.size() - path.size();
    size_t folder = std::min<size_t>(60, room - 1);
    if (room - folder - 1 == 1) --folder;  // a rest of one would make an empty folder
    path += std::string(folder, 'd') + "\\";
  }
  return path + end;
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

struct PackOptions {
  std::string stub = "setup.exe";
  std::string engine = "sample_engine.dll";
  Bytes data = BytesOf("engine data \x01\x02 for the sample");
  std::string name;  // stored package name; empty: none
  bool hasName = false;
  uint32_t field2 = 0x2276C;
  bool noCheck = false;
};

class BootstrapRun : public e2e::CaseRun {
 protected:
  // Packs the sample engine (or options.engine) behind setup.exe into the case's directory.
  Bytes Pack(const PackOptions& options, const std::string& windowsPath) {
    std::string dataPath = Host(In("engine-data.bin"));
    WriteFileBytes(dataPath, options.data);
    std::vector<std::string> args = {"pack",
                                     "--stub",
                                     e2e::Paths().stub(options.stub),
                                     "--engine",
                                     e2e::Paths().engine(options.engine),
                                     "--data",
                                     dataPath,
                                     "--field2",
                                     std::to_string(options.field2),
                                     "-o",
                                     Host(windowsPath)};
    if (options.hasName) {
      args.push_back("--name");
      args.push_back(options.name);
    }
    if (options.noCheck) args.push_back("--no-check");
    ToolRun run = RunSetupkit(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    fs::remove(dataPath);
    return ReadFileBytes(Host(windowsPath));
  }

  // Runs program with the exact commandLine; the temporary directory is the case's unless
  // childEnvironment sets TMP.
  Outcome Run(const std::string& program, const std::string& commandLine,
              Environment childEnvironment = {}) {
    bool hasTemp = false;
    for (const auto& [name, value] : childEnvironment) hasTemp |= name == "TMP";
    if (!hasTemp) {
      childEnvironment.emplace_back("TMP", temp_);
      childEnvironment.emplace_back("TEMP", temp_);
    }
    return RunProgram(program, commandLine, childEnvironment, ReportPath(program, childEnvironment),
                      Host(directory_) + ".log");
  }

  // Packs engineFile, which setupkit would refuse, behind setup.exe and runs it.
  Outcome RunUncheckedEngine(const std::string& engineFile) {
    PackOptions options;
    options.engine = engineFile;
    options.noCheck = true;
    Pack(options, Program());
    return Run(Program(), "setup.exe");
  }

  // Where the sample engine writes: SAMPLE_ENGINE_REPORT, else beside the program (the tests
  // give stored names without directories, so the package lies beside it as well).
  static std::string ReportPath(const std::string& program, const Environment& environment) {
    for (const auto& [name, value] : environment)
      if (name == "SAMPLE_ENGINE_REPORT") return value;
    return program.substr(0, program.find_last_of('\\') + 1) + "engine-report.txt";
  }
};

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
  EXPECT_EQ(outcome.calls, EngineRan(NormalEnginePath()));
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

// --- Long paths and bounds ----------------------------------------------------------------

// The temporary directory as the system gives it (closing backslash included) fills EnginePath
// up to 244 characters; one more and "\\_setup.dll" does not fit, so the directory's short name
// is used. A value over the system's own limit makes the query fail: nothing is written, and
// the engine goes to "\\_setup.dll" in the root of the current drive.
enum class Placement { kTemporaryDirectory, kShortName, kCurrentDriveRoot };

struct TempLengthCase {
  const char* label;
  size_t length;
  Placement placement;
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const TempLengthCase& c, std::ostream* os) { *os << c.label; }

class TemporaryDirectoryLength : public BootstrapRun,
                                 public ::testing::WithParamInterface<TempLengthCase> {};

TEST_P(TemporaryDirectoryLength, GivesTheDocumentedPlacement) {
  const TempLengthCase& c = GetParam();
  std::string program = Program();
  Pack(PackOptions(), program);
  std::string temp = PathOfLength(In("t\\"), c.length, "");
  ASSERT_EQ(temp.size(), c.length);
  ASSERT_EQ(temp.back(), '\\');
  fs::create_directories(Host(temp));

  Outcome outcome = Run(program, "setup.exe", {{"TMP", temp}, {"TEMP", temp}});
  SCOPED_TRACE("TMP=" + temp + "\n" + outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  ASSERT_NE(outcome.Load(), nullptr);
  std::string engine = outcome.LoadedPath();
  switch (c.placement) {
    case Placement::kTemporaryDirectory:
      EXPECT_EQ(engine, temp + "\\_setup.dll");
      EXPECT_EQ(engine.size(), 255u);
      EXPECT_EQ(outcome.calls, EngineRan(engine));
      break;
    case Placement::kShortName: {
      EXPECT_TRUE(IsShortFormOf(engine, temp + "\\_setup.dll")) << engine;
      e2e::Lines expected = e2e::ShortTempQuery();
      for (const std::string& line : EngineRan(engine)) expected.push_back(line);
      EXPECT_EQ(outcome.calls, expected);
      break;
    }
    case Placement::kCurrentDriveRoot:
      EXPECT_EQ(engine, "\\_setup.dll");
      EXPECT_EQ(outcome.calls, EngineRan(engine));
      break;
  }
  EXPECT_EQ(DirectoryEntries(Host(temp)), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Host("C:\\_setup.dll")));
}

INSTANTIATE_TEST_SUITE_P(
    E2e, TemporaryDirectoryLength,
    ::testing::Values(TempLengthCase{"fills_engine_path", 244, Placement::kTemporaryDirectory},
                      TempLengthCase{"one_too_long", 245, Placement::kShortName},
                      TempLengthCase{"longer_than_the_query_buffer", 258, Placement::kShortName},
                      TempLengthCase{"over_the_system_limit", 300, Placement::kCurrentDriveRoot}),
    [](const auto& info) { return std::string(info.param.label); });

// The program's own path must fit the 256-character query whole: a cut path would name another
// file, so a longer one is formed again from its short name. (Wine starts no program whose path
// is longer than 259 characters.)
struct ProgramLengthCase {
  const char* label;
  size_t length;
  bool byShortName;
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const ProgramLengthCase& c, std::ostream* os) { *os << c.label; }

class ProgramPathLength : public BootstrapRun,
                          public ::testing::WithParamInterface<ProgramLengthCase> {};

TEST_P(ProgramPathLength, RunsOnlyWhenThePathFits) {
  const ProgramLengthCase& c = GetParam();
  std::string program = PathOfLength(In("p\\"), c.length, kProgramName);
  ASSERT_EQ(program.size(), c.length);
  fs::create_directories(fs::path(Host(program)).parent_path());
  Pack(PackOptions(), program);
  std::string reportPath = In("report.txt");

  Outcome outcome =
      Run(program, "setup.exe /s", {{"TMP", Temp()}, {"SAMPLE_ENGINE_REPORT", reportPath}});
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  if (c.byShortName) {
    // Once for the open, once for PackagePath.
    e2e::Lines expected = e2e::ShortProgramQuery();
    for (const std::string& line : e2e::ShortProgramQuery()) expected.push_back(line);
    for (const std::string& line : EngineRan(NormalEnginePath())) expected.push_back(line);
    EXPECT_EQ(outcome.calls, expected);
    EXPECT_TRUE(IsShortFormOf(outcome.report["package_path"], program))
        << outcome.report["package_path"];
    EXPECT_EQ(outcome.report.count("trailer_offset"), 1u) << "the engine could not read it";
  } else {
    EXPECT_EQ(outcome.calls, EngineRan(NormalEnginePath()));
    EXPECT_EQ(outcome.report["package_path"], program);
  }
  EXPECT_EQ(DirectoryEntries(Host(Temp())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(E2e, ProgramPathLength,
                         ::testing::Values(ProgramLengthCase{"fills_the_query", 255, false},
                                           ProgramLengthCase{"one_too_long", 256, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A stored name must fit PackagePath after the program's directory: a cut name would name
// another file, so the package counts as damaged. setupkit refuses names over 200 bytes, so the
// package is rewritten: the name appended after the trailer, PackageNameOffset patched.
struct NameLengthCase {
  const char* label;
  size_t packagePathLength;  // directory and name; 0: nameLength gives the name
  size_t nameLength;
  bool fits;
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const NameLengthCase& c, std::ostream* os) { *os << c.label; }

class StoredNameLength : public BootstrapRun,
                         public ::testing::WithParamInterface<NameLengthCase> {};

TEST_P(StoredNameLength, RunsOnlyWhenTheNameFits) {
  const NameLengthCase& c = GetParam();
  std::string program = Program();
  Bytes package = Pack(PackOptions(), program);
  std::string directory = directory_ + "\\";
  std::string name(c.packagePathLength ? c.packagePathLength - directory.size() : c.nameLength,
                   'n');
  size_t trailer = package.size() - kTrailerSize;
  WriteLittleEndian32(package.data() + trailer + 12, static_cast<uint32_t>(package.size()));
  package.insert(package.end(), name.begin(), name.end());
  package.push_back(0);
  WriteFileBytes(Host(program), package);
  std::string reportPath = In("report.txt");

  Outcome outcome =
      Run(program, "setup.exe", {{"TMP", Temp()}, {"SAMPLE_ENGINE_REPORT", reportPath}});
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  if (c.fits) {
    EXPECT_EQ(outcome.calls, EngineRan(NormalEnginePath()));
    EXPECT_EQ(outcome.report["package_path"], directory + name);
  } else {
    EXPECT_EQ(outcome.calls, e2e::NoTrailer());
  }
  EXPECT_EQ(DirectoryEntries(Host(Temp())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(E2e, StoredNameLength,
                         ::testing::Values(NameLengthCase{"fills_package_path", 255, 0, true},
                                           NameLengthCase{"one_too_long", 256, 0, false},
                                           NameLengthCase{"a_thousand_bytes", 0, 1000, false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
