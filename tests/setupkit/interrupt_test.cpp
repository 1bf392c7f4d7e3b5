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
#include <filesystem>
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
  size_t TemporaryFiles() const { return dir_.Temporaries().size(); }
  bool TemporaryFileExists() const { return TemporaryFiles() > 0; }

  // A FIFO that the test holds open for writing, so that a tool reading it never meets its end
  // while the test runs, however it opens it (Wine opens a FIFO without waiting for a writer).
  // Opened for reading too, so that the open itself need not wait for the tool.
  std::string EndlessInput(const char* name) {
    std::string fifo = dir_.Path(name);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    held_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(held_, 0) << std::strerror(errno);
    return fifo;
  }

  // Waits until the tool has made its temporary files (from then on it cannot finish without
  // the end of its input), interrupts it, and checks that it ended as the signal ends a process
  // and left neither a temporary file nor the output.
  void InterruptOnceMade(ToolProcess& pack, size_t temporaries, const std::string& output) {
    // A failed check leaves no tool waiting for its input: the test would wait for it for ever.
    struct Cleanup {
      ToolProcess& pack;
      int& held;
      ~Cleanup() {
        if (pack.Running()) kill(pack.pid(), SIGKILL);
        if (held >= 0) close(held);
        held = -1;
      }
    } cleanup{pack, held_};

    auto deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
    while (TemporaryFiles() < temporaries) {
      if (!pack.Running()) {
        ToolRun early = pack.Wait();
        FAIL() << "pack ended before it made its output, status " << early.status << ": "
               << early.err;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pack never made its output";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ASSERT_EQ(kill(pack.pid(), GetParam().number), 0);
    // The input does not end while the tool runs: only the interruption can end it.
    deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
    while (pack.Running()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pack went on after the signal";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(held_);
    held_ = -1;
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

  void SkipWhereTheSignalCannotReach() {
    RequireToolUnderTest();
    if (ToolRunsOnWindows() && GetParam().number != SIGINT)
      GTEST_SKIP() << "only Ctrl+C reaches a Windows program (Wine makes it of SIGINT)";
  }

  ScratchDir dir_;
  int held_ = -1;
};

TEST_P(SetupkitInterrupted, RemovesItsTemporaryFileAndEndsByTheSignal) {
  SkipWhereTheSignalCannotReach();
  if (IsSkipped()) return;
  std::string stub = dir_.Write("stub.exe", BuildGuiProgram(3000));
  std::string engine = dir_.Write("engine.dll", BuildPeImage());
  std::string data = EndlessInput("data.fifo");
  ASSERT_GE(held_, 0);
  std::string output = dir_.Path("out.exe");
  ToolProcess pack({"pack", "--stub", stub, "--engine", engine, "--data", data, "-o", output});
  ASSERT_GT(pack.pid(), 0);
  InterruptOnceMade(pack, 1, output);
}

// With --files the payload is a temporary file of its own beside the package made from it: an
// interruption while the package is made removes both.
TEST_P(SetupkitInterrupted, RemovesThePayloadItPackedFromAFolderToo) {
  SkipWhereTheSignalCannotReach();
  if (IsSkipped()) return;
  std::filesystem::create_directory(dir_.Path("tree"));
  dir_.Write("tree/readme.txt", BytesOf("read me"));
  std::string engine = dir_.Write("engine.dll", BuildPeImage());
  // The stub is read after the payload is written and the package's file made.
  std::string stub = EndlessInput("stub.fifo");
  ASSERT_GE(held_, 0);
  std::string output = dir_.Path("out.exe");
  ToolProcess pack({"pack", "--stub", stub, "--engine", engine, "--files", dir_.Path("tree"),
                    "--product", "Interrupted", "--version", "1.0", "-o", output});
  ASSERT_GT(pack.pid(), 0);
  InterruptOnceMade(pack, 2, output);
}

INSTANTIATE_TEST_SUITE_P(Signals, SetupkitInterrupted,
                         testing::Values(SignalCase{"INT", SIGINT}, SignalCase{"TERM", SIGTERM},
                                         SignalCase{"HUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
