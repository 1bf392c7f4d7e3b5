// The wizard's layout grows with its texts: in every language (German and Russian run longest),
// with the author's pictures narrowing the pages, every label, choice and button of every page
// holds its whole text (measured by tests/install/install_probe.exe in the wizard's fonts), and
// no control stands on another or past the window's edge.
#include <fstream>
#include <functional>

#include "tests/install/window_support.h"

namespace install {
namespace {

const char kLicense[] = "{\\rtf1\\ansi Example App may be used on any number of computers.\\par}";

TEST_F(Window, EveryPageHoldsItsTextsInEveryLanguage) {
  struct Language {
    const char* code;
    const char* title;  // the window's, for Example App 1.0
  };
  const Language languages[] = {
      {"ru", "Установка — Example App 1.0"},      {"de", "Setup – Example App 1.0"},
      {"fr", "Installation de Example App 1.0"},  {"es", "Instalación de Example App 1.0"},
      {"it", "Installazione di Example App 1.0"}, {"pl", "Instalator programu Example App 1.0"},
      {"pt-BR", "Instalação do Example App 1.0"}, {"ja", "Example App 1.0 セットアップ"},
      {"zh-CN", "Example App 1.0 安装程序"},      {"ko", "Example App 1.0 설치"}};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    Product product = Example("1.0");
    product.run = "app.exe";
    product.readme = "readme.txt";
    product.license = kLicense;
    AddPictures(&product);
    const std::string log = std::string("wizard-") + language.code;
    const std::string package = Pack({{"readme.txt", "-"}, {"app.exe", "not run"}}, product,
                                     std::string("setup-") + language.code + ".exe");
    const std::string hold = In(std::string("hold-") + language.code);
    e2e::StartedProcess run =
        StartProgram(package, LogSwitch(log) + " /LANG=" + language.code + " /D=" + Folder(), log,
                     {{"SETUP_INSTALL_HOLD", hold}});
    for (const char* page : {"welcome", "license", "folder", "ready", "progress", "done"}) {
      ASSERT_TRUE(WaitForLog(log, std::string("page: ") + page)) << LogText(log);
      const std::string window = FindWindow(language.title);
      ASSERT_FALSE(window.empty()) << page;
      if (std::string(page) == "progress") {
        ASSERT_TRUE(WaitForFile(HostPath(hold + ".held")));
      }
      EXPECT_EQ(LayoutProblems(language.title), "") << page;
      if (std::string(page) == "license")
        Press(window, "space");  // "I accept", which has the focus
      if (std::string(page) == "progress")
        std::ofstream(HostPath(hold)) << "go";
      else
        Press(window, std::string(page) == "done" ? "Escape" : "Return");
    }
    e2e::WaitForProcess(run, 60);
    EXPECT_EQ(LastLine(LogText(log)), "result: 0 installed") << LogText(log);
    EXPECT_EQ(Uninstall(Folder(), std::string("uninstall-") + language.code),
              "result: 0 uninstalled");
  }
}

// The scope page's title is the welcome's ("Вас приветствует мастер установки ..."), the longest
// title of all, beside the side picture.
TEST_F(Window, TheScopePageHoldsItsTextsInRussian) {
  Product product = Example("1.0");
  product.scope = "both";
  AddPictures(&product);
  const std::string package = Pack({{"a.txt", "a"}}, product, "setup.exe");
  e2e::StartedProcess run =
      StartProgram(package, LogSwitch("wizard") + " /LANG=ru /D=" + Folder(), "wizard");
  ASSERT_TRUE(WaitForLog("wizard", "page: scope")) << LogText("wizard");
  const std::string window = FindWindow("Установка — Example App 1.0");
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(LayoutProblems("Установка — Example App 1.0"), "");
  Capture(window, "install-scope-ru");
  Press(window, "Escape");
  e2e::WaitForProcess(run, 60);
}

// At 144 DPI (150 %) the window, its fonts and the pictures are half as large again: the side
// picture reaches past the 164 pixels it takes at 96 DPI, and every text still fits.
TEST_F(Window, ThePicturesAndTheTextsScaleAt144Dpi) {
  const std::string key = "HKCU\\Control Panel\\Desktop";
  ASSERT_EQ(
      Wine({"reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"}, "dpi-144")
          .status,
      0);
  // Back to the display's own for the cases after this one, however this one ends.
  struct Restore {
    std::function<void()> undo;
    ~Restore() { undo(); }
  } restore{[&] { Wine({"reg", "delete", key, "/v", "LogPixels", "/f"}, "dpi-96"); }};
  Product product = Example("1.0");
  AddPictures(&product);
  const std::string package = Pack({{"a.txt", "a"}}, product, "setup.exe");
  e2e::StartedProcess run =
      StartProgram(package, LogSwitch("wizard") + " /LANG=ru /D=" + Folder(), "wizard");
  ASSERT_TRUE(WaitForLog("wizard", "page: welcome")) << LogText("wizard");
  const std::string title = "Установка — Example App 1.0";
  const std::string window = FindWindow(title);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(LayoutProblems(title), "");
  Capture(window, "install-welcome-144dpi");
  const std::string shot = std::string(INSTALL_STATE) + "/screens/install-welcome-144dpi.png";
  auto pixel = [&](int x, int y) {
    return X({"convert", shot, "-format",
              "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
             "pixel")
        .out;
  };
  EXPECT_EQ(X({"identify", "-format", "%wx%h", shot}, "size").out, "720x450");
  // Inside the side picture at 144 DPI (246 pixels wide), beside it at 96 DPI.
  EXPECT_NE(pixel(200, 440), pixel(300, 440));
  Press(window, "Escape");
  e2e::WaitForProcess(run, 60);
}

// A 32-bit picture's alpha is blended with the page: where the side picture is transparent (and
// black), the page's own colour shows; where it is opaque, the picture's.
TEST_F(Window, APicturesAlphaBlendsWithThePage) {
  std::string side = bitmap::File(164, 300, 32, 0x1F4E8C, 0x1F4E8C);
  for (size_t at = bitmap::kInfoEnd; at < bitmap::kInfoEnd + 164 * 150 * 4; ++at)
    side[at] = 0;  // the lower half, its rows first
  const std::string path = Logs() + "/alpha.bmp";
  std::ofstream(path, std::ios::binary) << side;
  Product product = Example("1.0");
  product.options = {"--wizard-image", path};
  e2e::StartedProcess run = StartProgram(Pack({{"a.txt", "a"}}, product, "setup.exe"),
                                         LogSwitch("wizard") + " /D=" + Folder(), "wizard");
  ASSERT_TRUE(WaitForLog("wizard", "page: welcome")) << LogText("wizard");
  const std::string window = FindWindow("Example App 1.0 Setup");
  ASSERT_FALSE(window.empty());
  Capture(window, "install-welcome-alpha");
  const std::string shot = std::string(INSTALL_STATE) + "/screens/install-welcome-alpha.png";
  auto pixel = [&](int x, int y) {
    return X({"convert", shot, "-format",
              "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
             "pixel")
        .out;
  };
  EXPECT_EQ(pixel(80, 250), pixel(300, 250)) << "the transparent half";
  EXPECT_NE(pixel(80, 50), pixel(300, 50)) << "the opaque half";
  Press(window, "Escape");
  e2e::WaitForProcess(run, 60);
}

}  // namespace
}  // namespace install
