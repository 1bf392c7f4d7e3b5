// End-to-end runs of setup.exe under Wine at the bounds of its paths: a long temporary
// directory, a long path of the program and a long stored package name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/e2e/bootstrap_run.h"
#include "tests/e2e/harness.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

// In the harness's namespace: its fixture, lines and checks are used by their plain names.
namespace e2e {
namespace {

const char kProgramName[] = "setup.exe";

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
  // Only the drive-root case looks there: CTest runs the cases side by side in one prefix, so
  // another case would see this one's file while it runs.
  if (c.placement == Placement::kCurrentDriveRoot) {
    EXPECT_FALSE(fs::exists(Host("C:\\_setup.dll")));
  }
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
  LePut32(package.data() + trailer + 12, static_cast<uint32_t>(package.size()));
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
}  // namespace e2e
