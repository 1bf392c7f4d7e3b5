// What the end-to-end tests need around Wine: the fixed places of the builds, a prepared
// prefix of their own, host processes with a time limit, setupkit, and one run of a program
// through the launcher with Wine's relay trace of the calls it made; the expected call lines
// and the fixture that both test files build their runs on.
#ifndef SETUP_TESTS_E2E_HARNESS_H
#define SETUP_TESTS_E2E_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/engine_report.h"
#include "tests/e2e/relay_trace.h"
#include "tests/support/cli_support.h"

namespace e2e {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Fixed places, all under the source tree.
struct Layout {
  std::string source;
  std::string win32Build;  // the win32 build: setup.exe, engines/, tests/e2e/launcher.exe
  std::string hostBuild;   // this build: setupkit
  std::string prefix;      // build/wineprefix-e2e, the tests' own Wine prefix
  std::string logs;        // build/e2e-logs: output of the prefix's preparation
  std::string setupExe() const { return win32Build + "/setup.exe"; }
  // setup.exe or one of its manifest stubs (setup-user.exe, setup-admin.exe), or a stub a
  // case made, by its host path.
  std::string stub(const std::string& file) const {
    return file.rfind('/', 0) == 0 ? file : win32Build + "/" + file;
  }
  std::string engine(const std::string& file) const { return win32Build + "/engines/" + file; }
  std::string launcher() const { return win32Build + "/tests/e2e/launcher.exe"; }
  std::string holder() const { return win32Build + "/tests/e2e/holder.exe"; }
  std::string setupkit() const { return hostBuild + "/setupkit"; }
  std::string wineRun() const { return source + "/scripts/wine-run"; }
};
const Layout& Paths();

// Whether an executable program of that name lies in a folder of PATH.
bool FoundInPath(const std::string& program);
// Empty when Wine and every build product the tests run are there, else what is missing.
std::string MissingWine();
std::string MissingBuilds();

// The variables that point Wine at the tests' prefix, and the same with Wine's own output off.
Environment WineEnvironment();
Environment QuietWineEnvironment();

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed or not started
  std::string out;
  std::string err;
};

// A host process running in the background, started by StartProcess. The object kills it (and
// its process group) when it goes, unless WaitForProcess has collected it.
struct StartedProcess {
  int pid = 0;  // 0 when it did not start or has been collected
  std::string outPath;
  std::string errPath;
  StartedProcess() = default;
  StartedProcess(StartedProcess&& other) noexcept;
  StartedProcess& operator=(StartedProcess&&) = delete;
  ~StartedProcess();
};

// Starts argv as RunProcess does, without waiting for it.
StartedProcess StartProcess(const std::vector<std::string>& argv, const Environment& extra,
                            const std::string& logDirectory, const std::string& logName);
// Waits for a started process, killing it after timeoutSeconds.
ProcessResult WaitForProcess(StartedProcess& process, int timeoutSeconds);
// Waits until the process's standard output holds text; false when it ended first or
// timeoutSeconds passed.
bool WaitForOutput(const StartedProcess& process, const std::string& text, int timeoutSeconds);
// Waits until the host file exists; false after timeoutSeconds.
bool WaitForFile(const std::string& hostPath, int timeoutSeconds = 120);

// Runs argv (searched in PATH) with extra variables set, standard output and error going to
// files under logDirectory (a program that Wine starts in the background may keep them open,
// which would hang a pipe). Killed after timeoutSeconds.
ProcessResult RunProcess(const std::vector<std::string>& argv, const Environment& extra,
                         const std::string& logDirectory, const std::string& logName,
                         int timeoutSeconds = 120);

// Makes the prefix usable for traced runs: created, set to Windows 10, the relay filter set, a
// persistent wineserver started and its session booted (the first process of a session starts
// Wine's services, which must not run under the trace). Safe from several processes at once.
// Returns an empty string on success, else what failed.
std::string PreparePrefix(const std::string& logDirectory);

// PreparePrefix run once per test program; later calls give the first result.
const std::string& PrefixProblem();

// Ends the prefix's wineserver and everything running in it.
void StopWineServer();

// Host path of a path on the prefix's drive C ("C:\e2e\x" -> <prefix>/drive_c/e2e/x).
std::string HostPathOf(const std::string& windowsPath);

// One run of a program under Wine through the launcher.
struct Launch {
  std::string application;       // Windows path of the program
  std::string commandLine;       // exact command line
  std::string currentDirectory;  // Windows path; empty: the launcher's
  Environment childEnvironment;  // set for the program only (TMP, TEMP, ...)
};

// A value the launcher printed as key=N ("pid", "exit_code"); ~0u when it printed none.
unsigned ValueOf(const std::string& output, const std::string& key);

struct LaunchResult {
  int exitCode = -1;  // the program's exit status as the launcher saw it
  unsigned pid = 0;
  std::string launcherOutput;
  std::string trace;             // Wine's debug output, whole
  std::vector<RelayCall> calls;  // the traced calls that the program's own image made
  std::string failure;           // why the run could not be judged, empty if it could
};

// Runs launch and collects the traced calls of the program file programHostPath (read for the
// size of its image).
LaunchResult RunUnderWine(const Launch& launch, const std::string& programHostPath,
                          const std::string& logDirectory);

// Control and other non-ASCII bytes as escapes, so that a message shows them.
std::string VisibleText(const std::string& text);

// A traced call as one line: the function and the arguments that tell what it was for. The
// expected lines below take the same form.
std::string CallLine(const RelayCall& call);
std::vector<std::string> CallLines(const std::vector<RelayCall>& calls);
// The open of the entry at path as itself, to remove or delete it (Wine shows no DeleteFileA);
// the exclusive creation; the deletion through the handle of the open before it.
std::string EntryLine(const std::string& path);
std::string CreateLine(const std::string& path);
std::string DispositionLine();
std::string GuardLine(const std::string& path);  // the read-back open before the load
std::string LoadLine(const std::string& path);
std::string LookupLine();
std::string UnloadLine();
// The engine file made new at path where nothing stood; deleted through a handle.
using Lines = std::vector<std::string>;
Lines MadeNew(const std::string& path);
Lines Deleted(const std::string& path);
std::string FallbackLine();                    // the system-made name in c:\ with the prefix "stp"
std::string BoxLine(const std::string& text);  // an error box as the bootstrap shows it

// The parts one after the other.
Lines Joined(std::initializer_list<Lines> parts);

// Whole runs as call lines.
// The engine ran from path, the file guarded before the load.
Lines EngineRan(const std::string& path);
// The same from a stub that pack --files uses: after Setup it looks up the engine's reported
// result.
Lines StubEngineRan(const std::string& path);
// The wide queries that form the temporary directory's or the program's path again from its
// short name; made only when the narrow path does not work.
Lines ShortTempQuery();
Lines ShortProgramQuery();
// The same from the system-made name path, reached when the normal name in a temporary
// directory that the narrow query spells exactly cannot be made.
Lines FallbackRan(const std::string& normal, const std::string& path);
// No trailer found: the damage box, then the one with "(1)"; nothing loaded.
Lines NoTrailer();
// The engine file at path holds no image: the load fails, the file goes.
Lines NoImage(const std::string& path);
// The guard refused the file at path: removed, nothing loaded.
Lines Refused(const std::string& path);

// Whether shortPath names longPath by short (8.3) names: the same folders, each whole or as a
// short name with '~', ASCII alone, at most 255 characters.
bool IsShortFormOf(const std::string& shortPath, const std::string& longPath);

// calls with the tries of the delete at their end (tried again while the file was in use)
// folded into the last, successful one.
Lines RepeatedDeletesFolded(const Lines& calls);

// Whether path is a name the system made up in c:\ with the prefix "stp".
bool IsFallbackName(const std::string& path);

// Names of the entries of a host directory, sorted; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& hostDirectory);

// What one run of a program left to judge.
struct Outcome {
  LaunchResult launch;
  Lines calls;          // CallLine of each call the program made, in order
  EngineReport report;  // empty when the engine wrote none
  std::string reportText;
  // The traced calls with their results, the engine's report and why a run failed.
  std::string Describe() const;
  // The first traced call of function, or null.
  const RelayCall* Find(const std::string& function) const;
  // The load of the engine, or null; and its path, empty when there was none.
  const RelayCall* Load() const;
  std::string LoadedPath() const;
};

// A test case with a directory of its own under C:\e2e, named after the case, and a
// temporary directory in it. Fails in CI, and skips elsewhere, when Wine or a build is missing.
class CaseRun : public ::testing::Test {
 protected:
  void SetUp() override;

  static std::string Host(const std::string& windowsPath) { return HostPathOf(windowsPath); }
  // The case's own directory, below it, and its temporary directory (closing backslash).
  std::string In(const std::string& relative) const { return directory_ + "\\" + relative; }
  const std::string& Temp() const { return temp_; }
  std::string Program() const { return In("setup.exe"); }
  // The engine path the bootstrap forms for the temporary directory: the name appended as it
  // stands, so the directory's closing backslash is doubled; the engine itself sees the path
  // with the doubled backslash folded by the loader.
  std::string NormalEnginePath() const { return temp_ + "\\_setup.dll"; }
  std::string LoadedEnginePath() const { return temp_ + "_setup.dll"; }

  // Runs program under Wine from the case's directory; the engine's report is read from
  // reportPath (a Windows path), Wine's output goes to logDirectory.
  Outcome RunProgram(const std::string& program, const std::string& commandLine,
                     const Environment& childEnvironment, const std::string& reportPath,
                     const std::string& logDirectory);

  // Packs engine (a file of the win32 build's engines/) behind stub (setup.exe or a manifest
  // stub) into hostOutput with setupkit, data as its data and extra arguments after the others.
  ToolRun PackEngine(const std::string& hostOutput, const std::string& stub,
                     const std::string& engine, const Bytes& data,
                     const std::vector<std::string>& extra);
  // The same behind setup.exe with "engine data for the sample" as its data.
  ToolRun PackSample(const std::string& hostOutput, const std::string& engine = "sample_engine.dll",
                     const std::vector<std::string>& extra = {});

  std::string directory_;
  std::string temp_;
};

}  // namespace e2e

#endif
