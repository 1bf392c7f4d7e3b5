// Runs ended at every step (TerminateProcess, as a power cut or a kill -9 ends them), and runs
// that meet each other: what the next run of the installer or the uninstaller makes of it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/install/install_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

class Runs : public InstallCase {
 protected:
  // Starts package (an installer or an uninstaller) silently, held at step (the engine's test
  // hook); returns once it is held.
  e2e::StartedProcess StartHeld(const std::string& package, const std::string& logName,
                                const std::string& step) {
    std::string hold = In("hold-" + logName);
    e2e::StartedProcess run =
        StartProgram(package, "/S " + LogSwitch(logName), logName,
                     {{"SETUP_INSTALL_HOLD", hold}, {"SETUP_INSTALL_HOLD_AT", step}});
    EXPECT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText(logName);
    return run;
  }
  void Release(const std::string& logName) {
    std::ofstream(HostPath(In("hold-" + logName))) << "go";
  }
  // Ends the held run at once, as TerminateProcess does: nothing of it runs after.
  void Kill(e2e::StartedProcess& run, const std::string& logName) {
    std::string held = HostPath(In("hold-" + logName)) + ".held";
    std::string pid = ReadFileText(held);
    for (int i = 0; i < 500 && pid.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pid = ReadFileText(held);
    }
    ASSERT_FALSE(pid.empty());
    e2e::ProcessResult killed = Wine({"taskkill", "/F", "/PID", pid}, "taskkill-" + logName);
    EXPECT_EQ(killed.status, 0) << killed.out << killed.err;
    e2e::WaitForProcess(run, 120);
    EXPECT_NE(LastLine(LogText(logName)).rfind("result:", 0), 0u) << "it was ended midway";
  }
  std::string Uninstall(const std::string& logName) {
    return Install(Folder() + "\\uninstall.exe", "/S", logName);
  }
  // The folder holds tree and its uninstaller, and nothing of the engine's own work.
  void ExpectInstalled(Tree tree) {
    Tree found = ReadTree(HostFolder());
    EXPECT_TRUE(found.count("uninstall.exe"));
    tree["uninstall.exe"] = found["uninstall.exe"];
    EXPECT_EQ(TreeDifference(tree, found), "");
    for (const auto& entry : fs::recursive_directory_iterator(HostFolder()))
      EXPECT_EQ(entry.path().filename().string().find("~setup"), std::string::npos) << entry.path();
  }

  // 2.0 drops a file, adds a folder, and turns a file into a folder and a folder into a file.
  Tree one_ = {{"a.txt", "a 1.0"},
               {"b.txt", "b 1.0"},
               {"gone.txt", "only in 1.0"},
               {"x", "a file in 1.0"},
               {"docs/readme.txt", "a folder in 1.0"}};
  Tree two_ = {{"a.txt", "a 2.0"},
               {"b.txt", "b 2.0"},
               {"sub/new.txt", "new in 2.0"},
               {"x/inner.txt", "a folder in 2.0"},
               {"docs", "a file in 2.0"}};
};

class Killed : public Runs, public ::testing::WithParamInterface<const char*> {
 protected:
  // 1.0 installed, then 2.0 ended at the step under test; returns 2.0's package.
  std::string KillAnUpgrade() {
    EXPECT_EQ(Install(Pack(one_, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(),
                      "install-1.0"),
              "result: 0 installed");
    std::string package = Pack(two_, MakeProduct("2.0"), "setup-2.0.exe");
    e2e::StartedProcess run = StartHeld(package, "killed", GetParam());
    Kill(run, "killed");
    return package;
  }
};

TEST_P(Killed, TheNextInstallFinishesOrUndoesTheUpgrade) {
  std::string package = KillAnUpgrade();
  EXPECT_EQ(Install(package, "/S", "again"), "result: 0 installed") << LogText("again");
  ExpectInstalled(two_);
  EXPECT_EQ(Entry()["DisplayVersion"], "2.0");
}

TEST_P(Killed, TheInstalledUninstallerRemovesEverything) {
  KillAnUpgrade();
  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder())) << "nothing is left of either version";
  EXPECT_TRUE(Entry().empty());
}

TEST_P(Killed, AFreshInstallIsUndoneOrFinishedByTheNext) {
  std::string package = Pack(two_, MakeProduct("2.0"), "setup-2.0.exe");
  e2e::StartedProcess run = StartProgram(
      package, "/S " + LogSwitch("killed") + " /D=" + Folder(), "killed",
      {{"SETUP_INSTALL_HOLD", In("hold-killed")}, {"SETUP_INSTALL_HOLD_AT", GetParam()}});
  ASSERT_TRUE(WaitForFile(HostPath(In("hold-killed") + ".held"))) << LogText("killed");
  Kill(run, "killed");
  EXPECT_EQ(Install(package, "/S /D=" + Folder(), "again"), "result: 0 installed")
      << LogText("again");
  ExpectInstalled(two_);
  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

INSTANTIATE_TEST_SUITE_P(Steps, Killed, ::testing::Values("extract", "place", "record", "entry"));

TEST_F(Runs, ARollbackKilledMidwayIsUndoneAgainWithoutLosingTheOldFiles) {
  ASSERT_EQ(
      Install(Pack(one_, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(), "install-1.0"),
      "result: 0 installed");
  Tree installed = ReadTree(HostFolder());
  std::string package = Pack(two_, MakeProduct("2.0"), "setup-2.0.exe");
  // b.txt in use: the upgrade fails there and rolls back, and is ended once the files placed
  // before it are back.
  e2e::StartedProcess holder =
      StartWine({e2e::Paths().holder(), Folder() + "\\b.txt", In("release"), "120"}, "holder");
  ASSERT_TRUE(e2e::WaitForOutput(holder, "held", 60));
  e2e::StartedProcess run = StartHeld(package, "killed", "rollback");
  Kill(run, "killed");
  std::ofstream(HostIn("release")) << "go";
  e2e::WaitForProcess(holder, 60);

  // The next install undoes it again before it extracts: the folder is 1.0's, file for file.
  e2e::StartedProcess next = StartHeld(package, "next", "extract");
  Tree found;
  for (const auto& [path, content] : ReadTree(HostFolder()))
    if (path.rfind("~setup", 0) != 0) found[path] = content;
  EXPECT_EQ(TreeDifference(installed, found), "");
  Release("next");
  e2e::WaitForProcess(next, 120);
  EXPECT_EQ(LastLine(LogText("next")), "result: 0 installed") << LogText("next");
  ExpectInstalled(two_);
}

TEST_F(Runs, AnInstallAndAnUninstallOfOneIdExcludeEachOther) {
  ASSERT_EQ(
      Install(Pack(one_, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(), "install-1.0"),
      "result: 0 installed");
  std::string package = Pack(two_, MakeProduct("2.0"), "setup-2.0.exe");
  std::string busy = "result: 1618 failed: another installation of " + Name() + " is running";

  // The uninstaller of 1.0 while 2.0 installs.
  e2e::StartedProcess install = StartHeld(package, "install-2.0", "place");
  std::string refused = Uninstall("uninstall-refused");
  EXPECT_EQ(refused.rfind(busy, 0), 0u) << refused;
  Release("install-2.0");
  e2e::WaitForProcess(install, 120);
  EXPECT_EQ(LastLine(LogText("install-2.0")), "result: 0 installed");
  ExpectInstalled(two_);

  // An install while the uninstaller's second step (outside the folder) removes.
  e2e::StartedProcess uninstall = StartHeld(Folder() + "\\uninstall.exe", "uninstall", "remove");
  refused = Install(package, "/S", "install-refused");
  EXPECT_EQ(refused.rfind(busy, 0), 0u) << refused;
  Release("uninstall");
  e2e::WaitForProcess(uninstall, 120);
  EXPECT_EQ(LastLine(LogText("uninstall")), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
  EXPECT_TRUE(Entry().empty());
}

TEST_F(Runs, APlantedJournalNeverActsOutsideTheFolder) {
  ASSERT_EQ(
      Install(Pack(one_, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(), "install-1.0"),
      "result: 0 installed");
  std::string package = Pack(two_, MakeProduct("2.0"), "setup-2.0.exe");
  Tree outside = {{"victim.txt", "precious"},
                  {"victim.txt.~setup-old", "planted"},
                  {"journal.txt", "setupkit-install-journal 1\nfile=a.txt\n"},
                  {"tree/x.txt", "x"}};
  WriteTree(HostIn("outside"), outside);
  // Lines that would lead out of the folder: up, to a drive, to a staging folder outside.
  std::ofstream(HostFolder() + "/~setup-journal", std::ios::binary)
      << "setupkit-install-journal 1\nabove=9\nstaging=..\\outside\\tree\n"
      << "file=..\\outside\\victim.txt\ndrop=..\\outside\\victim.txt\n"
      << "drop=" << In("outside\\victim.txt") << "\ndir=..\\outside\\tree\n"
      << "shortcut=..\\..\\victim.lnk\n";
  EXPECT_EQ(Install(package, "/S", "crafted"), "result: 0 installed") << LogText("crafted");
  EXPECT_NE(LogText("crafted").find("ignored a journal line that leads out of the folder"),
            std::string::npos)
      << LogText("crafted");
  EXPECT_EQ(TreeDifference(outside, ReadTree(HostIn("outside"))), "");
  ExpectInstalled(two_);

  // A journal that is a link to a file outside: neither read nor removed (under Wine removing
  // a link deletes what it points at); the install refuses, naming it, and changes nothing.
  fs::create_symlink(HostIn("outside") + "/journal.txt", HostFolder() + "/~setup-journal");
  Tree installed = ReadTree(HostFolder());
  EXPECT_EQ(Install(package, "/S", "linked"),
            "result: 1603 failed: cannot create the file ~setup-journal in the install folder; "
            "remove it and run setup again");
  EXPECT_EQ(TreeDifference(outside, ReadTree(HostIn("outside"))), "");
  EXPECT_EQ(TreeDifference(installed, ReadTree(HostFolder())), "");
}

}  // namespace
}  // namespace install
