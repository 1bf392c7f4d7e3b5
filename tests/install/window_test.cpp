// The wizard and the uninstaller's boxes under Xvfb, driven by the keyboard as a user would:
// every page is captured (build/host/install-tests/screens, the pictures in docs/images), the real
// Cancel button rolls back, and Wine's own uninstaller tool removes a product through its entry.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/install/window_support.h"
#include "tests/support/test_files.h"

namespace install {
namespace {
namespace fs = std::filesystem;

// The licence of the pictures' example: long enough to scroll, with a paragraph in bold.
const char kLicense[] =
    "{\\rtf1\\ansi{\\b Example App licence}\\par\\par "
    "You may install and use Example App on any number of computers.\\par\\par "
    "Example App comes with no warranty of any kind.\\par}";

// Every page by the keyboard alone, as a user who has no mouse: Enter is the default button,
// the licence is refused (Next does nothing) before it is accepted, Alt+F reaches the folder
// field, Esc on the progress page asks first, and the focus is back on Cancel after the box.
TEST_F(Window, EveryPageByKeyboard) {
  Product product = Example("1.0");
  product.run = "app.exe";
  product.readme = "readme.txt";
  product.license = kLicense;
  AddPictures(&product);
  // The program to launch from the done page: one that ends at once.
  Tree tree = {{"readme.txt", "hello"},
               {"Данные/файл.txt", "scripts"},
               {"app.exe", ReadTree(e2e::Paths().win32Build + "/tests/e2e")["holder.exe"]}};
  std::string package = Pack(tree, product, "setup.exe");
  std::string hold = In("hold");
  e2e::StartedProcess run = StartProgram(package, LogSwitch("wizard") + " /D=" + Folder(), "wizard",
                                         {{"SETUP_INSTALL_HOLD", hold}});
  ASSERT_TRUE(WaitForLog("wizard", "page: welcome")) << LogText("wizard");
  std::string window = FindWindow("Example App 1.0 Setup");
  ASSERT_FALSE(window.empty());
  Capture(window, "install-welcome");
  Press(window, "Return");  // Next
  ASSERT_TRUE(WaitForLog("wizard", "page: license")) << LogText("wizard");
  Capture(window, "install-license");
  Press(window, "Return");  // refused: Next is off until "I accept"
  Press(window, "alt+d");
  Press(window, "Return");
  Press(window, "alt+a");
  Press(window, "Return");
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  EXPECT_EQ(LogText("wizard").find("page: folder"), LogText("wizard").rfind("page: folder"));
  // The label's mnemonic puts the caret in the field: the folder becomes App2.
  Press(window, "alt+f");
  Press(window, "End");
  Press(window, "2");
  Capture(window, "install-folder");
  Press(window, "Return");
  ASSERT_TRUE(WaitForLog("wizard", "page: ready")) << LogText("wizard");
  Capture(window, "install-ready");
  Press(window, "Return");  // Install
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("wizard");
  ASSERT_TRUE(WaitForLog("wizard", "page: progress"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture(window, "install-progress");
  Press(window, "Escape");
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << "Esc asks first";
  Capture(box, "install-cancel-question");
  Type("Return");  // No, the box's default
  // Back on Cancel: Space presses it and the question comes again.
  ASSERT_TRUE(WaitForLog("wizard", "cancel not confirmed")) << LogText("wizard");
  Type("space");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Type("Return");
  ASSERT_TRUE(WaitForCount("wizard", "cancel not confirmed", 2)) << "the focus came back to Cancel";
  std::ofstream(HostPath(hold)) << "go";
  ASSERT_TRUE(WaitForLog("wizard", "page: done")) << LogText("wizard");
  Capture(window, "install-done");
  Type("Escape");  // closes the done page, launching nothing
  e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("wizard")), "result: 0 installed") << LogText("wizard");
  EXPECT_EQ(LogText("wizard").find("cancel asked"), std::string::npos);
  Tree installed = ReadTree(HostFolder() + "2");
  installed.erase("uninstall.exe");
  EXPECT_EQ(TreeDifference(tree, installed), "");
}

// The pages in German (/LANG=de), for the docs, and Browse: it adds the product's folder to the
// one chosen, and the focus is back on Browse after the dialog.
TEST_F(Window, EveryPageInGermanAndBrowseAddsTheProductsFolder) {
  Product product = Example("1.0");
  product.run = "app.exe";
  product.readme = "readme.txt";
  product.license = kLicense;
  // The ready page's task line, in German too.
  product.options = {"--desktop-shortcut", "Example App=app.exe"};
  AddPictures(&product);
  Tree tree = {{"readme.txt", "hallo"}, {"app.exe", "not run"}};
  std::string package = Pack(tree, product, "setup.exe");
  std::string hold = In("hold");
  e2e::StartedProcess run = StartProgram(package, LogSwitch("wizard") + " /LANG=de /D=" + Folder(),
                                         "wizard", {{"SETUP_INSTALL_HOLD", hold}});
  ASSERT_TRUE(WaitForLog("wizard", "page: welcome")) << LogText("wizard");
  std::string window = FindWindow("Setup – Example App 1.0");
  ASSERT_FALSE(window.empty());
  Capture(window, "install-welcome-de");
  Press(window, "Return");
  ASSERT_TRUE(WaitForLog("wizard", "page: license")) << LogText("wizard");
  Capture(window, "install-license-de");
  Press(window, "space");  // the focus is on "I accept" while Next is off
  Press(window, "Return");
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  Capture(window, "install-folder-de");
  Press(window, "Tab");  // from Next to Cancel, and around to the field and Browse
  Press(window, "Tab");
  Press(window, "Tab");
  Press(window, "space");  // Browse
  // The system's dialog, in the system's language.
  std::string browse = FindWindow("Browse for Folder");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_FALSE(browse.empty()) << "the folder dialog";
  Capture(browse, "install-browse-de");
  Press(browse, "Return");  // OK: the folder it started at, the case's own
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Capture(window, "install-folder-browsed-de");
  Type("alt+w");  // Weiter: the focus is back on Browse
  ASSERT_TRUE(WaitForLog("wizard", "page: ready")) << LogText("wizard");
  Capture(window, "install-ready-de");
  Type("Return");
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("wizard");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture(window, "install-progress-de");
  std::ofstream(HostPath(hold)) << "go";
  ASSERT_TRUE(WaitForLog("wizard", "page: done")) << LogText("wizard");
  Capture(window, "install-done-de");
  Type("Escape");
  e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("wizard")), "result: 0 installed") << LogText("wizard");
  // OK takes the folder the dialog shows: the one it was asked to start at, the case's, unless
  // Wine's dialog, busy, still shows its Desktop, where it opens first. Either way the product's
  // folder is added to it.
  const std::string log = LogText("wizard");
  const size_t at = log.find("folder: ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string folder = log.substr(at + 8, log.find_first_of("\r\n", at) - at - 8);
  const std::string desktop = "\\Desktop\\Example App";
  EXPECT_TRUE(
      folder == In("Example App") ||
      (folder.size() > desktop.size() && folder.substr(folder.size() - desktop.size()) == desktop))
      << log;
  Tree installed = ReadTree(HostPath(folder));
  installed.erase("uninstall.exe");
  EXPECT_EQ(TreeDifference(tree, installed), "");
  // Out of the shared Desktop (or the case's folder) again.
  EXPECT_EQ(Install(folder + "\\uninstall.exe", "/S", "uninstall"), "result: 0 uninstalled")
      << LogText("uninstall");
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
  // The scope page stood in for the welcome page: the elevated run goes on after it.
  ASSERT_TRUE(WaitForLog("wizard", "page: folder")) << LogText("wizard");
  EXPECT_EQ(LogText("wizard").find("page: welcome"), std::string::npos) << LogText("wizard");
  window = FindWindow("Example App 1.0 Setup");
  Press(window, "Return");  // Next
  ASSERT_TRUE(WaitForLog("wizard", "page: ready")) << LogText("wizard");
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
  std::string window = FindWindow("Example App 2.0 Setup");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(PressOnToInstall(window, "wizard")) << LogText("wizard");
  ASSERT_TRUE(WaitForFile(HostPath(hold + ".held"))) << LogText("wizard");
  Press(window, "Escape");  // Cancel, which has the focus on this page, and Yes
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << LogText("wizard");
  Press(box, "y");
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
  std::string window = FindWindow("Example App 2.0 Setup");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(PressOnToInstall(window, "wizard")) << LogText("wizard");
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

// /P shows the progress page alone and asks nothing: a licence is accepted, as with /S.
TEST_F(Window, ProgressOnlyAcceptsTheLicenceAndAsksNothing) {
  Product product = Example("1.0");
  product.license = kLicense;
  Tree tree = {{"a.txt", "a"}};
  e2e::StartedProcess run = StartProgram(Pack(tree, product, "setup.exe"),
                                         LogSwitch("progress") + " /P /D=" + Folder(), "progress");
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("progress")), "result: 0 installed") << LogText("progress");
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 0u) << ended.out;
  const std::string log = LogText("progress");
  EXPECT_NE(log.find("page: progress"), std::string::npos) << log;
  for (const char* page : {"page: welcome", "page: license", "page: folder", "page: done"})
    EXPECT_EQ(log.find(page), std::string::npos) << page << "\n" << log;
  Tree installed = ReadTree(HostFolder());
  installed.erase("uninstall.exe");
  EXPECT_EQ(TreeDifference(tree, installed), "");
}

// A downgrade is refused in a box that says what the user can do (the picture shows the
// words); the log keeps the switch for deployment tools.
TEST_F(Window, ADowngradeIsExplainedToTheUser) {
  ASSERT_EQ(Install(Pack({{"a.txt", "2"}}, Example("2.0"), "setup-2.0.exe"), "/S /D=" + Folder(),
                    "install-2.0"),
            "result: 0 installed");
  e2e::StartedProcess run = StartProgram(Pack({{"a.txt", "1"}}, Example("1.0"), "setup-1.0.exe"),
                                         LogSwitch("older"), "older");
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << LogText("older");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture(box, "install-downgrade");
  Press(box, "Return");
  e2e::WaitForProcess(run, 60);
  EXPECT_NE(LastLine(LogText("older")).find("/ALLOWDOWNGRADE"), std::string::npos)
      << LogText("older");
  EXPECT_EQ(Entry()["DisplayVersion"], "2.0");
}

// /? shows the switches under the product's title and the installer's own file name; Enter
// closes it and nothing is installed.
TEST_F(Window, TheUsageBoxIsTheProducts) {
  std::string package = Pack({{"a.txt", "a"}}, Example("1.0"), "example-setup.exe");
  e2e::StartedProcess run = StartProgram(package, "/?", "usage");
  std::string box = FindWindow("Example App 1.0 Setup");
  ASSERT_FALSE(box.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture(box, "install-usage");
  Press(box, "Return");
  EXPECT_EQ(e2e::WaitForProcess(run, 60).status, 0);
  EXPECT_FALSE(fs::exists(HostFolder()));
  EXPECT_TRUE(Entry().empty());
}

// An author's texts (pack --texts) over the engine's, each language's own over those for all:
// the usage box is captioned with the author's window title, in German with the German one;
// the installer and its uninstaller say in their logs that they speak with them.
TEST_F(Window, TheAuthorsTextsReplaceTheEnginesInTheirLanguage) {
  const std::string texts = Logs() + "/texts-" + Name() + ".txt";
  std::ofstream(texts, std::ios::binary)
      << "WindowTitle=Installing %1 %2\n[de]\nWindowTitle=%1 %2 einrichten\n";
  Product product = Example("1.0");
  product.options = {"--texts", texts};
  std::string package = Pack({{"a.txt", "a"}}, product, "example-setup.exe");
  for (const auto& [switches, title] :
       {std::pair<std::string, std::string>{"/LANG=en /?", "Installing Example App 1.0"},
        {"/LANG=de /?", "Example App 1.0 einrichten"},
        {"/LANG=fr /?", "Installing Example App 1.0"}}) {
    e2e::StartedProcess run = StartProgram(package, switches, "usage");
    std::string box = FindWindow(title);
    ASSERT_FALSE(box.empty()) << switches << ": no box titled " << title;
    if (switches == "/LANG=de /?") Capture(box, "install-usage-texts-de");
    Press(box, "Return");
    EXPECT_EQ(e2e::WaitForProcess(run, 60).status, 0) << switches;
  }
  // The installer and its uninstaller, which has them from the install record.
  EXPECT_EQ(Install(package, "/S /LANG=de /D=" + Folder(), "install"), "result: 0 installed");
  EXPECT_NE(LogText("install").find("language: de, with the author's texts"), std::string::npos)
      << LogText("install");
  EXPECT_EQ(Uninstall(Folder(), "uninstall"), "result: 0 uninstalled");
  EXPECT_NE(LogText("uninstall").find(", with the author's texts"), std::string::npos)
      << LogText("uninstall");
}

// Files the user changed stay, and the box at the end says which (ten of them) and where the
// log is; the log names them all.
TEST_F(Window, TheUninstallersBoxNamesTheKeptFiles) {
  Tree tree;
  for (int i = 1; i <= 12; ++i) tree["notes-" + std::to_string(i) + ".txt"] = "as shipped";
  ASSERT_EQ(Install(Pack(tree, Example("1.0"), "setup.exe"), "/S /D=" + Folder(), "install"),
            "result: 0 installed");
  for (const auto& file : tree)
    std::ofstream(HostFolder() + "/" + file.first, std::ios::binary) << "the user's own words";
  e2e::StartedProcess run =
      StartProgram(Folder() + "\\uninstall.exe", LogSwitch("uninstall"), "uninstall");
  std::string box = FindWindow("Example App");
  ASSERT_FALSE(box.empty()) << "the question";
  Press(box, "Return");  // Yes
  ASSERT_TRUE(WaitForLog("uninstall", "removed Example App 1.0")) << LogText("uninstall");
  std::string done;
  for (int i = 0; i < 600 && (done.empty() || done == box); ++i)
    done = FindWindow("Example App", 1);
  ASSERT_FALSE(done.empty()) << "the box that names the kept files";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture(done, "uninstall-kept");
  Type("Return");
  e2e::ProcessResult ended = e2e::WaitForProcess(run, 60);
  EXPECT_EQ(LastLine(LogText("uninstall")), "result: 0 uninstalled") << LogText("uninstall");
  EXPECT_EQ(e2e::ValueOf(ended.out, "exit_code"), 0u) << ended.out;
  EXPECT_EQ(ReadTree(HostFolder()).size(), 12u);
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

// A product whose name holds what looks like a variable: its default folder does too, and the
// command Windows' tools run from the entry must reach that very folder, not one expanded.
TEST_F(Window, WinesUninstallerToolRemovesAProductNamedWithPercentSigns) {
  Product product = Example("1.0");
  product.name = "Example %OS% 100% App";
  ASSERT_EQ(Install(Pack({{"a.txt", "a"}}, product, "setup.exe"), "/S", "install"),
            "result: 0 installed")
      << LogText("install");
  std::string folder = Entry()["InstallLocation"];
  ASSERT_NE(folder.find("\\Example %OS% 100% App"), std::string::npos) << folder;
  e2e::StartedProcess tool = StartWine({"uninstaller", "--remove", Name()}, "uninstaller");
  std::string box = FindWindow(product.name);
  ASSERT_FALSE(box.empty()) << "the question";
  Press(box, "Return");  // Yes
  std::string done = "";
  for (int i = 0; i < 600 && (done.empty() || done == box); ++i) done = FindWindow(product.name, 1);
  ASSERT_FALSE(done.empty()) << "the box that says it is removed";
  Press(done, "Return");
  e2e::WaitForProcess(tool, 120);
  for (int i = 0; i < 3000 && fs::exists(HostPath(folder)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(HostPath(folder)));
  EXPECT_TRUE(Entry().empty());
}

}  // namespace
}  // namespace install
