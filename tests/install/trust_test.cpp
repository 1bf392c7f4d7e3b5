// The installer against what others could have planted: links at the names the engine makes,
// an uninstall entry or record that is not what the install wrote, folders with paths far past
// MAX_PATH. Each case puts a file of its own outside the install folder ("precious") and
// checks that it stays, byte for byte.
#include <filesystem>
#include <fstream>

#include "tests/install/install_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

// The prefix user's temporary folder, where the uninstaller makes its copy of the engine.
std::string HostTemp() {
  for (const auto& user : fs::directory_iterator(std::string(INSTALL_PREFIX) + "/drive_c/users"))
    if (user.path().filename() != "Public" && fs::exists(user.path() / "Temp"))
      return (user.path() / "Temp").string();
  return "";
}

// Replaces text in the file at hostPath by a text of the same length (the uninstaller's record
// is its data region: a change of length would move its trailer).
void Rewrite(const std::string& hostPath, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  std::string bytes = ReadFileText(hostPath);
  size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
  std::ofstream(hostPath, std::ios::binary | std::ios::trunc) << bytes;
}

class Trust : public InstallCase {
 protected:
  // A file outside every install folder, and whether it is as it was made.
  std::string MakePrecious(const std::string& name) {
    std::string path = HostIn(name);
    std::ofstream(path, std::ios::binary) << "precious";
    return path;
  }
  static bool Intact(const std::string& hostPath) {
    return fs::exists(hostPath) && ReadFileText(hostPath) == "precious";
  }
  // The record's shortcut= line of the uninstaller in folder made to name the file at
  // windowsPath instead (of the same length: the name of the precious file is chosen so).
  std::string ShortcutIn(const std::string& hostUninstaller) {
    std::string record = ReadFileText(hostUninstaller);
    size_t start = record.find("shortcut=");
    EXPECT_NE(start, std::string::npos);
    if (start == std::string::npos) return "";
    start += 9;
    return record.substr(start, record.find('\n', start) - start);
  }
  // A precious file whose Windows path has the length of the record's shortcut, which the
  // record is then made to name.
  std::string TamperShortcut(const std::string& hostUninstaller) {
    std::string shortcut = ShortcutIn(hostUninstaller);
    std::string prefix = In("p");
    if (shortcut.size() < prefix.size() + 5) return "";
    std::string name = "p" + std::string(shortcut.size() - prefix.size() - 4, 'x') + ".dll";
    std::string precious = MakePrecious(name);
    Rewrite(hostUninstaller, "shortcut=" + shortcut, "shortcut=" + In(name));
    return precious;
  }
};

// A machine package runs elevated; an entry any user could write under HKCU names a folder of
// theirs whose "uninstaller" names a system file as a shortcut of the installed version.
TEST_F(Trust, AMachineInstallReadsOnlyTheMachinesEntry) {
  Product user = MakeProduct("1.0");
  user.shortcuts = {Name() + "=a.txt"};
  ASSERT_EQ(Install(Pack({{"a.txt", "user"}}, user, "setup-user.exe"), "/S /D=" + In("planted"),
                    "install-user"),
            "result: 0 installed");
  std::string precious = TamperShortcut(HostIn("planted") + "/uninstall.exe");
  ASSERT_FALSE(precious.empty());

  Product machine = MakeProduct("2.0");
  machine.scope = "machine";
  EXPECT_EQ(
      Install(Pack({{"a.txt", "machine"}}, machine, "setup-machine.exe"), "/S", "install-machine"),
      "result: 0 installed")
      << LogText("install-machine");
  EXPECT_TRUE(Intact(precious));
  EXPECT_EQ(Entry(true)["InstallLocation"], "C:\\Program Files\\" + Name());
  EXPECT_EQ(Entry(false)["DisplayVersion"], "1.0") << "the user's entry is not the machine's";
  EXPECT_EQ(ReadTree(HostIn("planted"))["a.txt"], "user");
  EXPECT_EQ(Uninstall("C:\\Program Files\\" + Name(), "uninstall"), "result: 0 uninstalled");
}

// A record whose shortcut= names a file outside the Start menu: neither the upgrade that drops
// the shortcut nor the uninstaller deletes it.
TEST_F(Trust, ARecordsShortcutOutsideTheStartMenuIsNeverDeleted) {
  for (const char* next : {"upgrade", "uninstall"}) {
    SCOPED_TRACE(next);
    Product one = MakeProduct("1.0");
    one.shortcuts = {Name() + "=a.txt"};
    ASSERT_EQ(Install(Pack({{"a.txt", "a"}}, one, "setup-1.0.exe"), "/S /D=" + Folder(),
                      std::string("install-1.0-") + next),
              "result: 0 installed");
    std::string link = ShortcutIn(HostFolder() + "/uninstall.exe");
    std::string precious = TamperShortcut(HostFolder() + "/uninstall.exe");
    ASSERT_FALSE(precious.empty());
    if (std::string(next) == "upgrade") {
      EXPECT_EQ(
          Install(Pack({{"a.txt", "a"}}, MakeProduct("2.0"), "setup-2.0.exe"), "/S", "install-2.0"),
          "result: 0 installed");
      EXPECT_NE(LogText("install-2.0").find("kept (not a shortcut of this install)"),
                std::string::npos)
          << LogText("install-2.0");
    }
    EXPECT_EQ(Uninstall(Folder(), std::string("uninstall-") + next), "result: 0 uninstalled");
    EXPECT_TRUE(Intact(precious));
    fs::remove(precious);
    fs::remove(HostPath(link));
  }
}

// The uninstaller's copy of the engine in the temporary folder, at a name where a link to a
// file of someone else's stands (at every name a process id could give).
TEST_F(Trust, TheUninstallersTemporaryCopyDoesNotFollowAPlantedLink) {
  std::string temp = HostTemp();
  ASSERT_FALSE(temp.empty());
  ASSERT_EQ(Install(Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe"), "/S /D=" + Folder(),
                    "install"),
            "result: 0 installed");
  std::string precious = MakePrecious("precious.txt");
  std::vector<std::string> planted;
  for (int pid = 4; pid <= 8192; pid += 4) {
    std::string name = temp + "/setup-uninstall-" + std::to_string(pid) + ".dll";
    std::error_code taken;
    fs::create_symlink(precious, name, taken);
    if (!taken) planted.push_back(name);
  }
  std::string result = Uninstall(Folder(), "uninstall");
  for (const std::string& name : planted) fs::remove(name);
  EXPECT_EQ(result, "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_TRUE(Intact(precious));
  EXPECT_FALSE(fs::exists(HostFolder()));
}

// The install folder itself swapped for a link to a folder elsewhere: the upgrade would write
// there. It is refused, naming the link, and the folder it points at stays as it was.
TEST_F(Trust, AnInstallFolderThatIsALinkIsRefused) {
  ASSERT_EQ(Install(Pack({{"a.txt", "1.0"}}, MakeProduct("1.0"), "setup-1.0.exe"),
                    "/S /D=" + Folder(), "install-1.0"),
            "result: 0 installed");
  std::string outside = HostIn("outside");
  fs::rename(HostFolder(), outside);
  fs::create_directory_symlink(outside, HostFolder());
  Tree before = ReadTree(outside);
  std::string last =
      Install(Pack({{"a.txt", "2.0"}}, MakeProduct("2.0"), "setup-2.0.exe"), "/S", "install-2.0");
  EXPECT_EQ(last, "result: 1603 failed: the install folder " + Folder() +
                      " is a link or junction; setup does not install through it: choose the "
                      "folder it points to, or another one");
  EXPECT_EQ(TreeDifference(before, ReadTree(outside)), "");
  fs::remove(HostFolder());
}

// /LOG alone writes "Setup <id>.log" in the temporary folder, which others may write to (the
// SYSTEM account's is C:\Windows\Temp): a link planted at that name is passed by.
TEST_F(Trust, TheLogInTheTemporaryFolderDoesNotFollowAPlantedLink) {
  std::string temp = HostTemp();
  ASSERT_FALSE(temp.empty());
  std::string precious = MakePrecious("precious.txt");
  std::string planted = temp + "/Setup " + Name() + ".log",
              next = temp + "/Setup " + Name() + "-1.log";
  fs::remove(planted);
  fs::remove(next);
  fs::create_symlink(precious, planted);
  e2e::StartedProcess started = StartProgram(
      Pack({{"a.txt", "a"}}, MakeProduct("1.0"), "setup.exe"), "/S /LOG /D=" + Folder(), "install");
  e2e::ProcessResult run = e2e::WaitForProcess(started, 180);
  EXPECT_EQ(run.status, 0);
  fs::remove(planted);
  EXPECT_TRUE(Intact(precious));
  EXPECT_EQ(LastLine(ReadFileText(next)), "result: 0 installed");
  fs::remove(next);
}

// Links at the names the engine makes in the install folder, each to a folder or file outside
// it, planted before a repair (or an upgrade); the install goes on beside them or fails, and
// what they point at stays as it was.
TEST_F(Trust, LinksAtTheEnginesNamesInTheFolderAreNeverFollowed) {
  struct Case {
    std::string name;  // where the link stands, in the install folder
    bool folder;       // a link to a folder (else to a file)
    bool everyPid;     // the name holds the process id: planted for each one
  } cases[] = {
      {"~setup-%.tmp", true, true},
      {"uninstall.exe.~setup-new", false, false},
      {"a.txt.~setup-old", false, false},
      {"a.txt.~setup-old", true, false},
      {"data", true, false},
  };
  Tree tree = {{"a.txt", "a"}, {"data/b.txt", "b"}};
  ASSERT_EQ(Install(Pack(tree, MakeProduct("1.0"), "setup.exe"), "/S /D=" + Folder(), "install"),
            "result: 0 installed");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.folder ? " (a folder link)" : " (a file link)"));
    std::string log = "repair-" + std::to_string(n++);
    std::string outside = HostIn("outside-" + std::to_string(n));
    std::string target = outside + "/precious.txt";
    fs::create_directories(outside);
    std::ofstream(target, std::ios::binary) << "precious";
    std::vector<std::string> planted;
    for (int pid = c.everyPid ? 4 : 0; pid <= (c.everyPid ? 8192 : 0); pid += 4) {
      std::string name = c.name;
      if (c.everyPid) name.replace(name.find('%'), 1, std::to_string(pid));
      planted.push_back(HostFolder() + "/" + name);
      if (c.name == "data") fs::remove_all(planted.back());
      fs::create_symlink(c.folder ? outside : target, planted.back());
    }
    std::string result = Install(In("setup.exe"), "/S", log);
    for (const std::string& name : planted) fs::remove(name);
    EXPECT_TRUE(result == "result: 0 installed" || result.rfind("result: 1603 failed: ", 0) == 0)
        << result;
    EXPECT_EQ(ReadTree(outside), (Tree{{"precious.txt", "precious"}})) << LogText(log);
    if (c.name == "data") {
      EXPECT_NE(result.find("data"), std::string::npos) << "names the link: " << result;
      fs::create_directories(HostFolder() + "/data");
      std::ofstream(HostFolder() + "/data/b.txt", std::ios::binary) << "b";
    } else {
      EXPECT_EQ(result, "result: 0 installed") << LogText(log);
    }
  }
}

// Installed files swapped for links to files of someone else's with the same bytes: a link to
// a file is no reparse point under Wine, and a second name (a hard link) is none anywhere;
// removing through either would delete the other file. Both are kept and named.
TEST_F(Trust, TheUninstallerKeepsFilesLinkedOutsideTheFolder) {
  ASSERT_EQ(Install(Pack({{"a.txt", "precious"}, {"b.txt", "precious"}, {"c.txt", "c"}},
                         MakeProduct("1.0"), "setup.exe"),
                    "/S /D=" + Folder(), "install"),
            "result: 0 installed");
  std::string symbolic = MakePrecious("symbolic.txt"), hard = MakePrecious("hard.txt");
  fs::remove(HostFolder() + "/a.txt");
  fs::create_symlink(symbolic, HostFolder() + "/a.txt");
  fs::remove(HostFolder() + "/b.txt");
  fs::create_hard_link(hard, HostFolder() + "/b.txt");
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_TRUE(Intact(symbolic));
  EXPECT_TRUE(Intact(hard));
  for (const char* name : {"a.txt", "b.txt"})
    EXPECT_NE(LogText("uninstall").find(std::string("kept (behind a link): ") + name),
              std::string::npos)
        << LogText("uninstall");
  EXPECT_FALSE(fs::exists(HostFolder() + "/c.txt"));
}

// A machine install into a folder outside Program Files, where users could plant a library
// for the next elevated run: the folder gets an access list of its own that users cannot write,
// read back as Windows keeps it. Wine accepts the list but keeps none without extended
// attributes (it reads back one made of the Unix mode): then only the setting is shown.
TEST_F(Trust, AMachineInstallOutsideProgramFilesLocksTheFolder) {
  Product product = MakeProduct("1.0");
  product.scope = "machine";
  ASSERT_EQ(Install(Pack({{"a.txt", "a"}}, product, "setup.exe"), "/S /D=" + Folder(), "install"),
            "result: 0 installed")
      << LogText("install");
  EXPECT_NE(LogText("install").find("access: the install folder is outside Program Files; users "
                                    "may read it only"),
            std::string::npos)
      << LogText("install");
  std::string access = Probe("access", Folder());
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled") << LogText("uninstall");
  if (access.find("(A;OICI;FA;;;BA)") == std::string::npos &&
      access.find("S-1-5-21-0-0-0-1000") != std::string::npos)
    GTEST_SKIP() << "this Wine keeps no access lists (it read back " << access
                 << ", made of the folder's Unix mode)";
  EXPECT_EQ(access.rfind("D:P", 0), 0u) << "not inherited from the parent: " << access;
  for (const char* entry : {"(A;OICI;FA;;;SY)", "(A;OICI;FA;;;BA)", "(A;OICI;0x1200a9;;;BU)"})
    EXPECT_NE(access.find(entry), std::string::npos) << entry << " in " << access;
  EXPECT_EQ(access.find(";WD)"), std::string::npos) << access;
}

// Install folders right under a drive's root: each folder the install made goes with the
// uninstall, the one it found stays, and the root and what else lies there are never touched.
TEST_F(Trust, AnUninstallRemovesItsFoldersUnderADrivesRootAndStopsThere) {
  struct Case {
    const char* name;
    const char* folder;  // below C:\<case>
    bool top;            // whether C:\<case> stood before the install
  } cases[] = {{"made", "", false}, {"made-twice", "\\App", false}, {"found", "\\App", true}};
  std::string package = Pack({{"a.txt", "a"}, {"sub/b.txt", "b"}}, MakeProduct("1.0"), "setup.exe");
  std::string beside = HostPath("C:\\" + Name() + ".txt");
  std::ofstream(beside, std::ios::binary) << "precious";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string top = "C:\\" + Name() + "-" + c.name, folder = top + c.folder;
    fs::remove_all(HostPath(top));
    if (c.top) fs::create_directories(HostPath(top));
    std::string suffix = std::string("-") + c.name;
    ASSERT_EQ(Install(package, "/S /D=" + folder, "install" + suffix), "result: 0 installed")
        << LogText("install" + suffix);
    EXPECT_EQ(Uninstall(folder, "uninstall" + suffix), "result: 0 uninstalled")
        << LogText("uninstall" + suffix);
    EXPECT_FALSE(fs::exists(HostPath(folder))) << LogText("uninstall" + suffix);
    EXPECT_EQ(fs::exists(HostPath(top)), c.top) << LogText("uninstall" + suffix);
    EXPECT_TRUE(fs::is_directory(HostPath("C:\\install-tests")));
    EXPECT_TRUE(Intact(beside));
    fs::remove_all(HostPath(top));
  }
  fs::remove(beside);
}

// A parent folder of exactly 1,023 characters (where a formatted path used to end), and an
// install folder whose uninstall.exe lies past MAX_PATH: each installs beside a file of the
// user's in that folder, repairs, and (where Wine can start the uninstaller) uninstalls leaving
// only that file.
TEST_F(Trust, LongFoldersInstallAndUninstallBesideTheUsersFile) {
  struct Case {
    size_t length;
    bool uninstall;  // Wine starts no program whose real path is this long, even by short name
  } cases[] = {{262, true}, {1023, false}};
  std::string package = Pack({{"a.txt", "a"}, {"sub/b.txt", "b"}}, MakeProduct("1.0"), "setup.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string folder = In("L");
    while (folder.size() < c.length)
      folder += "\\" + std::string(std::min<size_t>(200, c.length - folder.size() - 1), 'd');
    ASSERT_EQ(folder.size(), c.length);
    fs::create_directories(HostPath(folder));
    std::string mine = HostPath(folder) + "/mine.txt";
    std::ofstream(mine, std::ios::binary) << "precious";
    std::string suffix = "-" + std::to_string(c.length);
    EXPECT_EQ(Install(package, "/S /D=" + folder, "install" + suffix), "result: 0 installed")
        << LogText("install" + suffix);
    EXPECT_EQ(Install(package, "/S", "repair" + suffix), "result: 0 installed")
        << LogText("repair" + suffix);
    EXPECT_TRUE(Intact(mine));
    EXPECT_EQ(ReadTree(HostPath(folder))["sub/b.txt"], "b");
    std::vector<std::string> left, expected = {"a.txt", "mine.txt", "sub/b.txt", "uninstall.exe"};
    if (c.uninstall) {
      // Started as a deployment tool would: Windows starts no program by a path this long, so
      // by its short form; the uninstaller still knows the running program for its own file.
      std::string uninstaller = Probe("short", folder + "\\uninstall.exe");
      ASSERT_LT(uninstaller.size(), 260u) << uninstaller;
      Install(uninstaller, "/S", "uninstall" + suffix);
      EXPECT_EQ(WaitForResult("uninstall" + suffix), "result: 0 uninstalled")
          << LogText("uninstall" + suffix);
      expected = {"mine.txt"};
    }
    for (const auto& [path, content] : ReadTree(HostPath(folder))) left.push_back(path);
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(Intact(mine));
    fs::remove_all(HostIn("L"));
    Wine({"reg", "delete",
          "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Name(), "/f"},
         "reg-delete" + suffix);
  }
}

}  // namespace
}  // namespace install
