#include "tests/support/cli_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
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

namespace {

std::string ReadText(const std::string& path) {
  Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string ToolUnderTest() {
  const char* tool = std::getenv("SETUPKIT_UNDER_TEST");
  return tool && *tool ? tool : SETUPKIT_PATH;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs argv[0] (a path) with standard output and error caught, as settings say.
ToolRun Run(std::vector<std::string> all, const RunSettings& settings) {
  ScratchDir capture;
  std::string outPath = capture.Path("stdout"), errPath = capture.Path("stderr");
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // LeakSanitizer's check cannot run without a thread of its own: off where none can be started.
  std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int terminal = -1;
  std::string terminalName;
  if (settings.stderrTerminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return ToolRun();
    terminalName = ptsname(terminal);
  }

  // Between fork and exec only async-signal-safe calls.
  ToolRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = settings.stderrTerminal ? open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                                      : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (settings.addressSpace) {
      struct rlimit limit = {settings.addressSpace, settings.addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (settings.noMoreThreads) {
      struct rlimit limit = {1, 1};
      if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    }
    execve(argv[0], argv.data(), settings.noMoreThreads ? envp.data() : environ);
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.out = ReadText(outPath);
  if (settings.stderrTerminal) {
    char buffer[4096];
    ssize_t count;
    while ((count = read(terminal, buffer, sizeof buffer)) > 0)
      run.err.append(buffer, static_cast<size_t>(count));
    close(terminal);
  } else {
    run.err = ReadText(errPath);
  }
  return run;
}

}  // namespace

bool ToolRunsOnWindows() { return EndsWith(ToolUnderTest(), ".exe"); }

std::string MissingTool() {
  std::string tool = ToolUnderTest();
  if (!FileExists(tool)) return "no " + tool + " (build it first)";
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

ToolRun RunSetupkit(const std::vector<std::string>& args, const RunSettings& settings) {
  std::vector<std::string> all;
  if (ToolRunsOnWindows()) all.push_back(SETUP_WINE_RUN);
  all.push_back(ToolUnderTest());
  for (const std::string& arg : args)
    all.push_back(!arg.empty() && arg[0] == '/' ? ToolPath(arg) : arg);
  return Run(all, settings);
}

ToolRun RunHostSetupkit(const std::vector<std::string>& args, const RunSettings& settings) {
  std::vector<std::string> all = {SETUPKIT_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return Run(all, settings);
}

std::string WineDll(const std::string& name) {
  std::string path = "/usr/lib/i386-linux-gnu/wine/i386-windows/" + name;
  return FileExists(path) ? path : std::string();
}
