// Installs, upgrades and uninstalls of real installers under Wine, silently: what lands on
// disk, byte for byte; the uninstall entry; what the uninstaller removes and what it keeps.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/install/install_support.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

// Names in several scripts, and a path past MAX_PATH once under the install folder.
Tree ScriptsTree() {
  std::string deep = "deep";
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(55, static_cast<char>('a' + i));
  return {{"readme.txt", "hello\r\n"},
          {"Привет мир/файл.txt", "Cyrillic"},
          {"zażółć gęślą jaźń/źdźbło.txt", "Polish"},
          {"日本語/中文文件.txt", "CJK"},
          {"bin/app.exe", std::string(300000, 'x') + "end"},
          {"empty.dat", ""},
          {deep + "/long-path.txt", "past 260 characters"}};
}

// The install folder after an install of tree: the tree and the uninstaller.
Tree Installed(Tree tree, const std::string& hostFolder) {
  tree["uninstall.exe"] = ReadTree(hostFolder)["uninstall.exe"];
  return tree;
}

class Silent : public InstallCase {
 protected:
  // Runs the installed uninstaller silently: when its process has ended, as a deployment tool
  // sees it, the log's last line is the result (and its code the exit status).
  std::string Uninstall(const std::string& folder, const std::string& logName) {
    std::string last = Install(folder + "\\uninstall.exe", "/S", logName);
    removedAtExit_ = !fs::exists(HostPath(folder) + "/" + placedFile_);
    return last;
  }
  // A file the install puts, and whether the uninstaller had removed it when it exited.
  std::string placedFile_ = "bin/app.exe";
  bool removedAtExit_ = false;
};

TEST_F(Silent, InstallsEveryFileByteForByteAndWritesTheEntry) {
  Tree tree = ScriptsTree();
  Product product = MakeProduct("1.0");
  std::string package = Pack(tree, product, "setup.exe");
  EXPECT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed")
      << LogText("install");

  Tree installed = ReadTree(HostFolder());
  ASSERT_TRUE(installed.count("uninstall.exe"));
  EXPECT_EQ(TreeDifference(Installed(tree, HostFolder()), installed), "");
  // Nothing of the transaction stays: no staging folder, no moved-aside file.
  for (const auto& entry : fs::directory_iterator(HostFolder()))
    EXPECT_EQ(entry.path().filename().string().find("~setup"), std::string::npos) << entry.path();

  auto entry = Entry();
  EXPECT_EQ(entry["DisplayName"], Name());
  EXPECT_EQ(entry["DisplayVersion"], "1.0");
  EXPECT_EQ(entry["Publisher"], "Test Maker");
  EXPECT_EQ(entry["InstallLocation"], Folder());
  EXPECT_EQ(entry["DisplayIcon"], Folder() + "\\uninstall.exe");
  EXPECT_EQ(entry["UninstallString"], "\"" + Folder() + "\\uninstall.exe\"");
  EXPECT_EQ(entry["QuietUninstallString"], "\"" + Folder() + "\\uninstall.exe\" /S");
  EXPECT_EQ(entry["NoModify"], "0x1");
  EXPECT_EQ(entry["NoRepair"], "0x0") << "a run of the same installer repairs";
  size_t bytes = 0;
  for (const auto& [path, content] : tree) bytes += content.size();
  char kib[32];
  snprintf(kib, sizeof kib, "0x%zx", (bytes + 1023) / 1024);
  EXPECT_EQ(entry["EstimatedSize"], kib);
  EXPECT_EQ(entry["InstallDate"].size(), 8u) << entry["InstallDate"];
  EXPECT_NE(UninstallerList().find(Name() + "|||" + Name()), std::string::npos);
}

// The tail setup.exe hands over is in the ANSI code page, which lacks these letters; the engine
// reads the wide command line.
TEST_F(Silent, TakesAFolderAndALogNamedInAnyLetters) {
  Tree tree = {{"app.exe", "app"}};
  std::string package = Pack(tree, MakeProduct("1.0"), "setup.exe");
  const std::string folder = In("アプリ\\Acme Łódź");
  const std::string log = "журнал";
  EXPECT_EQ(Install(package, "/S /D=" + folder, log), "result: 0 installed") << LogText(log);
  EXPECT_EQ(TreeDifference(Installed(tree, HostPath(folder)), ReadTree(HostPath(folder))), "");
  EXPECT_NE(LogText(log).find("folder: " + folder), std::string::npos) << LogText(log);
}

TEST_F(Silent, PreReleasesComeBeforeTheirRelease) {
  Tree tree = {{"app.exe", "app"}};
  std::string beta = Pack(tree, MakeProduct("1.0-beta.2"), "setup-beta.exe");
  std::string rc = Pack(tree, MakeProduct("1.0-rc.1+build.7"), "setup-rc.exe");
  std::string release = Pack(tree, MakeProduct("1.0"), "setup-1.0.exe");
  ASSERT_EQ(Install(beta, "/S /D=" + Folder(), "beta"), "result: 0 installed") << LogText("beta");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0-beta.2");

  EXPECT_EQ(Install(rc, "/S", "rc"), "result: 0 installed") << LogText("rc");
  EXPECT_NE(LogText("rc").find("upgrade to 1.0-rc.1+build.7 over 1.0-beta.2"), std::string::npos)
      << LogText("rc");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0-rc.1+build.7");

  std::string refused = Install(beta, "/S", "beta-again");
  EXPECT_EQ(refused.rfind("result: 1638 failed: version 1.0-rc.1+build.7 is installed", 0), 0u)
      << refused;

  EXPECT_EQ(Install(release, "/S", "release"), "result: 0 installed") << LogText("release");
  EXPECT_NE(LogText("release").find("upgrade to 1.0 over 1.0-rc.1+build.7"), std::string::npos)
      << LogText("release");
}

TEST_F(Silent, UninstallLeavesNothing) {
  Tree tree = ScriptsTree();
  Product product = MakeProduct("1.0");
  product.shortcuts = {Name() + "=bin\\app.exe"};
  std::string package = Pack(tree, product, "setup.exe");
  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed");
  ASSERT_EQ(UserFiles(Name() + ".lnk").size(), 1u) << "the Start menu shortcut";

  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_TRUE(removedAtExit_) << "the uninstaller exited before its second step removed the files";
  EXPECT_FALSE(fs::exists(HostFolder())) << "the install folder, made by the install, goes";
  EXPECT_TRUE(Entry().empty());
  EXPECT_EQ(UninstallerList().find(Name()), std::string::npos);
  EXPECT_TRUE(UserFiles(Name() + ".lnk").empty());
  // The second step's copy of the engine goes when its process ends.
  for (int i = 0; i < 3000 && !UserFiles("setup-uninstall-").empty(); ++i) usleep(20000);
  EXPECT_TRUE(UserFiles("setup-uninstall-").empty());
}

TEST_F(Silent, UninstallRemovesEveryFolderMadeAndTheParentsMadeForTheFolder) {
  // More folders than a fixed list once held, and an install folder two levels below a folder
  // that exists: both levels are the install's, and go with it.
  Tree tree;
  for (int i = 0; i < 4200; ++i) tree["d/" + std::to_string(i) + "/f.txt"] = std::to_string(i);
  std::string package = Pack(tree, MakeProduct("1.0"), "setup.exe");
  std::string folder = In("Apps\\Acme");
  ASSERT_EQ(Install(package, "/S /D=" + folder, "install"), "result: 0 installed")
      << LogText("install");
  EXPECT_EQ(Uninstall(folder, "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostIn("Apps"))) << "the parent the install made goes too";
}

TEST_F(Silent, AFolderAnotherProductsUninstallerOwnsIsRefused) {
  // Two products of one name and two ids: by default they would share a folder.
  Product a = MakeProduct("1.0"), b = MakeProduct("1.0");
  a.id = Name() + "-a";
  b.id = Name() + "-b";
  for (const std::string& id : {a.id, b.id})
    Wine({"reg", "delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id,
          "/f"},
         "reg-delete");
  ASSERT_EQ(
      Install(Pack({{"common.dll", "a's"}}, a, "setup-a.exe"), "/S /D=" + Folder(), "install-a"),
      "result: 0 installed");
  Tree before = ReadTree(HostFolder());
  std::string packageB = Pack({{"common.dll", "b's"}}, b, "setup-b.exe");
  std::string refused = "result: 1603 failed: cannot install into " + Folder() +
                        ": the folder holds the installation of " + Name() + " (id " + a.id +
                        "), another product; uninstall it or choose another folder";
  EXPECT_EQ(Install(packageB, "/S /D=" + Folder(), "install-b"), refused);
  EXPECT_EQ(Install(packageB, "/S /D=" + Folder() + "\\", "install-b-slash"), refused);
  EXPECT_EQ(TreeDifference(before, ReadTree(HostFolder())), "");
  EXPECT_EQ(Uninstall(Folder(), "uninstall-a"), "result: 0 uninstalled");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

TEST_F(Silent, DefaultFolderIsTheUsersProgramsFolder) {
  std::string package = Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe");
  ASSERT_EQ(Install(package, "/S", "install"), "result: 0 installed") << LogText("install");
  std::string folder = Entry()["InstallLocation"];
  EXPECT_NE(folder.find("\\AppData\\Local\\Programs\\" + Name()), std::string::npos) << folder;
  EXPECT_EQ(ReadTree(HostPath(folder))["a.txt"], "a");
  EXPECT_EQ(Uninstall(folder, "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostPath(folder)));
}

TEST_F(Silent, MachineScopeUsesProgramFilesAndTheMachinesEntry) {
  Product product = MakeProduct("1.0");
  product.scope = "machine";
  product.shortcuts = {Name() + "=a.txt"};
  std::string package = Pack({{"a.txt", "a"}}, product, "setup.exe");
  ASSERT_EQ(Install(package, "/S", "install"), "result: 0 installed") << LogText("install");
  EXPECT_TRUE(Entry(false).empty()) << "not the user's";
  std::string folder = Entry(true)["InstallLocation"];
  EXPECT_EQ(folder, "C:\\Program Files\\" + Name());
  EXPECT_EQ(ReadTree(HostPath(folder))["a.txt"], "a");
  std::vector<std::string> links = UserFiles(Name() + ".lnk");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_NE(links[0].find("/ProgramData/"), std::string::npos)
      << "all users' Start menu: " << links[0];
  EXPECT_EQ(Uninstall(folder, "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostPath(folder)));
  EXPECT_TRUE(Entry(true).empty());
  EXPECT_TRUE(UserFiles(Name() + ".lnk").empty());
}

TEST_F(Silent, UpgradeRemovesWhatTheNewVersionLacksRepairsAndRefusesADowngrade) {
  Tree one = {{"app.exe", "one"}, {"dropped.dll", "only in 1.0"}, {"data/keep.txt", "same"}};
  Tree two = {{"app.exe", "two"}, {"data/keep.txt", "same"}, {"data/new.txt", "new in 2.0"}};
  std::string package1 = Pack(one, MakeProduct("1.0"), "setup-1.0.exe");
  std::string package2 = Pack(two, MakeProduct("2.0"), "setup-2.0.exe");
  ASSERT_EQ(Install(package1, "/S /D=" + Folder(), "install-1.0"), "result: 0 installed");

  // No /D: the installed version's folder is used again.
  EXPECT_EQ(Install(package2, "/S", "install-2.0"), "result: 0 installed")
      << LogText("install-2.0");
  EXPECT_EQ(TreeDifference(Installed(two, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_EQ(Entry()["DisplayVersion"], "2.0");

  // The same version again repairs a file that went missing.
  fs::remove(HostFolder() + "/data/new.txt");
  EXPECT_EQ(Install(package2, "/S", "repair"), "result: 0 installed");
  EXPECT_EQ(TreeDifference(Installed(two, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_NE(LogText("repair").find("repair of 2.0 over 2.0"), std::string::npos);

  std::string refused = Install(package1, "/S", "downgrade");
  EXPECT_EQ(refused.rfind("result: 1638 failed: version 2.0 is installed, newer than 1.0", 0), 0u)
      << refused;
  EXPECT_NE(refused.find("/ALLOWDOWNGRADE"), std::string::npos) << "names the fix: " << refused;
  EXPECT_EQ(TreeDifference(Installed(two, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_EQ(Entry()["DisplayVersion"], "2.0");

  EXPECT_EQ(Install(package1, "/S /ALLOWDOWNGRADE", "allowed"), "result: 0 installed");
  EXPECT_EQ(TreeDifference(Installed(one, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0");
}

// An upgrade writes only what changed: a file whose bytes the installed version already has
// stays the very file it was (the same inode under Wine), one the user changed is written anew.
TEST_F(Silent, UpgradeWritesOnlyTheFilesThatChanged) {
  Tree one = {{"app.exe", "one"}, {"data/keep.txt", "same"}, {"data/edited.txt", "as shipped"}};
  Tree two = {{"app.exe", "two"}, {"data/keep.txt", "same"}, {"data/edited.txt", "as shipped"}};
  ASSERT_EQ(
      Install(Pack(one, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(), "install-1.0"),
      "result: 0 installed");
  // Same size, other bytes, a later time: only its digest tells.
  std::ofstream(HostFolder() + "/data/edited.txt", std::ios::binary) << "by the user";
  auto inode = [&](const char* path) {
    struct stat info {};
    EXPECT_EQ(stat((HostFolder() + "/" + path).c_str(), &info), 0) << path;
    return info.st_ino;
  };
  const auto keep = inode("data/keep.txt"), app = inode("app.exe");
  ASSERT_EQ(Install(Pack(two, MakeProduct("2.0"), "setup-2.0.exe"), "/S", "install-2.0"),
            "result: 0 installed");
  EXPECT_EQ(TreeDifference(Installed(two, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_EQ(inode("data/keep.txt"), keep);
  EXPECT_NE(inode("app.exe"), app);
  EXPECT_NE(LogText("install-2.0").find("unchanged, not written again: 1 files"), std::string::npos)
      << LogText("install-2.0");
}

TEST_F(Silent, AFileThatBecomesAFolderAndTheReverseUpgradeAndRollBack) {
  Tree one = {{"x", "x is a file in 1.0"}, {"docs/readme.txt", "docs is a folder in 1.0"}};
  Tree two = {{"x/inner.txt", "x is a folder in 2.0"}, {"docs", "docs is a file in 2.0"}};
  std::string package1 = Pack(one, MakeProduct("1.0"), "setup-1.0.exe");
  std::string package2 = Pack(two, MakeProduct("2.0"), "setup-2.0.exe");
  ASSERT_EQ(Install(package1, "/S /D=" + Folder(), "install-1.0"), "result: 0 installed");
  Tree installed = ReadTree(HostFolder());

  // Cancelled once everything is in place: 1.0 comes back as it was.
  std::string hold = In("hold");
  e2e::StartedProcess run =
      StartProgram(package2, "/S " + LogSwitch("cancelled"), "cancelled",
                   {{"SETUP_INSTALL_HOLD", hold}, {"SETUP_INSTALL_HOLD_AT", "record"}});
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("cancelled");
  std::ofstream(HostPath(hold)) << "cancel";
  e2e::WaitForProcess(run, 120);
  EXPECT_EQ(LastLine(LogText("cancelled")), "result: 1602 cancelled") << LogText("cancelled");
  EXPECT_EQ(TreeDifference(installed, ReadTree(HostFolder())), "");

  EXPECT_EQ(Install(package2, "/S", "install-2.0"), "result: 0 installed")
      << LogText("install-2.0");
  EXPECT_EQ(TreeDifference(Installed(two, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_EQ(Install(package1, "/S /ALLOWDOWNGRADE", "back"), "result: 0 installed")
      << LogText("back");
  EXPECT_EQ(TreeDifference(Installed(one, HostFolder()), ReadTree(HostFolder())), "");
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

TEST_F(Silent, AnUpgradeIntoAnotherFolderMovesTheInstallation) {
  Product product = MakeProduct("1.0");
  product.shortcuts = {Name() + "=app.exe"};
  ASSERT_EQ(Install(Pack({{"app.exe", "one"}, {"data/old.txt", "1.0"}}, product, "setup-1.0.exe"),
                    "/S /D=" + Folder(), "install-1.0"),
            "result: 0 installed");
  product.version = "2.0";
  Tree two = {{"app.exe", "two"}};
  std::string moved = In("Moved");
  EXPECT_EQ(Install(Pack(two, product, "setup-2.0.exe"), "/S /D=" + moved, "install-2.0"),
            "result: 0 installed")
      << LogText("install-2.0");
  EXPECT_FALSE(fs::exists(HostFolder())) << "no old copy, and no uninstaller of it, is left";
  EXPECT_EQ(TreeDifference(Installed(two, HostPath(moved)), ReadTree(HostPath(moved))), "");
  EXPECT_EQ(Entry()["InstallLocation"], moved);
  EXPECT_EQ(UserFiles(Name() + ".lnk").size(), 1u);
  EXPECT_EQ(Uninstall(moved, "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostPath(moved)));
  EXPECT_TRUE(Entry().empty());
  EXPECT_TRUE(UserFiles(Name() + ".lnk").empty());
}

// A file of another size is changed; one of the same size whose time moved is read: kept when
// its bytes differ, removed when they are still the installed ones.
TEST_F(Silent, UninstallKeepsAChangedFileAndNamesIt) {
  std::string package = Pack(
      {{"a.txt", "a"}, {"notes.txt", "as shipped"}, {"same.txt", "12345"}, {"touched.txt", "t"}},
      MakeProduct("1.0"), "setup.exe");
  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed");
  std::ofstream(HostFolder() + "/notes.txt", std::ios::binary) << "the user's own words";
  std::ofstream(HostFolder() + "/same.txt", std::ios::binary) << "54321";
  std::ofstream(HostFolder() + "/touched.txt", std::ios::binary) << "t";
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled");
  for (const char* name : {"notes.txt", "same.txt"})
    EXPECT_NE(LogText("uninstall").find(std::string("kept (changed since installed): ") + name),
              std::string::npos)
        << LogText("uninstall");
  Tree left = ReadTree(HostFolder());
  EXPECT_EQ(left, (Tree{{"notes.txt", "the user's own words"}, {"same.txt", "54321"}}));
}

TEST_F(Silent, UninstallDoesNotFollowALinkPlantedInTheFolder) {
  std::string package =
      Pack({{"a.txt", "a"}, {"sub/data.txt", "precious"}}, MakeProduct("1.0"), "setup.exe");
  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed");
  // Someone swaps the folder sub for a link to a folder of theirs holding a file of the same
  // name and bytes: removing through the link would delete their file.
  std::string outside = HostIn("outside");
  fs::create_directories(outside);
  std::ofstream(outside + "/data.txt", std::ios::binary) << "precious";
  fs::remove_all(HostFolder() + "/sub");
  fs::create_directory_symlink(outside, HostFolder() + "/sub");

  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled");
  EXPECT_EQ(ReadTree(outside), (Tree{{"data.txt", "precious"}}));
  EXPECT_NE(LogText("uninstall").find("kept (behind a link): sub\\data.txt"), std::string::npos)
      << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder() + "/a.txt"));
}

}  // namespace
}  // namespace install
