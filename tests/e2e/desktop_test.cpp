// End-to-end runs of the real setup.exe under Wine in the conditions of a user's desktop:
// folders whose names the ANSI code page cannot spell, a DLL planted beside the program in its
// download folder, and an engine file that another process still holds for a moment after the
// engine has returned.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using e2e::EngineRan;
using e2e::Joined;
using e2e::Lines;
using e2e::Outcome;
using e2e::WaitForFile;

namespace {

class DesktopRun : public e2e::CaseRun {
 protected:
  // Packs engine behind setup.exe at windowsPath, with a stored name when name is not empty.
  void Pack(const std::string& windowsPath, const std::string& engine = "sample_engine.dll",
            const std::string& name = "") {
    std::vector<std::string> extra;
    if (!name.empty()) extra = {"--name", name};
    ToolRun run = PackSample(Host(windowsPath), engine, extra);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }

  // Runs program from the case's directory with temp as its temporary directory and extra
  // variables; the engine writes its report into the case's directory.
  Outcome Run(const std::string& program, const std::string& temp, e2e::Environment extra = {}) {
    extra.emplace_back("TMP", temp);
    extra.emplace_back("TEMP", temp);
    extra.emplace_back("SAMPLE_ENGINE_REPORT", In("report.txt"));
    return RunProgram(program, "setup.exe", extra, In("report.txt"), Host(directory_) + ".log");
  }
};

// --- Folders whose names the ANSI code page cannot spell ------------------------------------

// Wine's ANSI code page here is 1252: it lacks Ł, which the narrow query turns into L, and the
// Cyrillic letters, which it turns into '?'. Either way the narrow path names no file.
struct FolderCase {
  const char* label;
  const char* folder;      // UTF-8, below the case's directory
  const char* storedName;  // empty: none
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.label; }

class UnspelledProgramFolder : public DesktopRun,
                               public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnspelledProgramFolder, RunsByTheShortNameAndHandsTheEngineAPathItCanOpen) {
  const FolderCase& c = GetParam();
  std::string folder = In(c.folder);
  fs::create_directories(Host(folder));
  std::string program = folder + "\\setup.exe";
  Pack(program, "sample_engine.dll", c.storedName);
  std::string package = c.storedName[0] ? folder + "\\" + c.storedName : program;
  if (c.storedName[0]) fs::copy_file(Host(program), Host(package));

  Outcome outcome = Run(program, Temp());
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  // The short name once for the open, once for PackagePath; the temporary directory is spelled
  // exactly and so left as it is.
  EXPECT_EQ(outcome.calls, Joined({e2e::ShortProgramQuery(), e2e::ShortProgramQuery(),
                                   EngineRan(NormalEnginePath())}));
  EXPECT_TRUE(e2e::IsShortFormOf(outcome.report["package_path"], package))
      << outcome.report["package_path"];
  EXPECT_EQ(outcome.report.count("error"), 0u) << "the engine could not read its package";
  EXPECT_EQ(outcome.report.count("trailer_offset"), 1u);
  EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    E2e, UnspelledProgramFolder,
    ::testing::Values(
        FolderCase{"look_alike_letter", "\xc5\x81ukasz", ""},
        FolderCase{"cyrillic_letters",
                   "\xc5\x81ukasz \xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9", ""},
        FolderCase{"stored_name", "\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9",
                   "data.pkg"}),
    [](const auto& info) { return std::string(info.param.label); });

// A user whose name the code page cannot spell has such a temporary directory: the engine file
// goes there by its short name, not to the fallback in c:\ that a standard user may not create.
TEST_F(DesktopRun, UnspelledTemporaryFolderHoldsTheEngineFileByItsShortName) {
  std::string program = Program();
  Pack(program);
  std::string temp =
      In("\xc5\x81ukasz \xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9\\Temp\\");
  fs::create_directories(Host(temp));

  Outcome outcome = Run(program, temp);
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  std::string engine = outcome.LoadedPath();
  EXPECT_TRUE(e2e::IsShortFormOf(engine, temp + "\\_setup.dll")) << engine;
  // The narrow name is tried first: a look-alike letter and stand-ins, a folder there is not.
  std::string narrow = In("Lukasz ???????\\Temp\\") + "\\_setup.dll";
  EXPECT_EQ(outcome.calls,
            Joined({e2e::MadeNew(narrow), e2e::ShortTempQuery(), EngineRan(engine)}));
  EXPECT_EQ(outcome.report["package_path"], program);
  EXPECT_EQ(e2e::DirectoryEntries(Host(temp)), Lines{}) << "the engine file is left";
}

// --- No DLL from the download folder --------------------------------------------------------

// The engine imports dep.dll. Planted beside setup.exe in its download folder, with the current
// directory elsewhere, it must not be loaded: the load fails with 126 (module not found) and
// the engine file is deleted. (Wine keeps the image of a library whose imports failed mapped
// until the process ends, so there every try of the delete fails and the file stays; Windows
// unmaps it.) In the system folder, where the engine's altered search order looks, the same
// engine runs. One test, so that the system folder's copy never meets the first run.
TEST_F(DesktopRun, DependencyIsNotTakenFromTheProgramsFolderButFromTheSystemFolder) {
  const std::string systemCopy = e2e::Paths().prefix + "/drive_c/windows/system32/dep.dll";
  fs::remove(systemCopy);
  std::string download = In("download");
  fs::create_directories(Host(download));
  std::string program = download + "\\setup.exe";
  Pack(program, "dependent_engine.dll");
  fs::copy_file(e2e::Paths().engine("dep.dll"), Host(download + "\\dep.dll"));
  const std::string engine = NormalEnginePath();

  Outcome planted = Run(program, Temp());
  {
    SCOPED_TRACE("dep.dll beside setup.exe\n" + planted.Describe());
    EXPECT_EQ(planted.launch.exitCode, 0);
    Lines expected = e2e::MadeNew(engine);
    for (const std::string& line : {e2e::GuardLine(engine), e2e::LoadLine(engine),
                                    e2e::BoxLine("Cannot load " + engine + " (126)\r\n")})
      expected.push_back(line);
    for (const std::string& line : e2e::Deleted(engine)) expected.push_back(line);
    EXPECT_EQ(e2e::RepeatedDeletesFolded(planted.calls), expected);
    EXPECT_EQ(planted.report.count("dependency_value"), 0u) << "the planted DLL was loaded";
  }
  fs::remove(Host(engine));

  fs::remove(Host(download + "\\dep.dll"));
  fs::copy_file(e2e::Paths().engine("dep.dll"), systemCopy);
  Outcome system = Run(program, Temp());
  fs::remove(systemCopy);
  SCOPED_TRACE("dep.dll in the system folder\n" + system.Describe());
  EXPECT_EQ(system.launch.exitCode, 0);
  EXPECT_EQ(system.calls, EngineRan(engine));
  EXPECT_EQ(system.report["dependency_value"], "4711");
  EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{});
}

// --- An engine that breaks the calling convention ------------------------------------------

// An author's plausible mistake: Setup declared cdecl (mingw exports it as "Setup", so pack
// accepts it), which removes nothing from the stack, or a stdcall one that removes 12 bytes
// where two arguments take 8. The run's stack is whole again after the call: the unload, the
// delete and the return of 0 follow as for any engine.
TEST_F(DesktopRun, EngineThatBreaksTheCallingConventionIsUnloadedAndDeletedAsAnyOther) {
  for (const char* engineFile : {"cdecl_engine.dll", "stdcall12_engine.dll"}) {
    std::string program = Program();
    Pack(program, engineFile);
    Outcome outcome = Run(program, Temp());
    SCOPED_TRACE(std::string(engineFile) + "\n" + outcome.Describe());
    EXPECT_EQ(outcome.launch.exitCode, 0);
    EXPECT_EQ(outcome.calls, EngineRan(NormalEnginePath()));
    EXPECT_EQ(outcome.report["package_path"], program) << "the engine did not run";
    EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{}) << "the engine file is left";
    fs::remove(Host(In("report.txt")));
  }
}

// --- No engine file left behind -------------------------------------------------------------

// Another process (as a scanner does) holds the engine file without delete sharing while the
// engine runs and for a moment after it returns: the first delete fails, a later one succeeds.
TEST_F(DesktopRun, EngineFileHeldAfterTheEngineReturnsIsDeletedOnALaterTry) {
  std::string program = Program();
  Pack(program);
  std::string go = In("go");
  std::string release = In("release");
  Outcome outcome;
  std::thread run([&] { outcome = Run(program, Temp(), {{"SAMPLE_ENGINE_WAIT", go}}); });

  bool running = WaitForFile(Host(In("report.txt")), 60);
  e2e::StartedProcess holder = e2e::StartProcess(
      {e2e::Paths().wineRun(), e2e::Paths().holder(), LoadedEnginePath(), release, "60", "read"},
      e2e::QuietWineEnvironment(), Host(directory_) + ".log", "holder");
  bool held = running && e2e::WaitForOutput(holder, "held", 60);
  WriteFileBytes(Host(go), {});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  WriteFileBytes(Host(release), {});
  run.join();
  e2e::ProcessResult holderEnd = e2e::WaitForProcess(holder, 60);
  SCOPED_TRACE(outcome.Describe() + "holder: " + holderEnd.out + holderEnd.err);
  ASSERT_TRUE(running) << "the engine did not run";
  ASSERT_TRUE(held) << "the holder did not take the file";

  EXPECT_EQ(outcome.launch.exitCode, 0);
  const std::string engine = NormalEnginePath();
  Lines ran = EngineRan(engine);
  ASSERT_GE(outcome.calls.size(), ran.size() + 1);
  // Each try opens the entry to delete it; the tries while the file is held fail, the last
  // one deletes it.
  EXPECT_EQ(e2e::RepeatedDeletesFolded(outcome.calls), ran);
  size_t tries = 0;
  for (size_t i = ran.size() - e2e::Deleted(engine).size(); i < outcome.calls.size(); ++i)
    tries += outcome.calls[i] == e2e::EntryLine(engine);
  EXPECT_GE(tries, 2u) << "the first delete did not meet the held file";
  ASSERT_FALSE(outcome.launch.calls.empty());
  const e2e::RelayCall& last = outcome.launch.calls.back();
  EXPECT_EQ(e2e::CallLine(last), e2e::DispositionLine());
  EXPECT_EQ(last.result, 1u) << "the last try did not delete the file";
  EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{}) << "the engine file is left";
}

}  // namespace
