// The install tasks beyond the files under Wine, silently: the Path entry, file types, a URL
// protocol and the desktop shortcut written, taken back by a rollback and by the uninstaller
// exactly, and a repair putting back what was deleted.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/install/install_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

const char kEnvironment[] = "HKCU\\Environment";

class Tasks : public InstallCase {
 protected:
  // A value as `reg query` shows it: "TYPE value", or empty when there is none.
  std::string Value(const std::string& key, const std::string& name) {
    std::vector<std::string> args = {"reg", "query", key};
    if (name.empty())
      args.push_back("/ve");
    else
      args.insert(args.end(), {"/v", name});
    e2e::ProcessResult query = Wine(args, "reg-query");
    std::istringstream lines(query.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t type = line.find("REG_");
      if (type == std::string::npos || type < 4) continue;
      size_t value = line.find_first_not_of(' ', line.find(' ', type));
      return line.substr(type, line.find(' ', type) - type) + " " +
             (value == std::string::npos ? "" : line.substr(value));
    }
    return std::string();
  }
  // The key's every byte as `reg export` writes it; empty when there is no such key.
  std::string Export(const std::string& key) {
    std::string file = In("export.reg");
    fs::remove(HostPath(file));
    Wine({"reg", "export", key, file, "/y"}, "reg-export");
    return ReadFileText(HostPath(file));
  }
  void SetValue(const std::string& key, const std::string& name, const std::string& type,
                const std::string& data) {
    std::vector<std::string> args = {"reg", "add", key};
    if (name.empty())
      args.push_back("/ve");
    else
      args.insert(args.end(), {"/v", name});
    args.insert(args.end(), {"/t", type, "/d", data, "/f"});
    EXPECT_EQ(Wine(args, "reg-add").status, 0);
  }
  std::string Uninstall(const std::string& logName) {
    return Install(Folder() + "\\uninstall.exe", "/S", logName);
  }
  // Starts an install that holds once its tasks ran, and cancels it there; returns the result
  // line. check runs while it holds.
  template <typename Check>
  std::string CancelAfterTheTasks(const std::string& package, Check check) {
    std::string hold = In("hold");
    e2e::StartedProcess run =
        StartProgram(package, "/S " + LogSwitch("cancelled") + " /D=" + Folder(), "cancelled",
                     {{"SETUP_INSTALL_HOLD", hold}, {"SETUP_INSTALL_HOLD_AT", "tasks"}});
    EXPECT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("cancelled");
    check();
    std::ofstream(HostPath(hold)) << "cancel";
    e2e::WaitForProcess(run, 120);
    return LastLine(LogText("cancelled"));
  }
  std::vector<std::string> Desktop(const std::string& name) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& user :
         fs::directory_iterator(std::string(INSTALL_PREFIX) + "/drive_c/users", ignored))
      if (fs::exists(user.path() / "Desktop" / name)) found.push_back(user.path() / "Desktop");
    return found;
  }

  Tree tree_ = {{"bin/app.exe", "app"}, {"readme.txt", "readme"}};
};

// The user's Path of 5,000 characters, an expandable string with a variable in it, comes back
// byte for byte after a cancelled install, and after an install killed halfway, an install and
// its uninstall; in between it holds the entry, once, at its end.
TEST_F(Tasks, PathEntryIsAddedAndTakenBackExactly) {
  std::string before = Value(kEnvironment, "Path");
  std::string path = "%SystemRoot%\\system32;;C:\\Some Tools\\bin";
  for (int i = 0; path.size() < 5000; ++i)
    path += ";C:\\Long Folder Name\\tool-" + std::to_string(i);
  SetValue(kEnvironment, "Path", "REG_EXPAND_SZ", path);
  std::string exported = Export(kEnvironment);
  ASSERT_FALSE(exported.empty());

  Product product = MakeProduct("1.0");
  product.options = {"--path", "bin"};
  std::string package = Pack(tree_, product, "setup.exe");
  std::string entry = Folder() + "\\bin";
  EXPECT_EQ(
      CancelAfterTheTasks(
          package,
          [&] { EXPECT_EQ(Value(kEnvironment, "Path"), "REG_EXPAND_SZ " + path + ";" + entry); }),
      "result: 1602 cancelled");
  EXPECT_EQ(Export(kEnvironment), exported) << "a rollback puts back every byte";

  // Killed once the entry is in: the next run finds it there and owns it all the same.
  std::string hold = In("hold-kill");
  e2e::StartedProcess killed =
      StartProgram(package, "/S " + LogSwitch("killed") + " /D=" + Folder(), "killed",
                   {{"SETUP_INSTALL_HOLD", hold}, {"SETUP_INSTALL_HOLD_AT", "tasks"}});
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("killed");
  unsigned pid = e2e::ValueOf(ReadFileText(killed.outPath), "pid");
  ASSERT_NE(pid, ~0u);
  Wine({"taskkill", "/F", "/PID", std::to_string(pid)}, "taskkill");
  e2e::WaitForProcess(killed, 60);
  EXPECT_EQ(Value(kEnvironment, "Path"), "REG_EXPAND_SZ " + path + ";" + entry);

  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed")
      << LogText("install");
  EXPECT_EQ(Value(kEnvironment, "Path"), "REG_EXPAND_SZ " + path + ";" + entry);
  // A repair finds the entry there and adds it no second time, yet still owns it.
  ASSERT_EQ(Install(package, "/S", "repair"), "result: 0 installed") << LogText("repair");
  EXPECT_EQ(Value(kEnvironment, "Path"), "REG_EXPAND_SZ " + path + ";" + entry);

  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_EQ(Export(kEnvironment), exported) << "the uninstaller removes its entry alone";

  if (before.empty())
    Wine({"reg", "delete", kEnvironment, "/v", "Path", "/f"}, "reg-delete");
  else
    SetValue(kEnvironment, "Path", before.substr(0, before.find(' ')),
             before.substr(before.find(' ') + 1));
}

// File types and a protocol: the keys as the shell reads them, then gone after the uninstall,
// except where another program took them over since.
TEST_F(Tasks, AssociationsAndProtocolAreWrittenAndRemovedWhereStillOurs) {
  Product product = MakeProduct("1.0");
  product.options = {"--associate", ".skta=SetupKitTest.Alpha=Alpha file=bin\\app.exe",
                     "--associate", ".sktb=SetupKitTest.Beta=Beta file=bin\\app.exe",
                     "--protocol",  "setupkit-test=bin\\app.exe"};
  ASSERT_EQ(Install(Pack(tree_, product, "setup.exe"), "/S /D=" + Folder(), "install"),
            "result: 0 installed")
      << LogText("install");
  const std::string classes = "HKCU\\Software\\Classes\\";
  const std::string app = Folder() + "\\bin\\app.exe";
  EXPECT_EQ(Value(classes + ".skta", ""), "REG_SZ SetupKitTest.Alpha");
  EXPECT_EQ(Value(classes + "SetupKitTest.Alpha", ""), "REG_SZ Alpha file");
  EXPECT_EQ(Value(classes + "SetupKitTest.Alpha\\DefaultIcon", ""), "REG_SZ \"" + app + "\",0");
  EXPECT_EQ(Value(classes + "SetupKitTest.Alpha\\shell\\open\\command", ""),
            "REG_SZ \"" + app + "\" \"%1\"");
  EXPECT_EQ(Value(classes + "setupkit-test", "URL Protocol"), "REG_SZ ");
  EXPECT_EQ(Value(classes + "setupkit-test", ""), "REG_SZ URL:setupkit-test");
  EXPECT_EQ(Value(classes + "setupkit-test\\shell\\open\\command", ""),
            "REG_SZ \"" + app + "\" \"%1\"");

  // Another program takes .sktb since.
  SetValue(classes + ".sktb", "", "REG_SZ", "Other.Program");
  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_TRUE(Export(classes + ".skta").empty());
  EXPECT_TRUE(Export(classes + "SetupKitTest.Alpha").empty());
  EXPECT_TRUE(Export(classes + "SetupKitTest.Beta").empty()) << "its command ran our program";
  EXPECT_TRUE(Export(classes + "setupkit-test").empty());
  EXPECT_EQ(Value(classes + ".sktb", ""), "REG_SZ Other.Program") << "not ours any more";
  Wine({"reg", "delete", classes + ".sktb", "/f"}, "reg-delete");
}

// A rollback after every task ran takes each back: no type, protocol or shortcut stays.
TEST_F(Tasks, RollbackTakesBackEachTask) {
  Product product = MakeProduct("1.0");
  product.options = {"--associate",        ".sktc=SetupKitTest.Gamma=Gamma file=bin\\app.exe",
                     "--protocol",         "setupkit-gamma=bin\\app.exe",
                     "--desktop-shortcut", Name() + "=bin\\app.exe"};
  const std::string classes = "HKCU\\Software\\Classes\\";
  EXPECT_EQ(CancelAfterTheTasks(Pack(tree_, product, "setup.exe"),
                                [&] {
                                  EXPECT_EQ(Value(classes + ".sktc", ""),
                                            "REG_SZ SetupKitTest.Gamma");
                                  EXPECT_EQ(Desktop(Name() + ".lnk").size(), 1u);
                                }),
            "result: 1602 cancelled");
  for (const char* key : {".sktc", "SetupKitTest.Gamma", "setupkit-gamma"})
    EXPECT_TRUE(Export(classes + key).empty()) << key;
  EXPECT_TRUE(Desktop(Name() + ".lnk").empty());
  EXPECT_TRUE(Entry().empty());
}

TEST_F(Tasks, DesktopShortcutIsMadeUnlessNoDesktopAndGoesWithTheUninstall) {
  Product product = MakeProduct("1.0");
  product.options = {"--desktop-shortcut", Name() + "=bin\\app.exe"};
  std::string package = Pack(tree_, product, "setup.exe");
  ASSERT_EQ(Install(package, "/S /NODESKTOP /D=" + Folder(), "install"), "result: 0 installed");
  EXPECT_TRUE(Desktop(Name() + ".lnk").empty());
  // A repair keeps the choice: without the switch, still no shortcut.
  ASSERT_EQ(Install(package, "/S", "repair"), "result: 0 installed");
  EXPECT_TRUE(Desktop(Name() + ".lnk").empty());
  ASSERT_EQ(Uninstall("uninstall-1"), "result: 0 uninstalled");

  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install-2"), "result: 0 installed");
  EXPECT_EQ(Desktop(Name() + ".lnk").size(), 1u);
  EXPECT_EQ(Uninstall("uninstall-2"), "result: 0 uninstalled") << LogText("uninstall-2");
  EXPECT_TRUE(Desktop(Name() + ".lnk").empty());
}

// An install killed once its tasks ran: the next run undoes its desktop shortcut and its copy
// of the installer with its files, so a run that makes neither leaves neither.
TEST_F(Tasks, AKilledInstallsDesktopShortcutAndModifierAreUndoneByTheNextRun) {
  Product product = MakeProduct("1.0");
  product.options = {"--desktop-shortcut", Name() + "=bin\\app.exe", "--component",
                     "bin=Program=bin=required"};
  std::string package = Pack(tree_, product, "setup.exe");
  std::string hold = In("hold-kill");
  e2e::StartedProcess killed =
      StartProgram(package, "/S " + LogSwitch("killed") + " /D=" + Folder(), "killed",
                   {{"SETUP_INSTALL_HOLD", hold}, {"SETUP_INSTALL_HOLD_AT", "tasks"}});
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("killed");
  ASSERT_EQ(Desktop(Name() + ".lnk").size(), 1u);
  ASSERT_TRUE(fs::exists(HostFolder() + "/modify.exe"));
  unsigned pid = e2e::ValueOf(ReadFileText(killed.outPath), "pid");
  ASSERT_NE(pid, ~0u);
  Wine({"taskkill", "/F", "/PID", std::to_string(pid)}, "taskkill");
  e2e::WaitForProcess(killed, 60);

  Product plain = MakeProduct("1.0");
  ASSERT_EQ(Install(Pack(tree_, plain, "plain.exe"), "/S /D=" + Folder(), "install"),
            "result: 0 installed")
      << LogText("install");
  EXPECT_TRUE(Desktop(Name() + ".lnk").empty()) << LogText("install");
  Tree installed = ReadTree(HostFolder());
  installed.erase("uninstall.exe");
  EXPECT_EQ(TreeDifference(tree_, installed), "") << "no modify.exe, nothing of the engine's";
  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

TEST_F(Tasks, RepairPutsBackDeletedAndChangedFiles) {
  std::string package = Pack(tree_, MakeProduct("1.0"), "setup.exe");
  EXPECT_EQ(Install(package, "/S /REPAIR /D=" + Folder(), "nothing"),
            "result: 1603 failed: there is nothing to repair: " + Name() +
                " 1.0 is not installed; run setup without /REPAIR to install it");
  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed");
  EXPECT_EQ(Entry()["NoRepair"], "0x0");
  fs::remove(HostFolder() + "/bin/app.exe");
  std::ofstream(HostFolder() + "/readme.txt") << "changed";
  EXPECT_EQ(Install(package, "/S /REPAIR", "repair"), "result: 0 installed") << LogText("repair");
  Tree installed = ReadTree(HostFolder());
  installed.erase("uninstall.exe");
  EXPECT_EQ(TreeDifference(tree_, installed), "");
}

}  // namespace
}  // namespace install

namespace install {
namespace {

// Components: chosen silently, the choice kept by an upgrade, changed through the entry's
// ModifyPath (one added, one removed), the required one always there.
TEST_F(Tasks, ComponentsAreChosenKeptAndChanged) {
  Tree tree = {{"app.exe", "app"},
               {"base/core.dll", "core"},
               {"docs/manual.txt", "manual"},
               {"tools/tool.exe", "tool"}};
  Product product = MakeProduct("1.0");
  product.options = {"--component",      "base=Base=base=required",   "--component",
                     "docs=Manual=docs",  // chosen by default
                     "--component",      "tools=Tools=tools=optional"};
  std::string package = Pack(tree, product, "setup-1.0.exe");
  auto installed = [&] {
    Tree files = ReadTree(HostFolder());
    files.erase("uninstall.exe");
    EXPECT_EQ(files.erase("modify.exe"), 1u) << "the installer's copy that changes them";
    return files;
  };
  EXPECT_EQ(Install(package, "/S /COMPONENTS=tools,nothing /D=" + Folder(), "unknown"),
            "result: 1603 failed: /COMPONENTS= names nothing, which this package does not have; "
            "it has base,docs,tools");

  ASSERT_EQ(Install(package, "/S /COMPONENTS=tools /D=" + Folder(), "install"),
            "result: 0 installed")
      << LogText("install");
  Tree expected = tree;
  expected.erase("docs/manual.txt");
  EXPECT_EQ(TreeDifference(expected, installed()), "");
  EXPECT_NE(LogText("install").find("components chosen: base,tools"), std::string::npos);
  EXPECT_EQ(Entry()["NoModify"], "0x0");
  EXPECT_EQ(Entry()["ModifyPath"], "\"" + Folder() + "\\modify.exe\"");

  product.version = "2.0";
  tree["tools/tool.exe"] = "tool 2.0";
  ASSERT_EQ(Install(Pack(tree, product, "setup-2.0.exe"), "/S", "upgrade"), "result: 0 installed")
      << LogText("upgrade");
  expected["tools/tool.exe"] = "tool 2.0";
  EXPECT_EQ(TreeDifference(expected, installed()), "") << "the upgrade keeps the choice";

  // Modify as the entry's ModifyPath starts it: the installer's copy in the folder.
  ASSERT_EQ(Install(Folder() + "\\modify.exe", "/S /COMPONENTS=docs", "modify"),
            "result: 0 installed")
      << LogText("modify");
  expected.erase("tools/tool.exe");
  expected["docs/manual.txt"] = "manual";
  EXPECT_EQ(TreeDifference(expected, installed()), "") << "docs added, tools removed";
  EXPECT_FALSE(fs::exists(HostFolder() + "/tools")) << "its folder goes with it";

  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

}  // namespace
}  // namespace install

namespace install {
namespace {

// An upgrade that no longer has a file type or a protocol removes it; one it keeps stays, and so
// does the ProgId it shares with a type it dropped.
TEST_F(Tasks, AnUpgradeRemovesTheTasksItNoLongerHas) {
  const std::string classes = "HKCU\\Software\\Classes\\";
  Product product = MakeProduct("1.0");
  product.options = {"--associate", ".sktd=SetupKitTest.Delta=Delta file=bin\\app.exe",
                     "--associate", ".skte=SetupKitTest.Delta=Delta file=bin\\app.exe",
                     "--protocol",  "setupkit-delta=bin\\app.exe"};
  ASSERT_EQ(Install(Pack(tree_, product, "setup-1.0.exe"), "/S /D=" + Folder(), "install"),
            "result: 0 installed");
  product.version = "2.0";
  product.options = {"--associate", ".sktd=SetupKitTest.Delta=Delta file=bin\\app.exe"};
  ASSERT_EQ(Install(Pack(tree_, product, "setup-2.0.exe"), "/S", "upgrade"), "result: 0 installed")
      << LogText("upgrade");
  EXPECT_EQ(Value(classes + ".sktd", ""), "REG_SZ SetupKitTest.Delta");
  EXPECT_EQ(Value(classes + "SetupKitTest.Delta", ""), "REG_SZ Delta file");
  EXPECT_TRUE(Export(classes + ".skte").empty());
  EXPECT_TRUE(Export(classes + "setupkit-delta").empty());
  EXPECT_EQ(Uninstall("uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_TRUE(Export(classes + ".sktd").empty());
  EXPECT_TRUE(Export(classes + "SetupKitTest.Delta").empty());
}

}  // namespace
}  // namespace install

namespace install {
namespace {

// A machine install writes the machine's Path and Classes, and the uninstaller takes them back.
TEST_F(Tasks, AMachineInstallUsesTheMachinesPathAndClasses) {
  const std::string environment =
      "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  const std::string classes = "HKLM\\Software\\Classes\\";
  std::string before = Export(environment);
  ASSERT_FALSE(before.empty());
  Product product = MakeProduct("1.0");
  product.scope = "machine";
  product.options = {"--path", "bin", "--associate",
                     ".sktm=SetupKitTest.Machine=Machine file=bin\\app.exe"};
  ASSERT_EQ(Install(Pack(tree_, product, "setup.exe"), "/S", "install"), "result: 0 installed")
      << LogText("install");
  std::string folder = Entry(true)["InstallLocation"];
  std::string path = Value(environment, "Path");
  EXPECT_EQ(path.substr(path.size() - folder.size() - 5), ";" + folder + "\\bin") << path;
  EXPECT_EQ(Value(classes + ".sktm", ""), "REG_SZ SetupKitTest.Machine");
  EXPECT_TRUE(Export("HKCU\\Software\\Classes\\.sktm").empty()) << "not the user's";

  EXPECT_EQ(Install(folder + "\\uninstall.exe", "/S", "uninstall"), "result: 0 uninstalled")
      << LogText("uninstall");
  EXPECT_EQ(Export(environment), before);
  EXPECT_TRUE(Export(classes + ".sktm").empty());
  EXPECT_TRUE(Export(classes + "SetupKitTest.Machine").empty());
}

}  // namespace
}  // namespace install
