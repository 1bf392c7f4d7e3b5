// The whole run over the scripted platform: the sequence, both failure tables, the order of the
// boxes, the guard around the load, the unload and the delete.
#include "bootstrap/run/run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/run/run_fixture.h"

// In the fixture's namespace, so that its names need no qualification.
namespace run_test {
namespace {

TEST_F(Run, SuccessLoadsCallsUnloadsAndDeletes) {
  RunWith("/s");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::string(LastMessage), "");
  EXPECT_EQ(std::string(EnginePath), kNormalEngine);
  const Bytes engine = Engine();
  EXPECT_TRUE(Fake().engineAtLoad == std::string(engine.begin(), engine.end()))
      << "the loaded file holds " << Fake().engineAtLoad.size() << " bytes";
  EXPECT_EQ(CallsNamed("Call"), std::vector<std::string>{"Call C:\\Disk1\\setup.exe|/s"});
  ExpectOrder({"Open C:\\Disk1\\setup.exe rb", "RemoveEntry " + kNormalEngine,
               "CreateNew " + kNormalEngine, "Close " + kNormalEngine, "OpenGuard",
               "Close C:\\Disk1\\setup.exe", "Load " + kNormalEngine, "CloseGuard",
               "GetProcAddress Setup", "Call", "FreeLibrary", "Delete " + kNormalEngine});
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

TEST_F(Run, ReportedResultIsNotLookedUpBySetupExe) {
  Fake().reportsResult = true;
  Fake().reportedResult = 1603;
  RunWith();
  EXPECT_EQ(CallsNamed("GetProcAddress"), std::vector<std::string>{"GetProcAddress Setup"});
  EXPECT_FALSE(Called("Result"));
}

TEST_F(Run, FailedLocateLeavesThePathsEmpty) {
  WriteProgram(Bytes(100, 1));
  RunWith();
  EXPECT_EQ(std::string(EnginePath), "");
  EXPECT_EQ(std::string(PackagePath), "");
}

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
}  // namespace run_test
