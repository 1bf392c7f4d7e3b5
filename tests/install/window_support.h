// The wizard's windows under Xvfb, as the window tests drive them: found by title, keys sent,
// captured (build/host/install-tests/screens, the pictures in docs/images), their logs awaited.
#ifndef SETUP_TESTS_INSTALL_WINDOW_SUPPORT_H
#define SETUP_TESTS_INSTALL_WINDOW_SUPPORT_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/bitmap_builder.h"

namespace install {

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
  // A key to the window that has the focus. After a box the window is not given the focus
  // again through X: without a window manager, Wine's focus is then its own.
  void Type(const std::string& key) { X({"xdotool", "key", "--clearmodifiers", key}, "key"); }
  void Capture(const std::string& window, const std::string& name) {
    std::string folder = std::string(INSTALL_STATE) + "/screens";
    std::filesystem::create_directories(folder);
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

  bool WaitForCount(const std::string& logName, const std::string& text, size_t count) {
    for (int i = 0; i < 3000; ++i) {
      const std::string log = LogText(logName);
      size_t found = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++found;
      if (found >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Enter on the welcome, folder and ready pages of a package without a licence.
  bool PressOnToInstall(const std::string& window, const std::string& logName) {
    for (const char* page : {"page: welcome", "page: folder", "page: ready"}) {
      if (!WaitForLog(logName, page)) return false;
      Press(window, "Return");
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

  // The docs' sample pictures, given to product as an author gives them: a side picture and a
  // header picture of the sizes the docs recommend.
  void AddPictures(Product* product) {
    const std::string side = Logs() + "/wizard-image.bmp", header = Logs() + "/header-image.bmp";
    std::ofstream(side, std::ios::binary) << bitmap::File(164, 300, 24);
    std::ofstream(header, std::ios::binary) << bitmap::File(55, 55, 24, 0x5BC0BE, 0x1F4E8C);
    product->options.insert(product->options.end(),
                            {"--wizard-image", side, "--header-image", header});
  }

  // What is wrong with the layout of the window titled title, one a line: a control's text it
  // cuts (each measured in the wizard's fonts by tests/install/install_probe.exe), two controls
  // on one another, one past the window's edge; empty when all is well.
  std::string LayoutProblems(const std::string& title) {
    const e2e::ProcessResult fits =
        Wine({e2e::Paths().win32Build + "/tests/install/install_probe.exe", "fits", title, "110"},
             "fits");
    EXPECT_EQ(fits.status, 0) << fits.out << fits.err;
    EXPECT_EQ(fits.out.find("checked=0"), std::string::npos) << "no text was measured";
    std::string problems;
    std::istringstream lines(fits.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("checked=", 0) != 0) problems += line + "\n";
    }
    return problems;
  }

  int lock_ = -1;
};

}  // namespace install

#endif
