// Helpers for the setupkit tests: a scratch directory per test and a run of the built tool.
#ifndef SETUPKIT_TESTS_CLI_SUPPORT_H
#define SETUPKIT_TESTS_CLI_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

// A fresh directory under the working directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const Bytes& content) const;
  // Names of the entries, sorted: shows leftovers such as temporary files.
  std::vector<std::string> List() const;
  // The names among them of the tool's temporary files (".setupkit-" and six characters).
  std::vector<std::string> Temporaries() const;

 private:
  std::string path_;
};

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally (a crash)
  int signal = 0;   // the signal that ended the tool, 0 when it exited
  std::string out;
  std::string err;
};

// The tool the CLI tests run: the host build's setupkit, or the program named by the variable
// SETUPKIT_UNDER_TEST. A name ending in ".exe" is the Windows build, run under Wine through
// scripts/wine-run.
bool ToolRunsOnWindows();
// Empty when the tool under test (and Wine, for the Windows build) is there, else what is
// missing.
std::string MissingTool();
// For a fixture's SetUp: skips the test when the tool is missing, or fails it in CI.
void RequireToolUnderTest();
// Skips the running test for want of missing (what it needs, named), or fails it when the
// variable CI is "true", where everything the tests need is installed. The caller returns next.
void SkipOrFailInCi(const std::string& missing);
// Skips the running test when the tool under test is the Windows build; for cases that need what
// only POSIX has (/dev/full, file modes, symbolic links).
#define SKIP_ON_WINDOWS(why) \
  if (ToolRunsOnWindows()) GTEST_SKIP() << "not on Windows: " << (why)

// A host path as the tool under test is given it: unchanged for the host tool; for the Windows
// build an absolute path becomes the same file on Wine's drive Z:, with backslashes
// ("/work/x" gives "Z:\work\x"), and '/' in a relative path becomes '\'. So the Windows runs
// go through drive letters and backslashes.
std::string ToolPath(const std::string& hostPath);

// How the tool is started besides its arguments.
struct RunSettings {
  uint64_t addressSpace = 0;  // a limit on its virtual memory in bytes (ulimit -v), 0: none
  // Allow no process or thread beyond the tool's own (RLIMIT_NPROC 1; run as nobody when the
  // tests run as root, whom the limit does not bind).
  bool noMoreThreads = false;
  bool stderrTerminal = false;  // stderr is a pseudo-terminal; what it shows lands in err
  // A copy of the tool under test to run instead of it (a tool placed in a prefix of a test's
  // own); empty: the tool itself.
  std::string copy;
  bool stdoutPipe = false;   // stdout is a pipe; what comes through it lands in out
  std::string stdoutAppend;  // stdout appends to this file (as ">>" does); out stays empty
};

// The tool under test (or, with hostTool, the host build's) started with args as RunSetupkit
// (RunHostSetupkit) takes them, running until Wait.
class ToolProcess {
 public:
  explicit ToolProcess(const std::vector<std::string>& args,
                       const RunSettings& settings = RunSettings(), bool hostTool = false);
  ~ToolProcess();  // waits for the tool if Wait was not called
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the tool is still running (it has not ended, or has not been waited for).
  bool Running();
  // Waits for the tool to end and gives what it did.
  ToolRun Wait();

 private:
  RunSettings settings_;
  ScratchDir capture_;
  std::string outPath_, errPath_;
  int terminal_ = -1;  // the pseudo-terminal's controlling side
  int pipe_ = -1;      // the reading end of the stdout pipe
  pid_t pid_ = -1;
  bool ended_ = false;
  int waitStatus_ = 0;
};

// Runs the tool under test with args and waits for it. Each argument that starts with '/' is an
// absolute host path and goes through ToolPath.
ToolRun RunSetupkit(const std::vector<std::string>& args,
                    const RunSettings& settings = RunSettings());
// The file of the tool under test, for a test that copies it.
std::string ToolUnderTestPath();
// Runs the host build's setupkit, whatever the tool under test, with args as they stand.
ToolRun RunHostSetupkit(const std::vector<std::string>& args,
                        const RunSettings& settings = RunSettings());

// Whether part occurs in text.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A check's reason for refusing: none is expected when part is null or empty, else one that
// holds part.
inline void ExpectProblem(const std::string& problem, const char* part) {
  if (!part || !*part) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(part), std::string::npos) << problem;
  }
}

// A file of size bytes, zero but for the given pieces; only the pieces take disk space.
void WriteSparse(const std::string& path, uint64_t size,
                 const std::vector<std::pair<uint64_t, Bytes>>& pieces);

// A full disk's stand-in: a tmpfs of 1 MiB at mountPoint (made if missing), owned by this user,
// mounted directly as root, else through sudo when it asks for no password. Gives why it could
// not be mounted, or "". A machine that refuses mounts even to root lacks a capability, not a
// tool, so the caller skips then, in CI too.
std::string MountSmallDisk(const std::string& mountPoint);
void UnmountSmallDisk(const std::string& mountPoint);

// Where Wine keeps its i386 DLLs; empty when the directory is absent.
std::string WineDll(const std::string& name);

#endif
