// The whole run over the scripted platform: the sequence, both failure tables, the order of the
// boxes, the guard around the load, the unload and the delete.
#include "bootstrap/run/run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "bootstrap/run/locate.h"
#include "bootstrap/run/placement.h"
#include "bootstrap/run/show_error.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_files.h"
#include "tools/codec/encoder.h"

namespace {

const char* const kDamaged = "Setup.exe is damaged.";
const char* const kExtractionFailed = "Setup.exe is damaged. (1)";
const char* const kNoEntry = "Setup.exe is damaged. (2)";
const char* const kCannotCreate = "Cannot create _setup.dll";
const char* const kCannotOpen = "Cannot open setup.exe";
const std::string kNormalEngine = "C:\\TEMP\\\\_setup.dll";

Bytes Engine() {
  Bytes engine = BytesOf("MZ engine ");
  for (int i = 0; i < 3000; ++i) engine.push_back(static_cast<uint8_t>((i * i) >> 3));
  return engine;
}

struct PackageOptions {
  std::string name;  // stored package name; none when empty and !withName
  bool withName = false;
  Bytes nameBytes;  // raw name bytes, used as they are when not empty
};

// Stub, engine stream, data, stored name, trailer: the layout that setupkit writes.
Bytes MakePackage(const PackageOptions& options = {}) {
  Bytes file(24000, 0x90);  // keeps the whole package above the 20,480 bytes searched
  PackageTrailer trailer = {};
  trailer.EngineOffset = static_cast<uint32_t>(file.size());
  Bytes stream = setupkit::CompressOptimal(Engine());
  file.insert(file.end(), stream.begin(), stream.end());
  trailer.EngineField1 = static_cast<uint32_t>(file.size());
  Bytes data = BytesOf("engine data");
  file.insert(file.end(), data.begin(), data.end());
  if (options.withName || !options.nameBytes.empty()) {
    trailer.PackageNameOffset = static_cast<uint32_t>(file.size());
    Bytes name = options.nameBytes.empty() ? BytesOf(options.name) : options.nameBytes;
    file.insert(file.end(), name.begin(), name.end());
    file.push_back(0);
  }
  unsigned char bytes[kTrailerSize];
  FormatTrailer(&trailer, bytes);
  file.insert(file.end(), bytes, bytes + kTrailerSize);
  return file;
}

class Run : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = UniqueName("sandbox");
    std::filesystem::create_directories(sandbox_);
    ResetFake(sandbox_);
    std::memset(EnginePath, 0, sizeof EnginePath);
    std::memset(PackagePath, 0, sizeof PackagePath);
    std::strcpy(LastMessage, "left over");
    WriteProgram(MakePackage());
  }
  void TearDown() override { std::filesystem::remove_all(sandbox_); }

 public:
  void WriteProgram(const Bytes& bytes) { WriteFileBytes(HostPath(Fake().modulePath), bytes); }

 protected:
  // Runs the bootstrap with a tail; every run returns 0 and leaves no stream open.
  void RunWith(const char* tail = "/s") {
    EXPECT_EQ(RunBootstrap(&instance_, tail), 0);
    EXPECT_EQ(Fake().openStreams, 0) << "a stream was left open";
    EXPECT_EQ(ProgramInstance, &instance_);
  }

  std::vector<std::string> Boxes() const { return Fake().boxes; }
  bool Called(const std::string& prefix) const { return !CallsNamed(prefix).empty(); }
  // Position of the first call that begins with prefix, or -1.
  int IndexOf(const std::string& prefix) const {
    const std::vector<std::string>& calls = Fake().calls;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
  }
  void ExpectOrder(std::initializer_list<std::string> prefixes) const {
    int last = -1;
    for (const std::string& prefix : prefixes) {
      int at = IndexOf(prefix);
      EXPECT_GT(at, last) << prefix << " out of order";
      last = at;
    }
  }

  std::string sandbox_;
  char instance_ = 0;
};

TEST_F(Run, SuccessLoadsCallsUnloadsAndDeletes) {
  RunWith("/s");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::string(LastMessage), "");
  EXPECT_EQ(std::string(EnginePath), kNormalEngine);
  const Bytes engine = Engine();
  EXPECT_TRUE(Fake().engineAtLoad == std::string(engine.begin(), engine.end()))
      << "the loaded file holds " << Fake().engineAtLoad.size() << " bytes";
  EXPECT_EQ(CallsNamed("Call"), std::vector<std::string>{"Call C:\\Disk1\\setup.exe|/s"});
  ExpectOrder({"Open C:\\Disk1\\setup.exe rb", "Open " + kNormalEngine + " wb",
               "Close " + kNormalEngine, "OpenGuard", "Close C:\\Disk1\\setup.exe",
               "Load " + kNormalEngine, "CloseGuard", "GetProcAddress Setup", "Call", "FreeLibrary",
               "Delete " + kNormalEngine});
  EXPECT_FALSE(FileExists(HostPath(kNormalEngine)));
  EXPECT_TRUE(CallsNamed("GetShort").empty()) << "exact paths are never formed again";
}

TEST_F(Run, StoredNameReplacesTheProgramFileName) {
  PackageOptions options;
  options.name = "data.pkg";
  options.withName = true;
  WriteProgram(MakePackage(options));
  RunWith("");
  EXPECT_EQ(CallsNamed("Call"), std::vector<std::string>{"Call C:\\Disk1\\data.pkg|"});
}

TEST_F(Run, ProgramPathWithoutBackslashKeepsItsName) {
  Fake().modulePath = "setup.exe";
  PackageOptions options;
  options.name = "data.pkg";
  options.withName = true;
  WriteProgram(MakePackage(options));
  RunWith();
  EXPECT_EQ(CallsNamed("Call"), std::vector<std::string>{"Call setup.exe|/s"});
}

struct FailureCase {
  const char* name;
  std::function<void(Run&)> script;
  std::vector<std::string> boxes;
  bool loads;
  bool deletes;
};

class RunFailures : public Run, public testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailures, ReportsInOrderAndCleansUp) {
  const FailureCase& c = GetParam();
  c.script(*this);
  RunWith();
  EXPECT_EQ(Boxes(), c.boxes);
  EXPECT_EQ(std::string(LastMessage), c.boxes.back()) << "LastMessage keeps the last report";
  EXPECT_EQ(Called("Load"), c.loads);
  EXPECT_EQ(Called("Delete"), c.deletes);
  EXPECT_FALSE(Called("Call"));
  EXPECT_EQ(CallsNamed("OpenGuard").size(),
            CallsNamed("CloseGuard").size() + (Fake().guardFails ? 1 : 0))
      << "every guard taken is released";
}

Bytes StoredNameOfLength(size_t length) {
  PackageOptions options;
  options.nameBytes = Bytes(length, 'n');
  return MakePackage(options);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunFailures,
    testing::Values(
        FailureCase{"ProgramCannotBeOpened",
                    [](Run&) { Fake().unopenable.insert("C:\\Disk1\\setup.exe"); },
                    {kCannotOpen, kExtractionFailed},
                    false,
                    false},
        FailureCase{"ProgramPathCutByTheQuery",
                    [](Run&) { Fake().moduleQueryCut = true; },
                    {kCannotOpen, kExtractionFailed},
                    false,
                    false},
        FailureCase{"NoTrailer",
                    [](Run& run) { run.WriteProgram(Bytes(30000, 0x90)); },
                    {kDamaged, kExtractionFailed},
                    false,
                    false},
        FailureCase{"StoredNameDoesNotFit",
                    [](Run& run) { run.WriteProgram(StoredNameOfLength(256 - 9)); },
                    {kDamaged, kExtractionFailed},
                    false,
                    false},
        FailureCase{"BothEngineNamesFail",
                    [](Run&) {
                      Fake().unopenable.insert("C:\\TEMP\\\\_setup.dll");
                      Fake().unopenable.insert("c:\\stp1A2B.tmp");
                    },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    false},
        FailureCase{"ReaderCannotBeAllocated",
                    [](Run&) { Fake().callocFails = true; },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    true},
        FailureCase{"DiskFullWhileWriting",
                    [](Run&) { Fake().writesFail.insert("C:\\TEMP\\\\_setup.dll"); },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    true},
        FailureCase{"FileChangedBeforeTheGuard",
                    [](Run&) {
                      Fake().beforeGuard = [](const std::string& path) {
                        WriteFileBytes(path, BytesOf("MZ evil"));
                      };
                    },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    true},
        FailureCase{"FileGrownBeforeTheGuard",
                    [](Run&) {
                      Fake().beforeGuard = [](const std::string& path) {
                        Bytes grown = ReadFileBytes(path);
                        grown.push_back(0);
                        WriteFileBytes(path, grown);
                      };
                    },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    true},
        FailureCase{"EngineFileNeverEnds",
                    [](Run&) { Fake().guardEndless = true; },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    true},
        FailureCase{"GuardCannotBeTaken",
                    [](Run&) { Fake().guardFails = true; },
                    {kCannotCreate, kExtractionFailed},
                    false,
                    true},
        FailureCase{"LoadFails",
                    [](Run&) { Fake().loadFails = true; },
                    {"Cannot load C:\\TEMP\\\\_setup.dll (126)\r\n"},
                    true,
                    true},
        FailureCase{
            "NoSetupExport", [](Run&) { Fake().hasSetup = false; }, {kNoEntry}, true, true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(Run, LoadFailureTakesTheCodeAtOnceAndDeletesAfterTheBox) {
  Fake().loadFails = true;
  Fake().loadError = 193;
  Fake().tempPath = "A:\\";
  RunWith();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot load C:\\WINDOWS\\_setup.dll (193)\r\n"});
  EXPECT_EQ(IndexOf("GetLastError"), IndexOf("Load") + 1)
      << "the code is taken before any other call";
  ExpectOrder({"Load", "GetLastError", "CloseGuard", "Box", "Delete"});
  EXPECT_FALSE(Called("FreeLibrary"));
}

TEST_F(Run, MissingEntryIsReportedWhileLoadedThenUnloaded) {
  Fake().hasSetup = false;
  RunWith();
  ExpectOrder({"Load", "GetProcAddress Setup", "Box", "FreeLibrary", "Delete"});
}

TEST_F(Run, FallbackNameIsLoadedAndDeletedUnderThatName) {
  Fake().unopenable.insert(kNormalEngine);
  RunWith();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::string(EnginePath), "c:\\stp1A2B.tmp");
  EXPECT_EQ(CallsNamed("GetTempFileName"), std::vector<std::string>{"GetTempFileName c: stp"});
  ExpectOrder({"Open " + kNormalEngine, "GetTempFileName", "Open c:\\stp1A2B.tmp wb",
               "Load c:\\stp1A2B.tmp", "Delete c:\\stp1A2B.tmp"});
}

TEST_F(Run, BothNamesFailingLeavesTheSystemMadeFile) {
  Fake().unopenable = {kNormalEngine, "c:\\stp1A2B.tmp"};
  RunWith();
  EXPECT_TRUE(FileExists(HostPath("c:\\stp1A2B.tmp")));
  EXPECT_EQ(std::string(EnginePath), "c:\\stp1A2B.tmp") << "EnginePath keeps the name last tried";
}

TEST_F(Run, FailedLocateLeavesThePathsEmpty) {
  WriteProgram(Bytes(100, 1));
  RunWith();
  EXPECT_EQ(std::string(EnginePath), "");
  EXPECT_EQ(std::string(PackagePath), "");
}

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

const std::string kLongDirectory244 = "C:\\" + std::string(240, 'd') + "\\";  // 244 characters
const std::string kLongDirectory245 = "C:\\" + std::string(241, 'd') + "\\";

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

// The engine file's delete after the unload: tried again while the file is in use, about a
// second in all; any other failure, and the removal of a refused file, are single tries.
struct DeleteCase {
  const char* name;
  std::function<void()> script;
  size_t deletes;
  size_t pauses;
  bool gone;
};

class EngineFileDelete : public Run, public testing::WithParamInterface<DeleteCase> {};

TEST_P(EngineFileDelete, RetriesOnlyWhileInUseAndBounded) {
  const DeleteCase& c = GetParam();
  c.script();
  RunWith();
  std::vector<std::string> deletes = CallsNamed("Delete");
  EXPECT_EQ(deletes, std::vector<std::string>(c.deletes, "Delete " + kNormalEngine));
  EXPECT_EQ(CallsNamed("Sleep"), std::vector<std::string>(c.pauses, "Sleep 100"));
  EXPECT_LE(c.pauses * 100, 1000u) << "about a second in all";
  EXPECT_EQ(FileExists(HostPath(kNormalEngine)), !c.gone);
  if (c.deletes > 1) {
    // After the unload: a delete, then a pause and a delete for every further try.
    std::vector<std::string> expected = {"FreeLibrary"};
    for (size_t i = 0; i < c.deletes; ++i) {
      if (i > 0) expected.push_back("Sleep 100");
      expected.push_back("Delete " + kNormalEngine);
    }
    const std::vector<std::string>& calls = Fake().calls;
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(calls.end() - static_cast<long>(expected.size()), calls.end()),
        expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Retry, EngineFileDelete,
    testing::Values(
        DeleteCase{"GoneAtTheFirstTry", [] {}, 1, 0, true},
        DeleteCase{"InUseTwiceThenGone", [] { Fake().deletesInUse = 2; }, 3, 2, true},
        DeleteCase{"AlwaysInUseGivesUpSilently", [] { Fake().deletesInUse = -1; }, 10, 9, false},
        DeleteCase{"FailsForGoodAtOnce", [] { Fake().deleteFails = true; }, 1, 0, false},
        DeleteCase{"RefusedFileIsRemovedOnce",
                   [] {
                     Fake().guardFails = true;
                     Fake().deletesInUse = -1;
                   },
                   1, 0, false}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

TEST_F(Run, LongLoadFailureTextIsShownWhole) {
  Fake().tempPath = kLongDirectory244;
  Fake().loadFails = true;
  Fake().loadError = -2147483647L - 1;
  RunWith();
  std::string expected = "Cannot load " + kLongDirectory244 + "\\_setup.dll (-2147483648)\r\n";
  ASSERT_GT(expected.size(), 255u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{expected});
  EXPECT_EQ(std::string(LastMessage), expected);
}

TEST(ShowError, EmptyTextShowsNoBox) {
  ResetFake(".");
  std::strcpy(LastMessage, "old");
  ShowError("");
  EXPECT_TRUE(Fake().boxes.empty());
  EXPECT_EQ(std::string(LastMessage), "");
  ShowError("Setup.exe is damaged.");
  EXPECT_EQ(Fake().calls, std::vector<std::string>{"Box Setup.exe is damaged.|Setup"});
}

TEST(ShowError, TextsLongerThanTheBufferAreCutNeverOverrun) {
  ResetFake(".");
  std::string huge(5000, 'x');
  ShowError(huge.c_str());
  EXPECT_EQ(std::string(LastMessage), std::string(kLastMessageCapacity - 1, 'x'));
}

}  // namespace
