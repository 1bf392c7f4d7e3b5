/*
 * Packs test installers with the setupkit tool, runs them under Wine in one prefix and reads back
 * what they left there as plain text and maps. SetUp comes first, since the name and folder it
 * derives feed the packages, logs, registry key and cleanup. Windows programs go through
 * StartWine, which supplies the prefix's variables; installers reach it by way of StartProgram and
 * the launcher. An outcome arrives twice, as the launcher's exit_code value and as the log's last
 * line, and Install holds one against the other. The same file has a Windows path for programs in
 * Wine and a host path for this code, joined by HostPath.
 */
#include "tests/install/install_support.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace fs = std::filesystem;

namespace {

// Names the first thing lacking, or returns an empty string when the checks pass. A later check
// runs only while missing is still empty, so an earlier message is not overwritten.
std::string Missing() {
  std::string missing = e2e::MissingWine();
  if (missing.empty()) missing = e2e::MissingBuilds();
  std::string engine = e2e::Paths().win32Build + "/engines/install/install_engine.dll";
  if (missing.empty() && !fs::exists(engine))
    missing = engine + " is missing (cmake --build --preset win32)";
  // Wine keeps a prefix's machine registry in system.reg, so the file shows that the prefix has
  // been created.
  if (missing.empty() && !fs::exists(std::string(INSTALL_PREFIX) + "/system.reg"))
    missing = "the prefix " INSTALL_PREFIX " is not prepared (ctest runs install_wine_start first)";
  return missing;
}

}  // namespace

std::string Display() {
  // The trailing newline has to go before the text can serve as a variable's value: ":5\n" becomes
  // ":5".
  std::string text = ReadFileText(std::string(INSTALL_STATE) + "/display");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

e2e::Environment WineEnvironment() {
  // The empty override for mscoree and mshtml disables both, which keeps Wine from asking to
  // install Mono or Gecko in the middle of a run.
  e2e::Environment environment = {{"WINEPREFIX", INSTALL_PREFIX},
                                  {"WINEARCH", "win32"},
                                  {"WINEDEBUG", "-all"},
                                  {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  std::string display = Display();
  if (!display.empty()) environment.push_back({"DISPLAY", display});
  return environment;
}

// Drops the first three characters unread, so the path must be absolute and on drive C:
// "C:\install-tests\a" becomes drive_c/install-tests/a under the prefix.
std::string HostPath(const std::string& windowsPath) {
  std::string rest = windowsPath.substr(3);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return std::string(INSTALL_PREFIX) + "/drive_c/" + rest;
}

void WriteTree(const std::string& hostDirectory, const Tree& tree) {
  fs::remove_all(hostDirectory);
  fs::create_directories(hostDirectory);
  for (const auto& [path, content] : tree) {
    fs::path file = fs::path(hostDirectory) / path;
    fs::create_directories(file.parent_path());
    // Binary mode keeps the content byte for byte, and the temporary stream closes at the end of
    // the statement, so the file is complete before the next one.
    std::ofstream(file, std::ios::binary) << content;
  }
}

// A missing directory gives the same empty tree as an empty one, and empty subdirectories leave no
// trace. Keys use '/', so they compare with those given to WriteTree.
Tree ReadTree(const std::string& hostDirectory) {
  Tree tree;
  if (!fs::exists(hostDirectory)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(hostDirectory))
    if (entry.is_regular_file())
      tree[fs::relative(entry.path(), hostDirectory).generic_string()] = ReadFileText(entry.path());
  return tree;
}

// Empty text means equal trees. Expected {a:1, b:2} against actual {b:3, c:4} gives "missing: a",
// "differs: b" and "extra: c".
std::string TreeDifference(const Tree& expected, const Tree& actual) {
  std::string text;
  for (const auto& [path, content] : expected) {
    auto found = actual.find(path);
    if (found == actual.end())
      text += "missing: " + path + "\n";
    else if (found->second != content)
      text += "differs: " + path + "\n";
  }
  for (const auto& [path, content] : actual)
    if (!expected.count(path)) text += "extra: " + path + "\n";
  return text;
}

void InstallCase::SetUp() {
  std::error_code ignored;
  std::string missing = Missing();
  // Leaves before name_ and dir_ are set and before Wine is started.
  if (!missing.empty()) {
    SkipOrFailInCi(missing);
    return;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  name_ = std::string(info->test_suite_name()) + "." + info->name();
  // The name becomes a folder, a registry key and the product's name, so only letters and digits
  // stay: "Setup.Runs_twice" becomes "Setup-Runs-twice". The cast matters because isalnum is
  // undefined for negative char values.
  for (char& c : name_)
    if (!isalnum(static_cast<unsigned char>(c))) c = '-';
  dir_ = "C:\\install-tests\\" + name_;
  // An old log left here could pass for this run's result.
  fs::remove_all(HostPath(dir_));
  fs::create_directories(HostPath(dir_));
  // What an earlier run of this case left in the default folders.
  for (const auto& user :
       fs::directory_iterator(std::string(INSTALL_PREFIX) + "/drive_c/users", ignored))
    fs::remove_all(user.path() / "AppData/Local/Programs" / name_, ignored);
  // An entry an earlier run of this case left.
  for (const char* root : {"HKCU", "HKLM"})
    Wine({"reg", "delete",
          std::string(root) + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name_,
          "/f"},
         std::string("reg-delete-") + root);
  fs::remove_all(HostPath("C:\\Program Files\\" + name_), ignored);
}

// What a case installed stays in place until its next SetUp clears it.
void InstallCase::TearDown() {}

// A host folder apart from the case's Windows folder; it takes the output of the processes and the
// trees to pack, while the installers' own logs go to dir_.
std::string InstallCase::Logs() const { return std::string(INSTALL_STATE) + "/logs/" + name_; }

Product InstallCase::MakeProduct(const std::string& version) const {
  Product product;
  product.name = name_;
  product.version = version;
  return product;
}

std::string InstallCase::Pack(const Tree& tree, const Product& product, const std::string& name) {
  std::string source = Logs() + "/tree-" + name;
  WriteTree(source, tree);
  // Any scope but "machine", the empty one included, takes the user stub; --scope itself is passed
  // only when the product sets it.
  std::vector<std::string> argv = {
      e2e::Paths().setupkit(),
      "pack",
      "--stub",
      e2e::Paths().stub(product.scope == "machine" ? "setup-admin.exe" : "setup-user.exe"),
      "--engine",
      e2e::Paths().win32Build + "/engines/install/install_engine.dll",
      "--files",
      source,
      "--product",
      product.name,
      "--version",
      product.version,
      "--publisher",
      product.publisher,
      "-o",
      HostIn(name)};
  if (!product.id.empty()) argv.insert(argv.end(), {"--id", product.id});
  if (!product.scope.empty()) argv.insert(argv.end(), {"--scope", product.scope});
  if (!product.run.empty()) argv.insert(argv.end(), {"--run", product.run});
  if (!product.readme.empty()) argv.insert(argv.end(), {"--readme", product.readme});
  // The licence is given as text, so it needs a file of its own, whereas readme is passed on as it
  // stands.
  if (!product.license.empty()) {
    std::string license = Logs() + "/license-" + name + ".txt";
    std::ofstream(license, std::ios::binary) << product.license;
    argv.insert(argv.end(), {"--license", license});
  }
  for (const std::string& shortcut : product.shortcuts)
    argv.insert(argv.end(), {"--shortcut", shortcut});
  if (!product.options.empty()) {
    // Erases from "--engine" up to, but not including, "--files": the flag and its DLL path. This
    // relies on the two options being neighbours in the list above.
    argv.erase(std::find(argv.begin(), argv.end(), "--engine"),
               std::find(argv.begin(), argv.end(), "--files"));
    argv.insert(argv.end(), product.options.begin(), product.options.end());
  }
  e2e::ProcessResult packed = e2e::RunProcess(argv, {}, Logs(), "pack-" + name);
  // A failed pack marks the test failed but does not stop it; the path is returned all the same.
  EXPECT_EQ(packed.status, 0) << packed.out << packed.err;
  return In(name);
}

e2e::ProcessResult InstallCase::Wine(const std::vector<std::string>& arguments,
                                     const std::string& logName, int timeoutSeconds,
                                     const e2e::Environment& extra) {
  e2e::StartedProcess run = StartWine(arguments, logName, extra);
  return e2e::WaitForProcess(run, timeoutSeconds);
}

e2e::StartedProcess InstallCase::StartWine(const std::vector<std::string>& arguments,
                                           const std::string& logName,
                                           const e2e::Environment& extra) {
  std::vector<std::string> argv = {"wine"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  e2e::Environment environment = WineEnvironment();
  environment.insert(environment.end(), extra.begin(), extra.end());
  return e2e::StartProcess(argv, environment, Logs(), logName);
}

e2e::StartedProcess InstallCase::StartProgram(const std::string& program,
                                              const std::string& switches,
                                              const std::string& logName,
                                              const e2e::Environment& extra) {
  // The command line exactly as a deployment tool passes it, through the launcher.
  e2e::Environment environment = extra;
  // Travelling in a variable, the line escapes the quoting an argument list would get on its way
  // to a Windows command line.
  environment.push_back({"LAUNCH_CMDLINE", "\"" + program + "\" " + switches});
  return StartWine({e2e::Paths().launcher()}, logName, environment);
}

std::string InstallCase::Install(const std::string& package, const std::string& switches,
                                 const std::string& logName, const e2e::Environment& extra) {
  // /LOG= first: a /D= among the switches takes the rest of the line.
  e2e::StartedProcess run =
      StartProgram(package, LogSwitch(logName) + " " + switches, logName, extra);
  e2e::ProcessResult result = e2e::WaitForProcess(run, 180);
  // An exit_code of ~0u counts as no answer from the launcher: exitCode_ becomes -1 and the next
  // check fails with the output.
  exitCode_ = static_cast<int>(e2e::ValueOf(result.out, "exit_code"));
  EXPECT_NE(e2e::ValueOf(result.out, "exit_code"), ~0u) << result.out << result.err;
  std::string last = LastLine(LogText(logName));
  // An uninstaller's second step writes its result line once the first has ended.
  if (last.rfind("result: ", 0) == 0) {
    EXPECT_EQ(exitCode_, ResultCode(last)) << "the exit status is the result the log names";
  }
  return last;
}

// The 8 skips "result: ". atoi stops at the first character that is no digit, and gives 0 when no
// number follows.
int InstallCase::ResultCode(const std::string& line) {
  if (line.rfind("result: ", 0) != 0) return -1;
  return std::atoi(line.c_str() + 8);
}

std::string InstallCase::LogText(const std::string& logName) const {
  return ReadFileText(HostIn(logName + ".log"));
}

std::string InstallCase::WaitForResult(const std::string& logName, int timeoutSeconds) const {
  // The steady clock keeps the limit right even if the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string last = LastLine(LogText(logName));
  while (last.rfind("result:", 0) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    last = LastLine(LogText(logName));
  }
  // After a timeout this may be any line, even an empty one, so the caller has to check it.
  return last;
}

// Install's return value is dropped because it may have been read before the second step finished;
// the wait then reads the same log.
std::string InstallCase::Uninstall(const std::string& folder, const std::string& logName) {
  Install(folder + "\\uninstall.exe", "/S", logName);
  return WaitForResult(logName);
}

// Line ends are trimmed first, or a text ending in a newline would give an empty last line:
// "a\r\nb\r\n" gives "b".
std::string InstallCase::LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
  size_t start = trimmed.rfind('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

std::map<std::string, std::string> InstallCase::Entry(bool machine) {
  std::map<std::string, std::string> values;
  std::string key = std::string(machine ? "HKLM" : "HKCU") +
                    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name_;
  e2e::ProcessResult query = Wine({"reg", "query", key}, "reg-query");
  std::istringstream lines(query.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string name, type;
    // Keeps only lines shaped as name, type, value. The key's own line and blank lines fall out,
    // and so does a value whose name contains a blank.
    if (!(words >> name >> type) || type.rfind("REG_", 0) != 0) continue;
    std::string value;
    std::getline(words, value);
    size_t start = value.find_first_not_of(' ');
    // From "DisplayName    REG_SZ    My App" the remainder "    My App" loses its leading blanks
    // and keeps the inner one. A value without data is stored as an empty string, which tells it
    // from an absent one.
    values[name] = start == std::string::npos ? "" : value.substr(start);
  }
  return values;
}

std::string InstallCase::Probe(const std::string& what, const std::string& path) {
  e2e::ProcessResult probe =
      Wine({e2e::Paths().win32Build + "/tests/install/install_probe.exe", what, path}, "probe");
  EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
  std::string line = probe.out.substr(0, probe.out.find_first_of("\r\n"));
  return line;
}

// Returns the whole listing as text, for the caller to search.
std::string InstallCase::UninstallerList() {
  return Wine({"uninstaller", "--list"}, "uninstaller-list").out;
}

std::vector<std::string> UserFiles(const std::string& prefix) {
  std::vector<std::string> found;
  for (const char* root : {"/drive_c/users", "/drive_c/ProgramData"}) {
    std::error_code ignored;
    // With the error code, a root that can't be opened yields no entries instead of an exception.
    // Folders whose names match are returned as well as files.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(INSTALL_PREFIX) + root, ignored))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

}  // namespace install
