// An interrupted pack removes its temporary file and ends as the signal ends a process (on
// Windows Ctrl+C, which Wine makes of SIGINT, and the status it ends a program with). The pack
// reads its data from a FIFO that the test holds open until the tool has ended, so it cannot
// finish before the signal, whenever that is handled: the test waits for its temporary output
// to appear, sends the signal, and waits for the tool to end.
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
// for a time to pass, it waits for the tool.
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
  if (ToolRunsOnWindows() && GetParam().number != SIGINT)
    GTEST_SKIP() << "only Ctrl+C reaches a Windows program (Wine makes it of SIGINT)";
  std::string stub = dir_.Write("stub.exe", BuildGuiProgram(3000));
  std::string engine = dir_.Write("engine.dll", BuildPeImage());
  std::string fifo = dir_.Path("data.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for writing before the tool starts, so that its data never ends while the test holds
  // it, however the tool opens it (Wine opens a FIFO without waiting for a writer). Opened for
  // reading too, so that the open itself need not wait for the tool.
  int data = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(data, 0) << std::strerror(errno);
  std::string output = dir_.Path("out.exe");
  ToolProcess pack({"pack", "--stub", stub, "--engine", engine, "--data", fifo, "-o", output});
  ASSERT_GT(pack.pid(), 0);
  // A failed check leaves no tool waiting for its data: the test would wait for it for ever.
  struct Cleanup {
    ToolProcess& pack;
    int& data;
    ~Cleanup() {
      if (pack.Running()) kill(pack.pid(), SIGKILL);
      if (data >= 0) close(data);
    }
  } cleanup{pack, data};

  // The tool has made its temporary output once it is there; from then on it cannot finish
  // without the end of its data.
  auto deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
  while (!TemporaryFileExists()) {
    if (!pack.Running()) {
      ToolRun early = pack.Wait();
      FAIL() << "pack ended before it made its output, status " << early.status << ": "
             << early.err;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pack never made its output";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ASSERT_EQ(kill(pack.pid(), GetParam().number), 0);
  // The data does not end while the tool runs: only the interruption can end it.
  deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
  while (pack.Running()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pack went on after the signal";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(data);
  data = -1;
  ToolRun run = pack.Wait();
  if (ToolRunsOnWindows()) {
    // STATUS_CONTROL_C_EXIT, of which a Unix exit status keeps the low byte.
    EXPECT_EQ(run.status, 0xC000013A & 0xFF) << run.err;
    // The tool marked the file for deletion, which the system carries out as it closes the
    // ended process's handles; Wine's server does that after the Unix process has gone.
    deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
    while (TemporaryFileExists() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else {
    EXPECT_EQ(run.signal, GetParam().number) << "status " << run.status << ": " << run.err;
  }
  EXPECT_FALSE(TemporaryFileExists());
  EXPECT_FALSE(FileExists(output));
}

INSTANTIATE_TEST_SUITE_P(Signals, SetupkitInterrupted,
                         testing::Values(SignalCase{"INT", SIGINT}, SignalCase{"TERM", SIGTERM},
                                         SignalCase{"HUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
