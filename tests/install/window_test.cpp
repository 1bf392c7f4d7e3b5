// The wizard and the uninstaller's boxes under Xvfb, driven by the keyboard as a user would:
// every page is captured (build/host/install-tests/screens, the pictures in docs/images), the real
// Cancel button rolls back, and Wine's own uninstaller tool removes a product through its entry.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/install/install_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

class Window : public InstallCase {
 protected:
  void SetUp() override {
    InstallCase::SetUp();
    if (IsSkipped() || HasFailure()) return;
    if (Display().empty() || !HaveTools()) {
      SkipOrFailInCi("Xvfb, xdotool and ImageMagick's import (bash scripts/install-deps.sh)");
      return;
    }
    // One case at a time on the display: keys go to the window that has the focus.
    lock_ = open((std::string(INSTALL_STATE) + "/display.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
  }
  void TearDown() override {
    if (lock_ >= 0) close(lock_);
  }
  bool HaveTools() {
    return e2e::RunProcess({"sh", "-c", "command -v xdotool && command -v import"}, {}, Logs(),
                           "tools")
               .status == 0;
  }
  e2e::ProcessResult X(const std::vector<std::string>& argv, const std::string& logName) {
    return e2e::RunProcess(argv, {{"DISPLAY", Display()}}, Logs(), logName, 60);
  }
  // The X window of the top-level window titled title; empty after timeoutSeconds.
  std::string FindWindow(const std::string& title, int timeoutSeconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      std::string out =
          X({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, "search").out;
      if (!out.empty()) return out.substr(0, out.find('\n'));
      if (std::chrono::steady_clock::now() > deadline) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void Press(const std::string& window, const std::string& key) {
    X({"xdotool", "windowfocus", "--sync", window}, "focus");
    X({"xdotool", "key", "--clearmodifiers", key}, "key");
  }
  void Capture(const std::string& window, const std::string& name) {
    std::string folder = std::string(INSTALL_STATE) + "/screens";
    fs::create_directories(folder);
    e2e::ProcessResult shot =
        X({"import", "-window", window, folder + "/" + name + ".png"}, "import-" + name);
    EXPECT_EQ(shot.status, 0) << shot.err;
  }
  bool WaitForLog(const std::string& logName, const std::string& text, int timeoutSeconds = 120) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (LogText(logName).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // A product name as people write one (the pictures go into the docs); the id stays the
  // case's own.
  Product Example(const std::string& version) const {
    Product product = MakeProduct(version);
    product.id = Name();
    product.name = "Example App";
    return product;
  }

  int lock_ = -1;
};

TEST_F(Window, EveryPageByKeyboard) {
  Product product = Example("1.0");
  product.run = "app.exe";
  // The program to launch from the done page: one that ends at once.
  Tree tree = {{"readme.txt", "hello"},
               {"Данные/файл.txt", "scripts"},
               {"app.exe", ReadTree(e2e::Paths().win32Build + "/tests/e2e")["holder.exe"]}};
  std::string package = Pack(tree, product, "setup.exe");
  std::string hold = In("hold");
  e2e::StartedProcess run = StartProgram(package, LogSwitch("wizard") + " /D=" + Folder(), "wizard",
                                         {{"SETUP_INSTALL_HOLD", hold}});
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  std::string window = FindWindow("Example App 1.0 Setup");
  ASSERT_FALSE(window.empty());
  Capture(window, "install-folder");
  Press(window, "Return");  // Install, the default button
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("wizard");
  ASSERT_TRUE(WaitForLog("wizard", "page: progress"));
  Capture(window, "install-progress");
  std::ofstream(HostPath(hold)) << "go";
  ASSERT_TRUE(WaitForLog("wizard", "page: done")) << LogText("wizard");
  Capture(window, "install-done");
  Press(window, "Return");  // Finish
  e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("wizard")), "result: 0 installed") << LogText("wizard");
  Tree installed = ReadTree(HostFolder());
  installed.erase("uninstall.exe");
  EXPECT_EQ(TreeDifference(tree, installed), "");
}

// A package that lets the user choose asks first; the arrow moves to "for everyone", and a run
// without administrator rights (the tests' hook) starts again elevated, whose wizard goes on at
// the folder page and takes the machine's entry; the first run exits with its result.
TEST_F(Window, TheScopePageChoosesForEveryoneAndTheElevatedRunGoesOn) {
  Product product = Example("1.0");
  product.scope = "both";
  std::string package = Pack({{"a.txt", "a"}}, product, "setup.exe");
  e2e::StartedProcess run = StartProgram(package, LogSwitch("wizard") + " /D=" + Folder(), "wizard",
                                         {{"SETUP_INSTALL_UNELEVATED", "1"}});
  ASSERT_TRUE(WaitForLog("wizard", "page: scope")) << LogText("wizard");
  std::string window = FindWindow("Example App 1.0 Setup");
  ASSERT_FALSE(window.empty());
  Capture(window, "install-scope");
  Press(window, "Down");    // for everyone
  Press(window, "Return");  // Next
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  window = FindWindow("Example App 1.0 Setup");
  Press(window, "Return");  // Install
  ASSERT_TRUE(WaitForLog("wizard", "page: done")) << LogText("wizard");
  Press(window, "Return");  // Finish
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("wizard")), "result: 0 installed") << LogText("wizard");
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 0u) << ended.out;
  EXPECT_NE(LogText("wizard").find("scope chosen: all users"), std::string::npos);
  EXPECT_NE(LogText("wizard").find("/ALLUSERS /RELAUNCHED /D=" + Folder()), std::string::npos)
      << LogText("wizard");
  EXPECT_TRUE(Entry(false).empty());
  EXPECT_EQ(Entry(true)["InstallLocation"], Folder());
  EXPECT_NE(ReadFileText(HostFolder() + "/uninstall.exe").find("scope=machine"), std::string::npos);
  EXPECT_EQ(Install(Folder() + "\\uninstall.exe", "/S", "uninstall"), "result: 0 uninstalled");
  EXPECT_TRUE(Entry(true).empty());
}

TEST_F(Window, CancelOnTheProgressPageRollsBack) {
  Tree one = {{"a.txt", "a 1.0"}, {"b.txt", "b 1.0"}};
  ASSERT_EQ(Install(Pack(one, Example("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(), "install-1.0"),
            "result: 0 installed");
  Tree before = ReadTree(HostFolder());
  std::string package = Pack({{"a.txt", "a 2.0"}, {"b.txt", "b 2.0"}, {"c.txt", "c"}},
                             Example("2.0"), "setup-2.0.exe");
  std::string hold = In("hold");
  e2e::StartedProcess run =
      StartProgram(package, LogSwitch("wizard"), "wizard", {{"SETUP_INSTALL_HOLD", hold}});
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  std::string window = FindWindow("Example App 2.0 Setup");
  ASSERT_FALSE(window.empty());
  Press(window, "Return");
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("wizard");
  Press(window, "Escape");  // Cancel, which has the focus on this page
  ASSERT_TRUE(WaitForLog("wizard", "page: done")) << LogText("wizard");
  Capture(window, "install-cancelled");
  Press(window, "Return");
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("wizard")), "result: 1602 cancelled") << LogText("wizard");
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 1602u) << ended.out;
  EXPECT_EQ(TreeDifference(before, ReadTree(HostFolder())), "");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0");
}

TEST_F(Window, AFileInUseAsksRetryOrCancel) {
  Tree one = {{"a.txt", "a 1.0"}, {"b.txt", "b 1.0"}};
  ASSERT_EQ(Install(Pack(one, Example("1.0"), "setup-1.0.exe"), "/S /D=" + Folder(), "install-1.0"),
            "result: 0 installed");
  Tree before = ReadTree(HostFolder());
  std::string release = In("release");
  e2e::StartedProcess holder =
      StartWine({e2e::Paths().holder(), Folder() + "\\b.txt", release, "120"}, "holder");
  ASSERT_TRUE(e2e::WaitForOutput(holder, "held", 60));
  std::string package =
      Pack({{"a.txt", "a 2.0"}, {"b.txt", "b 2.0"}}, Example("2.0"), "setup-2.0.exe");
  e2e::StartedProcess run = StartProgram(package, LogSwitch("wizard"), "wizard");
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  std::string window = FindWindow("Example App 2.0 Setup");
  ASSERT_FALSE(window.empty());
  Press(window, "Return");
  // The box names the file; Retry while it is still held asks again, Cancel rolls back.
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << LogText("wizard");
  Capture(box, "install-in-use");
  Press(box, "Return");  // Retry
  std::string again;
  for (int i = 0; i < 120 && (again.empty() || again == box); ++i)
    again = FindWindow("Example App", 1);
  ASSERT_FALSE(again.empty()) << "asked again while the file is held";
  box = again;
  Press(box, "Escape");  // Cancel
  ASSERT_TRUE(WaitForLog("wizard", "page: done")) << LogText("wizard");
  Press(window, "Return");
  e2e::WaitForProcess(run, 60);
  std::ofstream(HostPath(release)) << "go";
  e2e::WaitForProcess(holder, 60);
  EXPECT_EQ(LastLine(LogText("wizard")), "result: 1602 cancelled") << LogText("wizard");
  EXPECT_EQ(TreeDifference(before, ReadTree(HostFolder())), "");
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0");
}

TEST_F(Window, NoToTheUninstallersQuestionKeepsTheInstallAndExitsWith1602) {
  ASSERT_EQ(
      Install(Pack({{"a.txt", "a"}}, Example("1.0"), "setup.exe"), "/S /D=" + Folder(), "install"),
      "result: 0 installed");
  e2e::StartedProcess run =
      StartProgram(Folder() + "\\uninstall.exe", LogSwitch("uninstall"), "uninstall");
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << "the question";
  Press(box, "n");  // No
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 60);
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 1602u) << ended.out;
  EXPECT_EQ(LastLine(LogText("uninstall")), "result: 1602 cancelled") << LogText("uninstall");
  EXPECT_TRUE(fs::exists(HostFolder() + "/a.txt"));
  EXPECT_EQ(Entry()["DisplayVersion"], "1.0");
}

TEST_F(Window, WinesUninstallerToolRemovesThroughTheEntry) {
  ASSERT_EQ(
      Install(Pack({{"a.txt", "a"}}, Example("1.0"), "setup.exe"), "/S /D=" + Folder(), "install"),
      "result: 0 installed");
  e2e::StartedProcess tool = StartWine({"uninstaller", "--remove", Name()}, "uninstaller");
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << "the question";
  Capture(box, "uninstall-question");
  Press(box, "Return");  // Yes
  std::string done = "";
  for (int i = 0; i < 600 && (done.empty() || done == box); ++i)
    done = FindWindow("Example App", 1);
  ASSERT_FALSE(done.empty()) << "the box that says it is removed";
  Capture(done, "uninstall-done");
  Press(done, "Return");
  e2e::WaitForProcess(tool, 120);
  for (int i = 0; i < 3000 && fs::exists(HostFolder()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(HostFolder()));
  EXPECT_TRUE(Entry().empty());
}

}  // namespace
}  // namespace install
