#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace e2e {
namespace fs = std::filesystem;

namespace {

// The calls the tests judge; Wine traces no other function.
// The wide queries show when a path was formed again from its short name.
const char kRelayInclude[] =
    "user32.MessageBoxA;kernel32.LoadLibraryExA;kernel32.GetProcAddress;kernel32.FreeLibrary;"
    "kernel32.DeleteFileA;kernel32.CreateFileA;kernel32.GetTempFileNameA;"
    "kernel32.SetFileInformationByHandle;"
    "kernel32.GetModuleFileNameW;kernel32.GetTempPathW;kernel32.GetShortPathNameW";

// The span [base, base + SizeOfImage) that the program's image occupies once loaded.
uint32_t SizeOfImage(const std::string& programHostPath) {
  Bytes bytes = ReadFileBytes(programHostPath);
  auto at = [&](size_t offset) {
    return offset + 4 <= bytes.size() ? LeGet32(&bytes[offset]) : 0u;
  };
  uint32_t peHeader = at(0x3C);
  const uint32_t kOptionalHeader = 24, kSizeOfImageField = 56;
  return at(peHeader + kOptionalHeader + kSizeOfImageField);
}

// Whether the child has ended, leaving it for the wait that collects its status.
bool HasEnded(pid_t child) {
  // With WNOHANG a child that still runs leaves si_pid at 0. A failing waitid counts as ended, so
  // that WaitForOutput does not go on polling for a child it cannot wait for.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

}  // namespace

// Takes the decimal number behind the first "key=" anywhere in the output: "exit_code=3" gives 3.
// ~0u marks a missing key, which RunUnderWine takes as a failed launch.
unsigned ValueOf(const std::string& output, const std::string& key) {
  size_t at = output.find(key + "=");
  if (at == std::string::npos) return ~0u;
  return static_cast<unsigned>(std::strtoul(output.c_str() + at + key.size() + 1, nullptr, 10));
}

Environment WineEnvironment() {
  // Wine reads host names and variables in the locale's character set: UTF-8 on every machine.
  return {
      {"SETUP_WINEPREFIX", Paths().prefix}, {"WINEPREFIX", Paths().prefix}, {"LC_ALL", "C.UTF-8"}};
}

// For the commands that set up the prefix, whose error output goes into messages. RunUnderWine
// starts from WineEnvironment instead and adds its own WINEDEBUG.
Environment QuietWineEnvironment() {
  Environment quiet = WineEnvironment();
  quiet.emplace_back("WINEDEBUG", "-all");
  return quiet;
}

const Layout& Paths() {
  static const Layout layout = [] {
    Layout paths;
    paths.source = SETUP_SOURCE_DIR;
    paths.win32Build = SETUP_WIN32_BUILD_DIR;
    paths.hostBuild = SETUP_HOST_BUILD_DIR;
    paths.prefix = paths.source + "/build/wineprefix-e2e";
    paths.logs = paths.source + "/build/e2e-logs";
    return paths;
  }();
  return layout;
}

bool FoundInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::istringstream directories(path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (!directory.empty() && access(directory.append("/").append(program).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

std::string MissingWine() {
  for (const char* program : {"wine", "wineserver"}) {
    if (!FoundInPath(program)) return std::string(program) + " is not in PATH";
  }
  return "";
}

std::string MissingBuilds() {
  const Layout& paths = Paths();
  for (const std::string& file :
       {paths.setupExe(), paths.stub("setup-user.exe"), paths.stub("setup-admin.exe"),
        paths.engine("sample_engine.dll"), paths.engine("no_setup_engine.dll"),
        paths.engine("cdecl_engine.dll"), paths.engine("stdcall12_engine.dll"),
        paths.engine("not_a_dll.txt"), paths.engine("result_engine.dll"),
        paths.engine("bare_result_engine.dll"), paths.launcher()}) {
    if (!fs::exists(file)) return file + " is missing (cmake --build --preset win32)";
  }
  if (access(paths.setupkit().c_str(), X_OK) != 0)
    return paths.setupkit() + " is missing (cmake --build --preset host --target setupkit)";
  return "";
}

// Starts argv[0] with its output going to two log files and returns at once. argv must not be
// empty. The caller owns the child through the returned object, whose destructor kills it if
// nobody has waited for it.
StartedProcess StartProcess(const std::vector<std::string>& argv, const Environment& extra,
                            const std::string& logDirectory, const std::string& logName) {
  StartedProcess started;
  fs::create_directories(logDirectory);
  started.outPath = logDirectory + "/" + logName + ".out";
  started.errPath = logDirectory + "/" + logName + ".err";
  // Emptied before the child starts, so that WaitForOutput never reads an earlier run's output.
  for (const std::string& path : {started.outPath, started.errPath}) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) close(file);
  }
  pid_t child = fork();
  if (child < 0) return started;
  if (child == 0) {
    // The child leads a process group of its own, so kill(-pid) also reaches the processes it
    // started that stayed in the group.
    setpgid(0, 0);
    // Entries are set in order and replace inherited values; of two entries with the same name the
    // later one wins.
    for (const auto& [name, value] : extra) setenv(name.c_str(), value.c_str(), 1);
    int in = open("/dev/null", O_RDONLY);
    int out = open(started.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 and 127 follow the shell's convention for a command that cannot run or is not found.
    // _exit keeps the child from running the parent's exit handlers or flushing its copied stdio
    // buffers.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the strings in argv, which outlive them up to the exec; execvp does
    // not change them and needs the null entry at the end.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  started.pid = child;
  return started;
}

ProcessResult WaitForProcess(StartedProcess& process, int timeoutSeconds) {
  ProcessResult result;
  if (process.pid <= 0) return result;
  pid_t child = process.pid;
  process.pid = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return result;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      result.err = "killed after " + std::to_string(timeoutSeconds) + " s\n";
      result.out = ReadFileText(process.outPath);
      result.err += ReadFileText(process.errPath);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileText(process.outPath);
  result.err = ReadFileText(process.errPath);
  return result;
}

bool WaitForOutput(const StartedProcess& process, const std::string& text, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (ReadFileText(process.outPath).find(text) == std::string::npos) {
    if (process.pid <= 0 || HasEnded(process.pid)) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool WaitForFile(const std::string& hostPath, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!fs::exists(hostPath)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The source gives up the pid, otherwise both destructors would kill and wait for the same child.
StartedProcess::StartedProcess(StartedProcess&& other) noexcept
    : pid(other.pid), outPath(std::move(other.outPath)), errPath(std::move(other.errPath)) {
  other.pid = 0;
}

// Ends a child that nobody waited for, for example when a test returns early, and collects it so
// that no zombie stays.
StartedProcess::~StartedProcess() {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const Environment& extra,
                         const std::string& logDirectory, const std::string& logName,
                         int timeoutSeconds) {
  StartedProcess process = StartProcess(argv, extra, logDirectory, logName);
  return WaitForProcess(process, timeoutSeconds);
}

std::string PreparePrefix(const std::string& logDirectory) {
  const Layout& paths = Paths();
  fs::create_directories(fs::path(paths.prefix).parent_path());
  int lock = open((paths.prefix + ".e2e-lock").c_str(), O_RDWR | O_CREAT, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return "cannot lock " + paths.prefix;

  Environment quiet = QuietWineEnvironment();
  std::string error;
  std::string wanted = std::string("\"RelayInclude\"=\"") + kRelayInclude + "\"";
  if (ReadFileText(paths.prefix + "/user.reg").find(wanted) == std::string::npos) {
    ProcessResult set =
        RunProcess({paths.wineRun(), "reg", "add", "HKCU\\Software\\Wine\\Debug", "/v",
                    "RelayInclude", "/t", "REG_SZ", "/d", kRelayInclude, "/f"},
                   quiet, logDirectory, "prefix-reg", 300);
    if (set.status != 0) error = "cannot set the relay filter in the prefix: " + set.out + set.err;
  }
  // The version the tests expect engines to see: the real one behind a manifest that lists
  // Windows 10, the compatibility one (6.2) without.
  if (error.empty() &&
      ReadFileText(paths.prefix + "/user.reg").find("\"Version\"=\"win10\"") == std::string::npos) {
    ProcessResult set = RunProcess({paths.wineRun(), "reg", "add", "HKCU\\Software\\Wine", "/v",
                                    "Version", "/t", "REG_SZ", "/d", "win10", "/f"},
                                   quiet, logDirectory, "prefix-version", 300);
    if (set.status != 0) error = "cannot set the prefix's Windows version: " + set.out + set.err;
  }
  if (error.empty()) {
    // Fails harmlessly when the server runs already.
    RunProcess({"wineserver", "-p"}, WineEnvironment(), logDirectory, "prefix-server", 30);
    ProcessResult boot =
        RunProcess({paths.wineRun(), paths.launcher()}, quiet, logDirectory, "prefix-boot", 300);
    if (boot.out.find("error=LAUNCH_CMDLINE") == std::string::npos)
      error = "the launcher does not start under Wine: " + boot.out + boot.err;
  }
  flock(lock, LOCK_UN);
  close(lock);
  return error;
}

// The first call does the work and later calls return the same answer, so a failed preparation is
// not tried again within this process.
const std::string& PrefixProblem() {
  static const std::string problem = PreparePrefix(Paths().logs);
  return problem;
}

// The result is ignored, since there may be no server to stop.
void StopWineServer() {
  RunProcess({"wineserver", "-k"}, WineEnvironment(), Paths().logs, "wineserver-stop", 30);
}

// Maps "C:\e2e\a.exe" to "<prefix>/drive_c/e2e/a.exe". The drive letter is dropped whatever it is,
// and a path without one must start with a backslash. Letter case is kept, which matters on a
// case-sensitive host.
std::string HostPathOf(const std::string& windowsPath) {
  std::string path = Paths().prefix + "/drive_c";
  size_t start = windowsPath.size() >= 2 && windowsPath[1] == ':' ? 2 : 0;
  for (size_t i = start; i < windowsPath.size(); ++i)
    path += windowsPath[i] == '\\' ? '/' : windowsPath[i];
  return path;
}

// The logs are wine.out and wine.err in logDirectory, so a second run with the same directory
// replaces those of the first.
LaunchResult RunUnderWine(const Launch& launch, const std::string& programHostPath,
                          const std::string& logDirectory) {
  Environment environment = WineEnvironment();
  // The pid channel marks each trace line with its process, loaddll shows where modules are
  // loaded, and relay shows the calls. All three are needed to pick out the program's calls below.
  environment.emplace_back("WINEDEBUG", "+pid,+loaddll,+relay");
  // The command line travels in a variable, not in argv, so its quotes and spaces reach the
  // launcher unchanged.
  environment.emplace_back("LAUNCH_APP", launch.application);
  environment.emplace_back("LAUNCH_CMDLINE", launch.commandLine);
  if (!launch.currentDirectory.empty())
    environment.emplace_back("LAUNCH_CWD", launch.currentDirectory);
  // The prefix keeps these variables from acting on Wine and the launcher themselves: TMP is
  // passed as LAUNCH_ENV_TMP.
  for (const auto& [name, value] : launch.childEnvironment)
    environment.emplace_back("LAUNCH_ENV_" + name, value);

  ProcessResult run =
      RunProcess({Paths().wineRun(), Paths().launcher()}, environment, logDirectory, "wine", 120);
  LaunchResult result;
  result.launcherOutput = run.out;
  result.trace = run.err;
  result.pid = ValueOf(run.out, "pid");
  unsigned code = ValueOf(run.out, "exit_code");
  if (result.pid == ~0u || code == ~0u) {
    result.failure = "the launcher did not run the program: " + run.out;
    return result;
  }
  // Codes above 2147483647 become negative: 3221225477 (0xC0000005) gives -1073741819.
  result.exitCode = static_cast<int>(code);
  // The base comes from the trace, as the file alone does not tell where the image was loaded.
  // With base 0x400000 and image size 0x5000 the span ends before 0x405000.
  uint32_t base = FindProgramBase(run.err, result.pid);
  if (base == 0) {
    result.failure = "no load of " + launch.application + " in the trace";
    return result;
  }
  result.calls = ParseRelayCalls(run.err, result.pid, base, base + SizeOfImage(programHostPath));
  return result;
}

// The error_code keeps a directory that cannot be opened from throwing; it gives an empty list.
// The iterator's order is unspecified, hence the sort.
std::vector<std::string> DirectoryEntries(const std::string& hostDirectory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(hostDirectory, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Outcome::Describe() const {
  std::ostringstream text;
  text << "launcher: " << launch.launcherOutput << "calls of setup.exe in the relay trace:\n";
  for (const RelayCall& call : launch.calls) {
    // A call without a traced return gets no arrow, which sets it apart from one that returned 0,
    // shown as " -> 00000000".
    char result[32] = "";
    if (call.returned) snprintf(result, sizeof result, " -> %08x", call.result);
    text << "  " << call.line << result << "\n";
  }
  text << "engine report:\n" << (reportText.empty() ? "  (none)\n" : reportText);
  if (!launch.failure.empty()) text << "failure: " << launch.failure << "\n";
  return text.str();
}

// Gives the first matching call or null. The pointer leads into launch.calls, so it is valid only
// as long as this Outcome and its calls are left in place.
const RelayCall* Outcome::Find(const std::string& function) const {
  for (const RelayCall& call : launch.calls)
    if (call.function == function) return &call;
  return nullptr;
}

const RelayCall* Outcome::Load() const { return Find("LoadLibraryExA"); }

// The path as it was traced, without VisibleText's escapes; empty when there was no load or it
// shows no arguments.
std::string Outcome::LoadedPath() const {
  const RelayCall* load = Load();
  return load && !load->arguments.empty() ? load->arguments[0].text : "";
}

ToolRun CaseRun::PackEngine(const std::string& hostOutput, const std::string& stub,
                            const std::string& engine, const Bytes& data,
                            const std::vector<std::string>& extra) {
  std::string dataPath = Host(In("engine-data.bin"));
  WriteFileBytes(dataPath, data);
  std::vector<std::string> args = {
      "pack",   "--stub", Paths().stub(stub), "--engine", Paths().engine(engine), "--data",
      dataPath, "-o",     hostOutput};
  args.insert(args.end(), extra.begin(), extra.end());
  ToolRun run = RunSetupkit(args);
  fs::remove(dataPath);
  return run;
}

ToolRun CaseRun::PackSample(const std::string& hostOutput, const std::string& engine,
                            const std::vector<std::string>& extra) {
  return PackEngine(hostOutput, "setup.exe", engine, BytesOf("engine data for the sample"), extra);
}

void CaseRun::SetUp() {
  // Wine and the builds are looked for first, because PrefixProblem starts Wine and the launcher
  // and would fail less clearly without them.
  std::string missing = MissingWine();
  if (missing.empty()) missing = MissingBuilds();
  if (!missing.empty()) return SkipOrFailInCi(missing);
  ASSERT_EQ(PrefixProblem(), "");

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in their names, which would make subdirectories:
  // "All/Run.Works/0" becomes "All_Run.Works_0".
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
  directory_ = "C:\\e2e\\" + name;
  // Files of an earlier run would otherwise be taken for results of this one.
  fs::remove_all(Host(directory_));
  // The backslash at the end lets a file name be appended directly. Creating this directory also
  // creates the case's own above it.
  temp_ = directory_ + "\\tmp\\";
  fs::create_directories(Host(temp_));
}

Outcome CaseRun::RunProgram(const std::string& program, const std::string& commandLine,
                            const Environment& childEnvironment, const std::string& reportPath,
                            const std::string& logDirectory) {
  Launch launch;
  launch.application = program;
  launch.commandLine = commandLine;
  launch.currentDirectory = directory_;
  launch.childEnvironment = childEnvironment;
  Outcome outcome;
  outcome.launch = RunUnderWine(launch, Host(program), logDirectory);
  outcome.calls = CallLines(outcome.launch.calls);
  std::string reportHostPath = Host(reportPath);
  if (FileExists(reportHostPath)) {
    outcome.reportText = ReadFileText(reportHostPath);
    outcome.report = ParseEngineReport(outcome.reportText);
  }
  EXPECT_EQ(outcome.launch.failure, "");
  return outcome;
}

}  // namespace e2e
