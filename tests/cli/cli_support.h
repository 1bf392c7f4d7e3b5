// Helpers for the setupkit tests: a scratch directory per test and a run of the built tool.
#ifndef SETUPKIT_TESTS_CLI_SUPPORT_H
#define SETUPKIT_TESTS_CLI_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

// A fresh directory under the working directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const Bytes& content) const;
  // Names of the entries, sorted: shows leftovers such as temporary files.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally (a crash)
  std::string out;
  std::string err;
};

// Runs build/host/setupkit with args and waits for it.
ToolRun RunSetupkit(const std::vector<std::string>& args);

// Bytes that hold no copy of the signature, different at every offset.
Bytes Filler(size_t size, uint8_t seed = 7);

// Where Wine keeps its i386 DLLs; empty when the directory is absent.
std::string WineDll(const std::string& name);

#endif
