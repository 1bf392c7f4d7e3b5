#include "tests/cli/cli_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // The path is absolute because RunSetupkit knows a path to rewrite by its leading '/'.
  path_ = fs::absolute(UniqueName("setupkit-scratch")).string();
  fs::create_directory(path_);
}

ScratchDir::~ScratchDir() {
  // With an error code a failed removal does not throw; a throw out of a destructor would end the
  // whole test program.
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
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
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
  // A variable that is set but empty counts as unset.
  return tool && *tool ? tool : SETUPKIT_PATH;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first: with a text shorter than end the unsigned subtraction would wrap
  // round.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs argv[0] (a path) with standard output and error caught.
ToolRun Run(std::vector<std::string> all) {
  ScratchDir capture;
  std::string outPath = capture.Path("stdout"), errPath = capture.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ToolRun run;
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

}  // namespace

bool ToolRunsOnWindows() { return EndsWith(ToolUnderTest(), ".exe"); }

std::string MissingTool() {
  std::string tool = ToolUnderTest();
  if (!FileExists(tool)) return "no " + tool + " (build it first)";
  if (ToolRunsOnWindows() && access("/usr/bin/wine", X_OK) != 0 && access("/usr/local/bin/wine", X_OK) != 0)
    return "no Wine to run " + tool;
  return std::string();
}

void RequireToolUnderTest() {
  std::string missing = MissingTool();
  if (missing.empty()) return;
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") FAIL() << missing;
  GTEST_SKIP() << missing;
}

std::string ToolPath(const std::string& hostPath) {
  if (!ToolRunsOnWindows()) return hostPath;
  std::string path = hostPath[0] == '/' ? "Z:" + hostPath : hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

ToolRun RunSetupkit(const std::vector<std::string>& args) {
  std::vector<std::string> all;
  if (ToolRunsOnWindows()) all.push_back(SETUP_WINE_RUN);
  all.push_back(ToolUnderTest());
  for (const std::string& arg : args) all.push_back(!arg.empty() && arg[0] == '/' ? ToolPath(arg) : arg);
  return Run(all);
}

ToolRun RunHostSetupkit(const std::vector<std::string>& args) {
  std::vector<std::string> all = {SETUPKIT_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return Run(all);
}

Bytes Filler(size_t size, uint8_t seed) {
  Bytes bytes(size);
  // 131 is odd, so each block of 256 offsets takes every byte value once; i >> 8 shifts the next
  // block. With seed 7 offsets 0, 1 and 2 give 7, 138 and 13, and offset 256 gives 8.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + seed + (i >> 8));
  return bytes;
}

std::string WineDll(const std::string& name) {
  std::string path = "/usr/lib/i386-linux-gnu/wine/i386-windows/" + name;
  return FileExists(path) ? path : std::string();
}
