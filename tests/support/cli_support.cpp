/*
 * Starts the tool under test as a child process, catches what it prints and how it ends, and gives
 * a test a directory of its own. ToolCommand turns a test's arguments into a command line, Start
 * forks and executes it, and ToolProcess keeps the process id, the capture files and the
 * descriptors until Wait collects them into a ToolRun. Start leaves the terminal and the pipe with
 * ToolProcess even when it fails, so the destructor can close them. The rest decides whether a
 * test can run, and makes sparse files and small disks.
 */
#include "tests/support/cli_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // Absolute, so that ToolCommand recognises paths made from it by their leading '/', and they
  // hold if the working directory changes.
  path_ = fs::absolute(UniqueName("setupkit-scratch")).string();
  fs::create_directory(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const Bytes& content) const {
  std::string path = Path(name);
  WriteFileBytes(path, content);
  return path;
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ScratchDir::Temporaries() const {
  std::vector<std::string> names;
  for (const std::string& name : List())
    if (name.rfind(".setupkit-", 0) == 0) names.push_back(name);
  return names;
}

namespace {

std::string ToolUnderTest() {
  const char* tool = std::getenv("SETUPKIT_UNDER_TEST");
  return tool && *tool ? tool : SETUPKIT_PATH;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool ToolRunsOnWindows() { return EndsWith(ToolUnderTest(), ".exe"); }

std::string MissingTool() {
  std::string tool = ToolUnderTest();
  if (!FileExists(tool)) return "no " + tool + " (build it first)";
  // Wine is looked for in these two places; PATH is not searched.
  if (ToolRunsOnWindows() && access("/usr/bin/wine", X_OK) != 0 &&
      access("/usr/local/bin/wine", X_OK) != 0)
    return "no Wine to run " + tool;
  return std::string();
}

void SkipOrFailInCi(const std::string& missing) {
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") FAIL() << missing;
  GTEST_SKIP() << missing;
}

void RequireToolUnderTest() {
  std::string missing = MissingTool();
  if (!missing.empty()) SkipOrFailInCi(missing);
}

std::string ToolPath(const std::string& hostPath) {
  if (!ToolRunsOnWindows()) return hostPath;
  std::string path = hostPath[0] == '/' ? "Z:" + hostPath : hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

namespace {

// The whole command line of the tool under test (or of its copy) for args: Wine first for the
// Windows build, and absolute paths in the form the tool takes.
std::vector<std::string> ToolCommand(const std::vector<std::string>& args,
                                     const std::string& copy) {
  // Arguments are judged by their first character alone: "/a/b" is converted, "--out=/a/b" is
  // passed as it stands. The program's own path stays a host path, even for Wine.
  std::vector<std::string> all;
  if (ToolRunsOnWindows()) all.push_back(SETUP_WINE_RUN);
  all.push_back(copy.empty() ? ToolUnderTest() : copy);
  for (const std::string& arg : args)
    all.push_back(!arg.empty() && arg[0] == '/' ? ToolPath(arg) : arg);
  return all;
}

// Starts all[0] (a path) with standard output and error caught, as settings say.
pid_t Start(std::vector<std::string> all, const RunSettings& settings, const std::string& outPath,
            const std::string& errPath, int* terminal, int* pipeEnd) {
  // argv and envp point into the strings of all and environment, so both vectors must be complete
  // before their pointers are taken. They are built before the fork because the child may not
  // allocate memory.
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // LeakSanitizer's check cannot run without a thread of its own: off where none can be started.
  // Wine reads the arguments and the file names in the locale's encoding: UTF-8, so that any
  // name arrives whole. The first entry of a name wins.
  std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "LC_ALL=C.UTF-8"};
  // Each entry is dropped from its own end, so one removal does not disturb the other. On the host
  // without the thread limit both go, and the tool gets the test's environment unchanged.
  if (!settings.noMoreThreads) environment.erase(environment.begin());
  if (!ToolRunsOnWindows()) environment.pop_back();
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string terminalName;
  if (settings.stderrTerminal) {
    *terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (*terminal < 0 || grantpt(*terminal) != 0 || unlockpt(*terminal) != 0) return -1;
    // ptsname gives a pointer to a static buffer, so the name is copied, and here rather than in
    // the child, where the call would not be async-signal-safe.
    terminalName = ptsname(*terminal);
  }
  int ends[2] = {-1, -1};
  if (settings.stdoutPipe && pipe2(ends, O_CLOEXEC) != 0) return -1;

  // Between fork and exec only async-signal-safe calls.
  pid_t pid = fork();
  if (pid == 0) {
    int out = settings.stdoutPipe ? ends[1]
              : !settings.stdoutAppend.empty()
                  ? open(settings.stdoutAppend.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)
                  : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = settings.stderrTerminal ? open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                                      : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 means the child could not be set up, 127 at the end that execve failed. _exit leaves out
    // the exit handlers and the stdio buffers copied from the parent.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    // The tool keeps a signal ignored by whoever started it (nohup), and a runner may start the
    // suite so; the tool under test starts as from a terminal.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    if (settings.addressSpace) {
      struct rlimit limit = {settings.addressSpace, settings.addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (settings.noMoreThreads) {
      struct rlimit limit = {1, 1};
      if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
      // The group goes first: once the user is no longer root, setgid would be refused. The output
      // files are already open by now, so the new user needs no right to open them.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (settings.stdoutPipe) {
    // As long as the parent held the writing end, Wait's read loop would never see the end of the
    // output.
    close(ends[1]);
    *pipeEnd = ends[0];
  }
  return pid;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, const RunSettings& settings,
                         bool hostTool)
    : settings_(settings), outPath_(capture_.Path("stdout")), errPath_(capture_.Path("stderr")) {
  std::vector<std::string> command = {SETUPKIT_PATH};
  // settings.copy has no effect on the host tool, and its arguments are not converted.
  if (hostTool)
    command.insert(command.end(), args.begin(), args.end());
  else
    command = ToolCommand(args, settings.copy);
  pid_ = Start(command, settings, outPath_, errPath_, &terminal_, &pipe_);
  // With no process there is nothing to wait for, and Wait reports the status -1 that ToolRun
  // starts with.
  ended_ = pid_ <= 0;
}

ToolProcess::~ToolProcess() {
  // capture_ is removed after this body, so the tool must have ended before its output files go.
  if (!ended_) Wait();
  if (terminal_ >= 0) close(terminal_);
  if (pipe_ >= 0) close(pipe_);
}

bool ToolProcess::Running() {
  if (ended_) return false;
  // This reaps the process when it has ended; the status stays in waitStatus_ for a later Wait, as
  // a second waitpid would find nothing.
  if (waitpid(pid_, &waitStatus_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

ToolRun ToolProcess::Wait() {
  ToolRun run;
  char buffer[4096];
  ssize_t count;
  // The pipe is read to its end first: the tool may be waiting for room in it.
  if (pipe_ >= 0) {
    while ((count = read(pipe_, buffer, sizeof buffer)) > 0)
      run.out.append(buffer, static_cast<size_t>(count));
    close(pipe_);
    pipe_ = -1;
  }
  if (pid_ > 0 && !ended_ && waitpid(pid_, &waitStatus_, 0) == pid_) ended_ = true;
  ended_ = true;
  if (pid_ > 0) {
    // A tool ended by SIGTERM, for example, gives status -1 and signal 15.
    run.status = WIFEXITED(waitStatus_) ? WEXITSTATUS(waitStatus_) : -1;
    run.signal = WIFSIGNALED(waitStatus_) ? WTERMSIG(waitStatus_) : 0;
  }
  if (!settings_.stdoutPipe && settings_.stdoutAppend.empty()) run.out = ReadFileText(outPath_);
  if (terminal_ >= 0) {
    // On Linux the read fails with EIO once the tool's side is closed and its output is used up,
    // which ends the loop.
    while ((count = read(terminal_, buffer, sizeof buffer)) > 0)
      run.err.append(buffer, static_cast<size_t>(count));
    close(terminal_);
    terminal_ = -1;
  } else {
    run.err = ReadFileText(errPath_);
  }
  return run;
}

ToolRun RunSetupkit(const std::vector<std::string>& args, const RunSettings& settings) {
  return ToolProcess(args, settings).Wait();
}

std::string ToolUnderTestPath() { return ToolUnderTest(); }

ToolRun RunHostSetupkit(const std::vector<std::string>& args, const RunSettings& settings) {
  return ToolProcess(args, settings, true).Wait();
}

void WriteSparse(const std::string& path, uint64_t size,
                 const std::vector<std::pair<uint64_t, Bytes>>& pieces) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  for (const auto& [at, bytes] : pieces)
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string WineDll(const std::string& name) {
  std::string path = "/usr/lib/i386-linux-gnu/wine/i386-windows/" + name;
  return FileExists(path) ? path : std::string();
}

std::string MountSmallDisk(const std::string& mountPoint) {
  // A disk left over from an earlier run would otherwise stay mounted underneath, as mounts stack.
  UnmountSmallDisk(mountPoint);
  fs::create_directories(mountPoint);
  std::string options =
      "size=1m,uid=" + std::to_string(getuid()) + ",gid=" + std::to_string(getgid());
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0) return "";
  std::string refused = std::string("mount: ") + std::strerror(errno);
  std::string command =
      "sudo -n mount -t tmpfs -o " + options + " tmpfs '" + mountPoint + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0) return "";
  return refused + "; sudo -n mount failed too";
}

void UnmountSmallDisk(const std::string& mountPoint) {
  // Only a refusal for lack of rights is retried through sudo; other errors, such as EINVAL for a
  // path where nothing is mounted, are passed over.
  if (umount(mountPoint.c_str()) != 0 && errno == EPERM)
    std::system(("sudo -n umount '" + mountPoint + "' >/dev/null 2>&1").c_str());
}
