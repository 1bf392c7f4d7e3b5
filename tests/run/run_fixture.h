// The run's fixture over the scripted platform: a package as setupkit writes it, the bootstrap
// run on it, and the calls it made.
#ifndef SETUP_TESTS_RUN_RUN_FIXTURE_H
#define SETUP_TESTS_RUN_RUN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bootstrap/run/locate.h"
#include "bootstrap/run/placement.h"
#include "bootstrap/run/run.h"
#include "bootstrap/run/show_error.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_files.h"
#include "tools/codec/encoder.h"

namespace run_test {

inline const char* const kDamaged = "Setup.exe is damaged.";
inline const char* const kExtractionFailed = "Setup.exe is damaged. (1)";
inline const char* const kNoEntry = "Setup.exe is damaged. (2)";
inline const char* const kCannotCreate = "Cannot create _setup.dll";
inline const char* const kCannotOpen = "Cannot open setup.exe";
inline const std::string kNormalEngine = "C:\\TEMP\\\\_setup.dll";

inline const std::string kLongDirectory244 =
    "C:\\" + std::string(240, 'd') + "\\";  // 244 characters
inline const std::string kLongDirectory245 = "C:\\" + std::string(241, 'd') + "\\";

inline Bytes Engine() {
  Bytes engine = BytesOf("MZ engine ");
  for (int i = 0; i < 3000; ++i) engine.push_back(static_cast<uint8_t>((i * i) >> 3));
  return engine;
}

struct PackageOptions {
  std::string name;  // stored package name; none when empty and !withName
  bool withName = false;
  Bytes nameBytes;  // raw name bytes, used as they are when not empty
};

// Stub, engine stream, data, stored name, trailer: the layout that setupkit writes.
inline Bytes MakePackage(const PackageOptions& options = {}) {
  Bytes file(24000, 0x90);  // keeps the whole package above the 20,480 bytes searched
  PackageTrailer trailer = {};
  trailer.EngineOffset = static_cast<uint32_t>(file.size());
  Bytes stream = setupkit::CompressOptimal(Engine());
  file.insert(file.end(), stream.begin(), stream.end());
  trailer.EngineField1 = static_cast<uint32_t>(file.size());
  Bytes data = BytesOf("engine data");
  file.insert(file.end(), data.begin(), data.end());
  if (options.withName || !options.nameBytes.empty()) {
    trailer.PackageNameOffset = static_cast<uint32_t>(file.size());
    Bytes name = options.nameBytes.empty() ? BytesOf(options.name) : options.nameBytes;
    file.insert(file.end(), name.begin(), name.end());
    file.push_back(0);
  }
  unsigned char bytes[kTrailerSize];
  FormatTrailer(&trailer, bytes);
  file.insert(file.end(), bytes, bytes + kTrailerSize);
  return file;
}

class Run : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = UniqueName("sandbox");
    std::filesystem::create_directories(sandbox_);
    ResetFake(sandbox_);
    std::memset(EnginePath, 0, sizeof EnginePath);
    std::memset(PackagePath, 0, sizeof PackagePath);
    std::strcpy(LastMessage, "left over");
    WriteProgram(MakePackage());
  }
  void TearDown() override { std::filesystem::remove_all(sandbox_); }

 public:
  void WriteProgram(const Bytes& bytes) { WriteFileBytes(HostPath(Fake().modulePath), bytes); }

 protected:
  // Runs the bootstrap with a tail; every run returns 0 and leaves no stream open.
  void RunWith(const char* tail = "/s") {
    EXPECT_EQ(RunBootstrap(&instance_, tail), 0);
    EXPECT_EQ(Fake().openStreams, 0) << "a stream was left open";
    EXPECT_EQ(ProgramInstance, &instance_);
  }

  std::vector<std::string> Boxes() const { return Fake().boxes; }
  bool Called(const std::string& prefix) const { return !CallsNamed(prefix).empty(); }
  // Position of the first call that begins with prefix, or -1.
  int IndexOf(const std::string& prefix) const {
    const std::vector<std::string>& calls = Fake().calls;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
  }
  void ExpectOrder(std::initializer_list<std::string> prefixes) const {
    int last = -1;
    for (const std::string& prefix : prefixes) {
      int at = IndexOf(prefix);
      EXPECT_GT(at, last) << prefix << " out of order";
      last = at;
    }
  }

  std::string sandbox_;
  char instance_ = 0;
};

}  // namespace run_test

#endif
