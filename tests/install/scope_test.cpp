// The scopes a package installs for: a package that lets the user choose, a run without
// administrator rights started again elevated, and a package of one scope refusing the other's
// switch.
#include <filesystem>
#include <fstream>

#include "tests/install/install_support.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

class Scopes : public InstallCase {};

// A package that lets the user choose: each switch installs into its own scope's folder, entry
// and Start menu, and nothing of the other's; an upgrade without a switch keeps the installed
// scope (under Wine every run is elevated, so it looks in HKLM alone).
TEST_F(Scopes, ScopeBothInstallsWhereTheSwitchChooses) {
  struct Case {
    const char* label;
    const char* switches;
    bool machine;
    std::string folderPart;
    const char* menu;
  };
  for (const Case& c :
       {Case{"no switch: for the user", "/S", false, "\\AppData\\Local\\Programs\\" + Name(),
             "/AppData/"},
        Case{"/CURRENTUSER", "/S /CURRENTUSER", false, "\\AppData\\Local\\Programs\\" + Name(),
             "/AppData/"},
        Case{"/ALLUSERS", "/S /ALLUSERS", true, "C:\\Program Files\\" + Name(), "/ProgramData/"}}) {
    SCOPED_TRACE(c.label);
    Product product = MakeProduct("1.0");
    product.scope = "both";
    product.shortcuts = {Name() + "=a.txt"};
    std::string package = Pack({{"a.txt", "a"}}, product, "setup.exe");
    ASSERT_EQ(Install(package, c.switches, "install"), "result: 0 installed") << LogText("install");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(Entry(!c.machine).empty()) << "nothing in the other scope's hive";
    std::string folder = Entry(c.machine)["InstallLocation"];
    EXPECT_NE(folder.find(c.folderPart), std::string::npos) << folder;
    EXPECT_EQ(ReadTree(HostPath(folder))["a.txt"], "a");
    std::vector<std::string> links = UserFiles(Name() + ".lnk");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NE(links[0].find(c.menu), std::string::npos) << links[0];
    EXPECT_NE(ReadFileText(HostPath(folder) + "/uninstall.exe")
                  .find(std::string("scope=") + (c.machine ? "machine" : "user")),
              std::string::npos)
        << "the uninstaller's record names the scope chosen";

    product.version = "2.0";
    std::string package2 = Pack({{"a.txt", "a 2"}}, product, "setup-2.exe");
    ASSERT_EQ(Install(package2, "/S", "upgrade"), "result: 0 installed") << LogText("upgrade");
    EXPECT_NE(LogText("upgrade").find("upgrade to 2.0 over 1.0"), std::string::npos)
        << LogText("upgrade");
    EXPECT_EQ(Entry(c.machine)["DisplayVersion"], "2.0") << "the installed scope kept";
    EXPECT_TRUE(Entry(!c.machine).empty());
    EXPECT_EQ(ReadTree(HostPath(folder))["a.txt"], "a 2");

    EXPECT_EQ(Uninstall(folder, "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
    EXPECT_FALSE(fs::exists(HostPath(folder)));
    EXPECT_TRUE(Entry(c.machine).empty());
    EXPECT_TRUE(UserFiles(Name() + ".lnk").empty());
  }
}

// A run without administrator rights (the tests' hook: under Wine every run has them) starts
// the installer again elevated for all users, with the same switches and the same log, and
// exits with that run's result, a failure's too; a per-user install never starts another; the
// uninstaller of an install for all users starts again elevated as well.
TEST_F(Scopes, AnUnelevatedRunForAllUsersStartsAgainElevatedAndTakesItsResult) {
  const e2e::Environment unelevated = {{"SETUP_INSTALL_UNELEVATED", "1"}};
  const std::string again =
      "starting setup again with administrator rights: " + LogSwitch("install") +
      " /S /ALLUSERS /RELAUNCHED";
  Product product = MakeProduct("1.0");
  product.scope = "both";
  std::string package1 = Pack({{"a.txt", "a 1.0"}}, product, "setup-1.0.exe");
  product.version = "2.0";
  std::string package2 = Pack({{"a.txt", "a 2.0"}}, product, "setup-2.0.exe");

  EXPECT_EQ(Install(package1, "/S /CURRENTUSER", "user", unelevated), "result: 0 installed")
      << LogText("user");
  EXPECT_EQ(LogText("user").find("starting setup again"), std::string::npos) << LogText("user");
  std::string userFolder = Entry(false)["InstallLocation"];
  ASSERT_FALSE(userFolder.empty());
  EXPECT_EQ(Uninstall(userFolder, "uninstall-user"), "result: 0 uninstalled");

  EXPECT_EQ(Install(package1, "/S /ALLUSERS", "install", unelevated), "result: 0 installed")
      << LogText("install");
  EXPECT_EQ(ExitCode(), 0);
  std::string log = LogText("install");
  EXPECT_NE(log.find(again), std::string::npos) << log;
  EXPECT_NE(log.find("scope: all users"), std::string::npos) << "the second run's lines follow";
  EXPECT_TRUE(Entry(false).empty());
  std::string folder = Entry(true)["InstallLocation"];
  EXPECT_EQ(folder, "C:\\Program Files\\" + Name());

  // No switch: the machine's install decides, and the upgrade is the elevated run's. A file
  // held there fails it: its result is the first run's exit status.
  std::string release = In("release");
  e2e::StartedProcess holder =
      StartWine({e2e::Paths().holder(), folder + "\\a.txt", release, "120"}, "holder");
  ASSERT_TRUE(e2e::WaitForOutput(holder, "held", 60));
  std::string held = Install(package2, "/S", "held", unelevated);
  EXPECT_EQ(held.rfind("result: 1603 failed: the file a.txt is in use", 0), 0u) << held;
  EXPECT_EQ(ExitCode(), 1603);
  std::ofstream(HostPath(release)) << "go";
  e2e::WaitForProcess(holder, 60);

  EXPECT_EQ(Install(package2, "/S", "upgrade", unelevated), "result: 0 installed")
      << LogText("upgrade");
  EXPECT_NE(LogText("upgrade").find("/S /ALLUSERS /RELAUNCHED"), std::string::npos);
  EXPECT_NE(LogText("upgrade").find("upgrade to 2.0 over 1.0"), std::string::npos);
  EXPECT_EQ(Entry(true)["DisplayVersion"], "2.0");
  EXPECT_TRUE(Entry(false).empty());

  // Its uninstaller is the per-user stub too: it starts again elevated, and nothing is left.
  EXPECT_EQ(Install(folder + "\\uninstall.exe", "/S", "uninstall", unelevated),
            "result: 0 uninstalled")
      << LogText("uninstall");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_NE(LogText("uninstall").find("/S /ALLUSERS /RELAUNCHED"), std::string::npos)
      << LogText("uninstall");
  EXPECT_TRUE(Entry(true).empty());
  for (int i = 0; i < 250 && fs::exists(HostPath(folder)); ++i) usleep(20000);
  EXPECT_FALSE(fs::exists(HostPath(folder))) << "uninstall.exe and its folder go too";
}

// The run started again goes on with the first run's log, which lies where that run's user may
// write: a hard link put in its place (to a file of someone else's) is not written through.
// (Wine shows a host's symbolic link to a file as the file itself, so the test takes a hard
// link; the engine refuses a reparse point too.)
TEST_F(Scopes, TheRunStartedAgainDoesNotWriteThroughALinkAtTheLog) {
  std::string package = Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe");
  std::string outside = HostIn("outside.txt");
  std::ofstream(outside, std::ios::binary) << "precious";
  fs::create_hard_link(outside, HostIn("link.log"));
  e2e::StartedProcess run =
      StartProgram(package, "/S /RELAUNCHED /LOG=" + In("link.log") + " /D=" + Folder(), "run");
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 180);
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 0u) << ended.out;
  EXPECT_EQ(ReadFileText(outside), "precious");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0") << "the install itself goes on";
}

// A package of one scope refuses the other's switch, naming it, and writes nothing.
TEST_F(Scopes, ASingleScopePackageRefusesTheOtherScopesSwitch) {
  std::string package = Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe");
  std::string last = Install(package, "/S /ALLUSERS", "install");
  EXPECT_EQ(last.rfind("result: 1603 failed: this setup installs for the current user only", 0), 0u)
      << last;
  EXPECT_NE(last.find("/ALLUSERS"), std::string::npos) << last;
  EXPECT_TRUE(Entry(false).empty());
  EXPECT_TRUE(Entry(true).empty());
}

}  // namespace
}  // namespace install
