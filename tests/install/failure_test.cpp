// Installs that fail or are cancelled under Wine: each leaves the installed version as it was,
// byte for byte, and no entry of the new one.
#include <filesystem>
#include <fstream>

#include "tests/install/install_support.h"

namespace install {
namespace {
namespace fs = std::filesystem;

class Failure : public InstallCase {
 protected:
  // Version 1.0 installed into the case's folder; 2.0 packed beside it, with more files than
  // 1.0, so that a failure halfway has replaced some of them already.
  void InstallFirstVersion() {
    ASSERT_EQ(Install(Pack(one_, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(),
                      "install-1.0"),
              "result: 0 installed");
    package2_ = Pack(two_, MakeProduct("2.0"), "setup-2.0.exe");
    installed_ = ReadTree(HostFolder());
  }
  void ExpectFirstVersionIntact() {
    EXPECT_EQ(TreeDifference(installed_, ReadTree(HostFolder())), "");
    EXPECT_EQ(Entry()["DisplayVersion"], "1.0");
  }

  Tree one_ = {{"a.txt", "a 1.0"}, {"b.txt", "b 1.0"}, {"c.txt", "c 1.0"}};
  Tree two_ = {{"a.txt", "a 2.0"}, {"b.txt", "b 2.0"}, {"c.txt", "c 2.0"}, {"d.txt", "d 2.0"}};
  std::string package2_;
  Tree installed_;
};

// A program holding a file the install replaces is found before the copy starts: the log
// names what holds it (the Restart Manager's name for the program where Windows gives one,
// else the file, as under Wine, whose Restart Manager answers nothing), and nothing was
// extracted. With /CLOSEAPPLICATIONS a holder the Restart Manager does not know stays.
TEST_F(Failure, AFileHeldOpenIsNamedBeforeTheCopyAndRollsBack) {
  InstallFirstVersion();
  std::string release = In("release");
  e2e::StartedProcess holder =
      StartWine({e2e::Paths().holder(), Folder() + "\\c.txt", release, "120"}, "holder");
  ASSERT_TRUE(e2e::WaitForOutput(holder, "held", 60));

  for (const char* switches : {"/S", "/S /CLOSEAPPLICATIONS"}) {
    SCOPED_TRACE(switches);
    std::string last = Install(package2_, switches, "install-2.0");
    EXPECT_EQ(last.rfind("result: 1603 failed: the file c.txt is in use by another program", 0), 0u)
        << last;
    std::string log = LogText("install-2.0");
    size_t named = log.find("in use: c.txt");
    EXPECT_NE(named, std::string::npos) << log;
    EXPECT_EQ(log.find("extracted in"), std::string::npos) << "found before the copy: " << log;
    ExpectFirstVersionIntact();
  }
  std::ofstream(HostPath(release)) << "go";
  e2e::WaitForProcess(holder, 60);
}

TEST_F(Failure, CancelDuringTheCopyRollsBack) {
  InstallFirstVersion();
  // The engine stops after placing its first file and goes on when the release file appears;
  // one that says "cancel" acts as the Cancel button.
  std::string hold = In("hold");
  e2e::StartedProcess run = StartProgram(package2_, "/S " + LogSwitch("install-2.0"), "install-2.0",
                                         {{"SETUP_INSTALL_HOLD", hold}});
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("install-2.0");
  std::ofstream(HostPath(hold)) << "cancel";
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 120);
  EXPECT_EQ(LastLine(LogText("install-2.0")), "result: 1602 cancelled") << LogText("install-2.0");
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 1602u) << ended.out;
  ExpectFirstVersionIntact();
}

TEST_F(Failure, ASecondInstallOfTheSameIdWaitsItsTurn) {
  InstallFirstVersion();
  std::string hold = In("hold");
  e2e::StartedProcess first =
      StartProgram(package2_, "/S " + LogSwitch("first"), "first", {{"SETUP_INSTALL_HOLD", hold}});
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("first");
  std::string second = Install(package2_, "/S", "second");
  EXPECT_EQ(second, "result: 1618 failed: another installation of " + Name() +
                        " is running; wait for it to end and run setup again");
  std::ofstream(HostPath(hold)) << "go";
  e2e::ProcessResult ended = e2e::WaitForProcess(first, 120);
  EXPECT_EQ(LastLine(LogText("first")), "result: 0 installed");
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 0u) << ended.out;
  EXPECT_EQ(Entry()["DisplayVersion"], "2.0");
}

TEST_F(Failure, AFullDiskRollsBack) {
  // A disk of 1 MiB as drive T: 400 files of a few bytes pass the check of the bytes needed but
  // take a page each, so the disk fills up halfway through the copy.
  std::string mountPoint = Logs() + "/small-disk";
  fs::create_directories(mountPoint);
  // A skip even in CI: a machine that refuses mounts even to root (a container without the
  // capability) lacks a capability, not a tool the suite installs, so failing would only say
  // where it runs. A missing Wine still fails in CI, through the fixture's own check.
  std::string refused = MountSmallDisk(mountPoint);
  if (!refused.empty())
    GTEST_SKIP() << "a 1 MiB tmpfs as a full disk needs root or sudo without a password, and a "
                    "machine that allows mounts: "
                 << refused;
  std::string drive = std::string(INSTALL_PREFIX) + "/dosdevices/t:";
  fs::remove(drive);
  fs::create_directory_symlink(mountPoint, drive);
  Tree small = {{"a.txt", "a 1.0"}};
  Tree many;
  for (int i = 0; i < 400; ++i) many["many/" + std::to_string(i) + ".txt"] = std::to_string(i);
  many["a.txt"] = "a 2.0";
  ASSERT_EQ(Install(Pack(small, MakeProduct("1.0"), "setup-1.0.exe"), "/S /D=T:\\" + Name(),
                    "install-1.0"),
            "result: 0 installed");
  Tree before = ReadTree(mountPoint + "/" + Name());

  std::string last = Install(Pack(many, MakeProduct("2.0"), "setup-2.0.exe"), "/S", "install-2.0");
  EXPECT_EQ(last.rfind("result: 1603 failed: cannot write the files (is the disk full?)", 0), 0u)
      << last;
  EXPECT_EQ(TreeDifference(before, ReadTree(mountPoint + "/" + Name())), "");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0");
  fs::remove(drive);
  UnmountSmallDisk(mountPoint);
}

TEST_F(Failure, TooLittleSpaceForAFolderNotMadeYetIsRefusedBeforeWriting) {
  // A 1 MiB disk as drive Q: and 3 MiB of zeros (a small package) into a folder two levels
  // below its root that does not exist yet: the drive's free space is known from its root.
  std::string mountPoint = Logs() + "/small-disk";
  fs::create_directories(mountPoint);
  std::string refused = MountSmallDisk(mountPoint);
  if (!refused.empty())
    GTEST_SKIP() << "a 1 MiB tmpfs as a small disk needs root or sudo without a password, and "
                    "a machine that allows mounts: "
                 << refused;
  std::string drive = std::string(INSTALL_PREFIX) + "/dosdevices/q:";
  fs::remove(drive);
  fs::create_directory_symlink(mountPoint, drive);
  std::string package =
      Pack({{"big.dat", std::string(3 << 20, '\0')}}, MakeProduct("1.0"), "setup.exe");
  std::string last = Install(package, "/S /D=Q:\\" + Name() + "\\App", "install");
  EXPECT_EQ(last.rfind("result: 1603 failed: not enough free space on Q:\\ for the installation: "
                       "4 MB needed",
                       0),
            0u)
      << last;
  EXPECT_FALSE(fs::exists(mountPoint + "/" + Name())) << "nothing was written";
  EXPECT_TRUE(Entry().empty());
  fs::remove(drive);
  UnmountSmallDisk(mountPoint);
}

TEST_F(Failure, AnUninstallOnADriveOfItsOwnMayBeFollowedByAnInstallAtOnce) {
  // On a drive of its own (drive R:) the uninstaller cannot move uninstall.exe out of the
  // folder into the temporary folder, so it removes that file and the folder after reporting
  // its result, holding the lock until then; an install started at once waits for it.
  std::string mountPoint = Logs() + "/small-disk";
  std::string refused = MountSmallDisk(mountPoint);
  if (!refused.empty())
    GTEST_SKIP() << "a tmpfs as a drive of its own needs root or sudo without a password, and a "
                    "machine that allows mounts: "
                 << refused;
  std::string drive = std::string(INSTALL_PREFIX) + "/dosdevices/r:";
  fs::remove(drive);
  fs::create_directory_symlink(mountPoint, drive);
  std::string folder = "R:\\" + Name();
  std::string package = Pack(one_, MakeProduct("1.0"), "setup.exe");
  ASSERT_EQ(Install(package, "/S /D=" + folder, "install"), "result: 0 installed");
  EXPECT_EQ(Install(folder + "\\uninstall.exe", "/S", "uninstall"), "result: 0 uninstalled")
      << LogText("uninstall");
  EXPECT_TRUE(Entry().empty());
  EXPECT_EQ(Install(package, "/S /D=" + folder, "again"), "result: 0 installed")
      << LogText("again");
  Tree expected = one_;
  Tree found = ReadTree(mountPoint + "/" + Name());
  expected["uninstall.exe"] = found["uninstall.exe"];
  EXPECT_EQ(TreeDifference(expected, found), "");
  fs::remove(drive);
  UnmountSmallDisk(mountPoint);
}

TEST_F(Failure, RefusesBadSwitchesAndFoldersInTheLog) {
  std::string package = Pack(one_, MakeProduct("1.0"), "setup.exe");
  struct Case {
    std::string switches, result;
  } cases[] = {
      {"/S /BOGUS",
       "result: 1603 failed: unknown switch /BOGUS; run setup.exe /? for the switches"},
      {"/S /D=C:\\",
       "result: 1603 failed: cannot install into C:\\: the folder is the root of a "
       "drive; choose a folder inside it"},
      {"/S /D=C:\\windows",
       "result: 1603 failed: cannot install into C:\\windows: the folder is "
       "the Windows folder; choose another one"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string log = "run-" + std::to_string(n++);
    EXPECT_EQ(Install(package, c.switches, log), c.result) << c.switches;
  }
  EXPECT_TRUE(Entry().empty());
}

// A damaged payload is found before the log can be named after the product's id; its reason is
// still written into the log, as its first line, and not only in the result line.
TEST_F(Failure, ADamagedPayloadIsNamedInTheLogFromItsFirstLine) {
  Pack(one_, MakeProduct("1.0"), "setup.exe");
  std::string path = HostIn("setup.exe");
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t payload = bytes.find(std::string("SKPayld\x1a", 8));
  ASSERT_NE(payload, std::string::npos);
  bytes[payload + 130] ^= 0x55;  // in the product fields, which the header's digest covers
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  std::string last = Install(In("setup.exe"), "/S", "damaged");
  EXPECT_EQ(last.rfind("result: 1603 failed: ", 0), 0u) << last;
  std::string log = LogText("damaged");
  EXPECT_EQ(log.rfind("error: ", 0), 0u) << log;
  EXPECT_NE(log.find("digest"), std::string::npos) << log;
}

}  // namespace
}  // namespace install
