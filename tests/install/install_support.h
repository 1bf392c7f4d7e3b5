// What the install engine's Wine tests share: the prefix of their own (build/wineprefix-install,
// prepared by prepare.sh with a persistent wineserver and, when Xvfb is here, a display), a
// packer for test installers, runs of Windows programs in that prefix with their output in
// files, the uninstall entry as `reg query` shows it, and a fixture that gives each case a
// product, an id and a folder of its own, so that cases may run side by side.
#ifndef SETUP_TESTS_INSTALL_SUPPORT_H
#define SETUP_TESTS_INSTALL_SUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace install {

using e2e::WaitForFile;

// The display prepare.sh started (":N"), empty when there is none.
std::string Display();
// The variables of a run in the tests' prefix (the display included when there is one).
e2e::Environment WineEnvironment();
// Host path of a Windows path on the prefix's drive C.
std::string HostPath(const std::string& windowsPath);
// Files whose name begins with prefix anywhere under the prefix's user folders and the one
// for all users (the Start menus, the temporary folders).
std::vector<std::string> UserFiles(const std::string& prefix);

// A tree of files to pack: relative path ('/' between names) to content.
using Tree = std::map<std::string, std::string>;
// Writes tree under hostDirectory (made empty first).
void WriteTree(const std::string& hostDirectory, const Tree& tree);
// Every file under hostDirectory as a Tree, or the differences from expected as text.
Tree ReadTree(const std::string& hostDirectory);
std::string TreeDifference(const Tree& expected, const Tree& actual);

struct Product {
  std::string name, version, id, publisher = "Test Maker", scope, run;
  std::string license, readme;  // the licence's text; a file of the tree
  std::vector<std::string> shortcuts;
  // More of pack's options; with any, pack takes the install engine itself, as it does for an
  // author.
  std::vector<std::string> options;
};

// One case: C:\install-tests\<case> holds its package, its logs and, by default, its install
// folder; its product is named after the case, so that its id and entry are its own.
class InstallCase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The case's product at version.
  Product MakeProduct(const std::string& version) const;
  // Packs tree as product into the case's folder as name; returns its Windows path.
  std::string Pack(const Tree& tree, const Product& product, const std::string& name);
  // Runs the Windows program with arguments in the prefix; waits at most timeoutSeconds.
  e2e::ProcessResult Wine(const std::vector<std::string>& arguments, const std::string& logName,
                          int timeoutSeconds = 180,
                          const e2e::Environment& extra = e2e::Environment());
  e2e::StartedProcess StartWine(const std::vector<std::string>& arguments,
                                const std::string& logName,
                                const e2e::Environment& extra = e2e::Environment());
  // Starts program (a Windows path) with the command line "program" switches.
  e2e::StartedProcess StartProgram(const std::string& program, const std::string& switches,
                                   const std::string& logName,
                                   const e2e::Environment& extra = e2e::Environment());
  // Runs an installer (or uninstaller) with the switches and /LOG= in the case's folder as
  // logName.log; returns the log's last line. When that is a result line, the exit status must
  // be the code it names; ExitCode() gives the status.
  std::string Install(const std::string& package, const std::string& switches,
                      const std::string& logName,
                      const e2e::Environment& extra = e2e::Environment());
  int ExitCode() const { return exitCode_; }
  // The code a result line names ("result: 1603 failed: ..." gives 1603), -1 for another line.
  static int ResultCode(const std::string& line);
  std::string LogText(const std::string& logName) const;
  // Waits until the log's last line is a result line (an uninstaller's second step writes it
  // after the first has ended); returns that line, or the last one after timeoutSeconds.
  std::string WaitForResult(const std::string& logName, int timeoutSeconds = 120) const;
  // Runs the uninstaller in folder silently; its second step writes the result line last.
  std::string Uninstall(const std::string& folder, const std::string& logName);
  static std::string LastLine(const std::string& text);
  // Values of the case's uninstall entry under HKCU (or HKLM), empty when there is none.
  std::map<std::string, std::string> Entry(bool machine = false);
  // tests/install/install_probe.exe's answer (its first line) for what ("short": the path's
  // short form; "access": its access list as SDDL) of the Windows path.
  std::string Probe(const std::string& what, const std::string& path);
  // Whether `wine uninstaller --list` lists the case's id.
  std::string UninstallerList();

  std::string In(const std::string& relative) const { return dir_ + "\\" + relative; }
  std::string HostIn(const std::string& relative) const { return HostPath(In(relative)); }
  // The case's install folder (given to the engine with /D=).
  std::string Folder() const { return In("App"); }
  std::string HostFolder() const { return HostPath(Folder()); }
  std::string LogSwitch(const std::string& logName) const { return "/LOG=" + In(logName + ".log"); }
  const std::string& Name() const { return name_; }
  std::string Logs() const;

 private:
  std::string name_;
  std::string dir_;
  int exitCode_ = -1;
};

}  // namespace install

#endif
