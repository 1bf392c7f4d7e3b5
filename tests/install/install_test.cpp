// Installs, upgrades and uninstalls of real installers under Wine, silently: what lands on
// disk, byte for byte; the uninstall entry; what the uninstaller removes and what it keeps.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/install/install_support.h"
#include "tests/support/certificate_table.h"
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

// Files whose name begins with prefix anywhere under the prefix's user folders and the one
// for all users (the Start menus, the temporary folders).
std::vector<std::string> UserFiles(const std::string& prefix) {
  std::vector<std::string> found;
  for (const char* root : {"/drive_c/users", "/drive_c/ProgramData"}) {
    std::error_code ignored;
    for (const auto& entry :
         fs::recursive_directory_iterator(std::string(INSTALL_PREFIX) + root, ignored))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

class Silent : public InstallCase {
 protected:
  // Runs the installed uninstaller silently. It exits once its second step has removed the
  // files, the shortcuts and the entry, with that step's result; the step then removes
  // uninstall.exe and the folders and writes the result line last.
  std::string Uninstall(const std::string& folder, const std::string& logName) {
    Install(folder + "\\uninstall.exe", "/S", logName);
    removedAtExit_ = !fs::exists(HostPath(folder) + "/" + placedFile_);
    std::string last = WaitForResult(logName);
    EXPECT_EQ(ExitCode(), ResultCode(last)) << "the exit status is the result the log names";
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
  EXPECT_EQ(entry["NoRepair"], "0x1");
  size_t bytes = 0;
  for (const auto& [path, content] : tree) bytes += content.size();
  char kib[32];
  snprintf(kib, sizeof kib, "0x%zx", (bytes + 1023) / 1024);
  EXPECT_EQ(entry["EstimatedSize"], kib);
  EXPECT_EQ(entry["InstallDate"].size(), 8u) << entry["InstallDate"];
  EXPECT_NE(UninstallerList().find(Name() + "|||" + Name()), std::string::npos);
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

TEST_F(Silent, UninstallKeepsAChangedFileAndNamesIt) {
  std::string package =
      Pack({{"a.txt", "a"}, {"notes.txt", "as shipped"}}, MakeProduct("1.0"), "setup.exe");
  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed");
  std::ofstream(HostFolder() + "/notes.txt", std::ios::binary) << "the user's own words";
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled");
  EXPECT_NE(LogText("uninstall").find("kept (changed since installed): notes.txt"),
            std::string::npos)
      << LogText("uninstall");
  Tree left = ReadTree(HostFolder());
  EXPECT_EQ(left, (Tree{{"notes.txt", "the user's own words"}}));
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

TEST_F(Silent, ASignedInstallersUninstallerKeepsNoCertificateEntry) {
  for (const char* tool : {"osslsigncode", "openssl"})
    if (e2e::RunProcess({"sh", "-c", std::string("command -v ") + tool}, {}, Logs(), "which")
            .status) {
      SkipOrFailInCi(std::string(tool) + " (bash scripts/install-deps.sh)");
      return;
    }
  std::string package = Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe");
  std::string keys = Logs() + "/keys";
  fs::create_directories(keys);
  e2e::ProcessResult made = e2e::RunProcess(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", keys + "/key.pem", "-out", keys + "/cert.pem", "-days", "3650", "-subj",
       "/CN=Install Test Signer"},
      {}, Logs(), "openssl");
  ASSERT_EQ(made.status, 0) << made.err;
  std::string host = HostIn("setup.exe");
  e2e::ProcessResult signing =
      e2e::RunProcess({"osslsigncode", "sign", "-certs", keys + "/cert.pem", "-key",
                       keys + "/key.pem", "-h", "sha256", "-in", host, "-out", host + ".signed"},
                      {}, Logs(), "osslsigncode");
  ASSERT_EQ(signing.status, 0) << signing.out << signing.err;
  fs::rename(host + ".signed", host);
  uint32_t offset = 0, size = 0;
  GetCertificateEntry(ReadFileBytes(host), &offset, &size);
  ASSERT_NE(size, 0u) << "the installer is signed";

  ASSERT_EQ(Install(package, "/S /D=" + Folder(), "install"), "result: 0 installed")
      << LogText("install");
  Bytes uninstaller = ReadFileBytes(HostFolder() + "/uninstall.exe");
  GetCertificateEntry(uninstaller, &offset, &size);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(size, 0u);
  // Still a package that runs: it removes what was installed.
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder()));
}

}  // namespace
}  // namespace install
