// Where the run puts the engine file, over the scripted platform: the placement rules, the
// fallback name, the short names of folders the code page cannot spell, and what stands at a
// name before the file is made there.
#include <gtest/gtest.h>

#include "tests/run/run_fixture.h"

// In the fixture's namespace, so that its names need no qualification.
namespace run_test {
namespace {
TEST_F(Run, FallbackNameIsLoadedAndDeletedUnderThatName) {
  Fake().unopenable.insert(kNormalEngine);
  RunWith();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::string(EnginePath), "c:\\stp1A2B.tmp");
  EXPECT_EQ(CallsNamed("GetTempFileName"), std::vector<std::string>{"GetTempFileName c: stp"});
  ExpectOrder({"CreateNew " + kNormalEngine, "GetTempFileName", "RemoveEntry c:\\stp1A2B.tmp",
               "CreateNew c:\\stp1A2B.tmp", "Load c:\\stp1A2B.tmp", "Delete c:\\stp1A2B.tmp"});
}

// The empty file that the system made under the fallback name is removed before the file is
// made new there, so a creation that fails even so leaves nothing behind.
TEST_F(Run, BothNamesFailingLeaveNothingBehind) {
  Fake().unopenable = {kNormalEngine, "c:\\stp1A2B.tmp"};
  RunWith();
  EXPECT_FALSE(FileExists(HostPath("c:\\stp1A2B.tmp")));
  EXPECT_EQ(std::string(EnginePath), "c:\\stp1A2B.tmp") << "EnginePath keeps the name last tried";
}

// At each name the entry standing there goes first, as itself, and the file is made new; an
// entry that cannot be removed so (a link that Wine follows) or a file made that is found
// linked sends the engine to the next name, with the same steps there.
struct PlantedCase {
  const char* name;
  bool keptAtNormal;    // the entry at the normal name cannot be removed as itself
  bool linkedAtNormal;  // the file made at the normal name is found linked
  bool keptAtFallback;
  std::string engine;  // empty: none could be made ("Cannot create _setup.dll")
};
void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedEntry : public Run, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedEntry, IsRemovedAsItselfOrTheNextNameIsMade) {
  const PlantedCase& c = GetParam();
  const std::string kFallbackName = "c:\\stp1A2B.tmp";
  // A file left at the normal name; it stands for a link's target when it cannot be removed.
  const Bytes planted = BytesOf("someone else's file");
  WriteFileBytes(HostPath(kNormalEngine), planted);
  if (c.keptAtNormal) Fake().keptEntries.insert(kNormalEngine);
  if (c.linkedAtNormal) Fake().linkedWhenMade.insert(kNormalEngine);
  if (c.keptAtFallback) Fake().keptEntries.insert(kFallbackName);
  RunWith();

  std::vector<std::string> expected = {"RemoveEntry " + kNormalEngine,
                                       "CreateNew " + kNormalEngine};
  if (c.engine != kNormalEngine)
    expected.insert(expected.end(), {"GetTempFileName c: stp", "RemoveEntry " + kFallbackName,
                                     "CreateNew " + kFallbackName});
  std::vector<std::string> made;
  for (const std::string& call : Fake().calls)
    if (call.rfind("RemoveEntry", 0) == 0 || call.rfind("CreateNew", 0) == 0 ||
        call.rfind("GetTempFileName", 0) == 0)
      made.push_back(call);
  EXPECT_EQ(made, expected);
  if (c.engine.empty()) {
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kCannotCreate, kExtractionFailed}));
    EXPECT_FALSE(Called("Load"));
  } else {
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(CallsNamed("Load"), std::vector<std::string>{"Load " + c.engine});
    EXPECT_EQ(CallsNamed("Delete"), std::vector<std::string>{"Delete " + c.engine});
  }
  if (c.keptAtNormal) {
    EXPECT_EQ(ReadFileBytes(HostPath(kNormalEngine)), planted) << "written through the link";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PlantedEntry,
    testing::Values(PlantedCase{"LeftOverFileIsRemoved", false, false, false, kNormalEngine},
                    PlantedCase{"KeptEntryGivesTheFallback", true, false, false, "c:\\stp1A2B.tmp"},
                    PlantedCase{"FileFoundLinkedGivesTheFallback", false, true, false,
                                "c:\\stp1A2B.tmp"},
                    PlantedCase{"KeptAtBothNamesCannotCreate", true, false, true, ""}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return info.param.name; });

struct PlacementCase {
  const char* name;
  std::string tempPath;
  unsigned tempPathResult;
  std::string windowsDirectory;
  std::string engine;
};

class Placement : public Run, public testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, ChoosesTheEngineFile) {
  const PlacementCase& c = GetParam();
  Fake().tempPath = c.tempPath;
  Fake().tempPathResult = c.tempPathResult;
  Fake().windowsDirectory = c.windowsDirectory;
  RunWith();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::string(EnginePath), c.engine);
  EXPECT_EQ(CallsNamed("Load"), std::vector<std::string>{"Load " + c.engine});
  EXPECT_EQ(CallsNamed("Delete"), std::vector<std::string>{"Delete " + c.engine});
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Placement,
    testing::Values(
        PlacementCase{"TempDirectory", "C:\\TEMP\\", 0, "C:\\WINDOWS", "C:\\TEMP\\\\_setup.dll"},
        PlacementCase{"DriveALower", "a:\\", 0, "C:\\WINDOWS", "C:\\WINDOWS\\_setup.dll"},
        PlacementCase{"DriveAUpper", "A:\\TMP\\", 0, "C:\\WINDOWS", "C:\\WINDOWS\\_setup.dll"},
        PlacementCase{"DriveBLower", "b:\\", 0, "C:\\WINDOWS", "C:\\WINDOWS\\_setup.dll"},
        PlacementCase{"DriveBUpper", "B:\\WORK\\", 0, "C:\\WINDOWS", "C:\\WINDOWS\\_setup.dll"},
        PlacementCase{"WindowsAtADriveRoot", "a:\\", 0, "C:\\", "C:\\\\_setup.dll"},
        PlacementCase{"OnlyTheFirstLetterCounts", "C:\\a\\", 0, "C:\\WINDOWS",
                      "C:\\a\\\\_setup.dll"},
        PlacementCase{"EmptyTempDirectory", "", 0, "C:\\WINDOWS", "\\_setup.dll"},
        PlacementCase{"DirectoryOf244Fits", kLongDirectory244, 0, "C:\\WINDOWS",
                      kLongDirectory244 + "\\_setup.dll"},
        PlacementCase{"DirectoryOf245UsesTheFallback", kLongDirectory245, 0, "C:\\WINDOWS",
                      "c:\\stp1A2B.tmp"},
        PlacementCase{"QueryTooLongUsesTheFallback", "C:\\TEMP\\", 300, "C:\\WINDOWS",
                      "c:\\stp1A2B.tmp"}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// The program's path and the temporary directory are formed again from their short names only
// when the narrow ones do not work: cut by the query, or not opening (a folder name that the
// ANSI code page cannot spell gives '?' or a look-alike letter in the narrow path).
struct ShortNameCase {
  const char* name;
  std::string modulePath;
  bool moduleCut;
  std::string shortModulePath;  // empty: none
  std::string tempPath;
  unsigned tempPathResult;
  std::string shortTempPath;  // empty: none
  bool storedName;
  std::string packagePath;  // empty: the program file does not open
  std::string engine;
  size_t shortModuleQueries;
  size_t shortTempQueries;
};

const std::string kUnspelled = "C:\\Users\\?ukasz\\setup.exe";
const std::string kLookAlike = "C:\\Users\\Lukasz\\setup.exe";  // no such file
const std::string kShort = "C:\\Users\\UKASZ~1\\setup.exe";
const std::string kDisk1 = "C:\\Disk1\\setup.exe";
const std::string kUnspelledTemp = "C:\\Users\\?ukasz\\Temp\\";
const std::string kShortTemp = "C:\\Users\\UKASZ~1\\Temp\\";
const std::string kShortEngine = kShortTemp + "\\_setup.dll";
const std::string kFallback = "c:\\stp1A2B.tmp";

class ShortNames : public Run, public testing::WithParamInterface<ShortNameCase> {};

TEST_P(ShortNames, AreUsedOnlyWhenTheNarrowPathDoesNotWork) {
  const ShortNameCase& c = GetParam();
  Fake().modulePath = c.modulePath;
  Fake().moduleQueryCut = c.moduleCut;
  Fake().shortModulePath = c.shortModulePath;
  Fake().tempPath = c.tempPath;
  Fake().tempPathResult = c.tempPathResult;
  Fake().shortTempPath = c.shortTempPath;
  PackageOptions options;
  options.name = "data.pkg";
  options.withName = c.storedName;
  // The file lies where the short name leads, and at the one narrow name that works here.
  WriteFileBytes(HostPath(kDisk1), MakePackage(options));
  if (!c.shortModulePath.empty()) WriteFileBytes(HostPath(c.shortModulePath), MakePackage(options));
  RunWith("/s");

  EXPECT_EQ(CallsNamed("GetShortModuleFileName").size(), c.shortModuleQueries);
  EXPECT_EQ(CallsNamed("GetShortTempPath").size(), c.shortTempQueries);
  if (c.packagePath.empty()) {
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kCannotOpen, kExtractionFailed}));
    EXPECT_EQ(std::string(PackagePath), "");
    return;
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CallsNamed("Call"), std::vector<std::string>{"Call " + c.packagePath + "|/s"});
  EXPECT_EQ(std::string(EnginePath), c.engine);
  EXPECT_EQ(CallsNamed("Load"), std::vector<std::string>{"Load " + c.engine});
  EXPECT_EQ(CallsNamed("Delete"), std::vector<std::string>{"Delete " + c.engine});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShortNames,
    testing::Values(ShortNameCase{"ExactPathsAreNotTouched", kDisk1, false, kShort, "C:\\TEMP\\", 0,
                                  kShortTemp, false, kDisk1, kNormalEngine, 0, 0},
                    ShortNameCase{"ProgramInAnUnspelledFolder", kUnspelled, false, kShort,
                                  "C:\\TEMP\\", 0, "", false, kShort, kNormalEngine, 2, 0},
                    ShortNameCase{"ProgramBehindALookAlikeLetter", kLookAlike, false, kShort,
                                  "C:\\TEMP\\", 0, "", false, kShort, kNormalEngine, 2, 0},
                    ShortNameCase{"StoredNameAfterTheShortFolder", kUnspelled, false, kShort,
                                  "C:\\TEMP\\", 0, "", true, "C:\\Users\\UKASZ~1\\data.pkg",
                                  kNormalEngine, 2, 0},
                    ShortNameCase{"ProgramPathCutByTheQuery", kDisk1, true, kShort, "C:\\TEMP\\", 0,
                                  "", false, kShort, kNormalEngine, 2, 0},
                    ShortNameCase{"ProgramWithoutAnExactShortName", kUnspelled, false, "",
                                  "C:\\TEMP\\", 0, "", false, "", "", 1, 0},
                    ShortNameCase{"TemporaryDirectoryUnspelled", kDisk1, false, "", kUnspelledTemp,
                                  0, kShortTemp, false, kDisk1, kShortEngine, 0, 1},
                    ShortNameCase{"TemporaryDirectoryTooLongForTheQuery", kDisk1, false, "",
                                  "C:\\TEMP\\", 300, kShortTemp, false, kDisk1, kShortEngine, 0, 1},
                    ShortNameCase{"TemporaryDirectoryLeavesNoRoomForTheName", kDisk1, false, "",
                                  kLongDirectory245, 0, kShortTemp, false, kDisk1, kShortEngine, 0,
                                  1},
                    ShortNameCase{"TemporaryDirectoryWithoutAnExactShortName", kDisk1, false, "",
                                  kUnspelledTemp, 0, "", false, kDisk1, kFallback, 0, 1}),
    [](const testing::TestParamInfo<ShortNameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace run_test
