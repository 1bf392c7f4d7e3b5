// An interrupted pack removes its temporary file and ends as the signal ends a process. The
// pack reads its data from a FIFO that the test holds open, so it cannot finish before the
// signal: its temporary output exists, and it waits for the rest of its data, until the test
// has sent the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"

namespace {

// Only against a tool that hangs instead of doing what it should; no part of the test waits
// for a time to pass.
constexpr auto kSafetyTimeout = std::chrono::minutes(2);

struct SignalCase {
  const char* name;
  int number;
};

class SetupkitInterrupted : public testing::TestWithParam<SignalCase> {
 protected:
  bool TemporaryFileExists() const {
    for (const std::string& name : dir_.List())
      if (name.rfind(".setupkit-", 0) == 0) return true;
    return false;
  }
  ScratchDir dir_;
};

TEST_P(SetupkitInterrupted, RemovesItsTemporaryFileAndEndsByTheSignal) {
  RequireToolUnderTest();
  if (ToolRunsOnWindows()) GTEST_SKIP() << "signals reach the host tool only";
  signal(SIGPIPE, SIG_IGN);  // the tool's end of the FIFO closes with it
  std::string stub = dir_.Write("stub.exe", BuildGuiProgram(3000));
  std::string engine = dir_.Write("engine.dll", BuildPeImage());
  std::string fifo = dir_.Path("data.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string output = dir_.Path("out.exe");
  ToolProcess pack({"pack", "--stub", stub, "--engine", engine, "--data", fifo, "-o", output});
  ASSERT_GT(pack.pid(), 0);
  int data = -1;
  // A failed check leaves no tool waiting for its data: the test would wait for it for ever.
  struct Cleanup {
    ToolProcess& pack;
    int& data;
    ~Cleanup() {
      if (pack.Running()) kill(pack.pid(), SIGKILL);
      if (data >= 0) close(data);
    }
  } cleanup{pack, data};

  // The FIFO's writing end opens once the tool has opened the reading one, which it does after
  // it has made its temporary output. The test polls, so that a tool that fails first is seen.
  auto deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
  while (data < 0) {
    data = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_TRUE(data >= 0 || errno == ENXIO) << std::strerror(errno);
    if (data < 0) {
      ASSERT_TRUE(pack.Running()) << "pack ended before it read its data: " << pack.Wait().err;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pack never opened its data";
      std::this_thread::yield();
    }
  }
  Bytes part(100000, 0x5A);  // more than the FIFO holds: the tool is reading
  ASSERT_EQ(fcntl(data, F_SETFL, 0), 0);
  ASSERT_EQ(write(data, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  ASSERT_TRUE(TemporaryFileExists()) << "no temporary output while the data is read";

  ASSERT_EQ(kill(pack.pid(), GetParam().number), 0);
  // The signal is pending before the data ends, so the end of the data cannot let pack finish.
  close(data);
  data = -1;
  ToolRun run = pack.Wait();
  EXPECT_EQ(run.signal, GetParam().number) << "status " << run.status << ": " << run.err;
  EXPECT_FALSE(TemporaryFileExists());
  EXPECT_FALSE(FileExists(output));
}

INSTANTIATE_TEST_SUITE_P(Signals, SetupkitInterrupted,
                         testing::Values(SignalCase{"INT", SIGINT}, SignalCase{"TERM", SIGTERM},
                                         SignalCase{"HUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
