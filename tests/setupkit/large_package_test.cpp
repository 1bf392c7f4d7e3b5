// setupkit on large inputs and in a tight process: sizes refused before any work, a package of
// hundreds of megabytes streamed in bounded memory, no threads to be had, progress on a
// terminal. Big files are sparse, so the tests stay cheap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bootstrap/core/trailer.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

Bytes ReadAt(const std::string& path, uint64_t at, size_t count) {
  Bytes bytes(count);
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t got = fd >= 0 ? pread(fd, bytes.data(), count, static_cast<off_t>(at)) : -1;
  if (fd >= 0) close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

uint64_t FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

class SetupkitLargeTest : public testing::Test {
 protected:
  void SetUp() override {
    stub_ = dir_.Write("stub.exe", BuildGuiProgram(4000));
    engine_ = dir_.Write("engine.dll", BuildPeImage());
  }
  ScratchDir dir_;
  std::string stub_, engine_;
};

// Memory far below what holding the data would take: a return to whole-file buffering fails.
constexpr uint64_t kToolMemory = 192 * kMiB;

// A sanitizer build of the tool reserves terabytes of address space for its shadow memory, so
// a limit on it cannot be set there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

TEST_F(SetupkitLargeTest, ThreeGigabytesOfDataAreRefusedBeforeAnythingIsRead) {
  std::string data = dir_.Path("data.bin");
  WriteSparse(data, 3 * 1024 * kMiB, {});
  RunSettings tight;
  if (kAddressSpaceLimited) tight.addressSpace = kToolMemory;
  ToolRun run = RunSetupkit(
      {"pack", "--stub", stub_, "--engine", engine_, "--data", data, "-o", dir_.Path("out.exe")},
      tight);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "the package would be at least ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "data 3221225472 bytes")) << run.err;
  EXPECT_TRUE(Contains(run.err, "the bootstrap reads at most 2 GiB - 1 (2147483647 bytes)"))
      << run.err;
  EXPECT_FALSE(FileExists(dir_.Path("out.exe")));

  // The same file as an engine, a stream to compress, or a package to inspect or extract.
  run = RunSetupkit({"pack", "--stub", stub_, "--engine", data, "-o", dir_.Path("out.exe")}, tight);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "for an engine of 3221225472 bytes")) << run.err;
  run = RunSetupkit({"compress", data, dir_.Path("out.lz")}, tight);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "is 3221225472 bytes; at most 2147483647 are accepted")) << run.err;
  run = RunSetupkit({"inspect", data}, tight);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the file is 3221225472 bytes; the bootstrap reads at most"))
      << run.err;
  run = RunSetupkit({"extract", data, "-o", dir_.Path("engine.out")}, tight);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"data.bin", "engine.dll", "stub.exe"}));
}

// 320 MiB of data, with marks at a few places, packed in a process allowed 192 MiB, then
// checked against the layout at those places and by inspect.
TEST_F(SetupkitLargeTest, StreamsHundredsOfMegabytesInBoundedMemory) {
  const uint64_t dataSize = 320 * kMiB;
  const std::vector<std::pair<uint64_t, Bytes>> marks = {{0, BytesOf("first bytes")},
                                                         {123456789, Filler(5000, 3)},
                                                         {dataSize - 9, BytesOf("last mark")}};
  std::string data = dir_.Path("data.bin");
  WriteSparse(data, dataSize, marks);
  std::string out = dir_.Path("out.exe");
  RunSettings tight;
  if (!kAddressSpaceLimited) GTEST_SKIP() << "no address-space limit for a sanitizer build";
  tight.addressSpace = kToolMemory;
  ToolRun run = RunSetupkit({"pack", "--stub", stub_, "--engine", engine_, "--data", data, "--name",
                             "data.pkg", "-o", out},
                            tight);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "progress or warnings where stderr is not a terminal";

  Bytes trailerBytes = ReadAt(out, FileSize(out) - kTrailerSize, kTrailerSize);
  ASSERT_EQ(trailerBytes.size(), size_t{kTrailerSize});
  PackageTrailer trailer;
  ParseTrailer(trailerBytes.data(), &trailer);
  EXPECT_EQ(trailer.EngineOffset, 4000u);
  EXPECT_EQ(trailer.PackageNameOffset, trailer.EngineField1 + dataSize);
  EXPECT_EQ(FileSize(out), trailer.PackageNameOffset + sizeof "data.pkg" + kTrailerSize);
  for (const auto& [at, bytes] : marks)
    EXPECT_EQ(ReadAt(out, trailer.EngineField1 + at, bytes.size()), bytes) << at;
  EXPECT_EQ(ReadAt(out, trailer.PackageNameOffset, sizeof "data.pkg"),
            Bytes(std::begin("data.pkg"), std::end("data.pkg")));

  run = RunSetupkit({"inspect", out}, tight);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{"data.bin", "engine.dll", "out.exe", "stub.exe"}));
}

// Under a process limit no thread can be started: the work is done on the calling one.
TEST_F(SetupkitLargeTest, CompressesWithoutThreadsWhenNoneCanBeStarted) {
  chmod(dir_.Path("").c_str(), 0777);  // written by nobody when the tests run as root
  Bytes input = Filler(600000, 5);
  for (size_t i = 0; i < input.size(); i += 7) input[i] = 'a';
  std::string in = dir_.Write("input.bin", input);
  RunSettings alone;
  alone.noMoreThreads = true;
  ToolRun run = RunSetupkit({"compress", in, dir_.Path("stream.lz")}, alone);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ExpandWithCore(ReadFileBytes(dir_.Path("stream.lz"))), input);

  // pack writes, takes its digests and reads back on the calling thread too: the same package.
  std::string data = dir_.Write("data.bin", Filler(3 * kMiB + 12345, 8));
  std::vector<std::string> pack = {"pack",  "--stub", stub_, "--engine",
                                   engine_, "--data", data,  "-o"};
  std::vector<std::string> packAlone = pack, packThreaded = pack;
  packAlone.push_back(dir_.Path("alone.exe"));
  packThreaded.push_back(dir_.Path("threaded.exe"));
  run = RunSetupkit(packAlone, alone);
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunSetupkit(packThreaded);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("alone.exe")), ReadFileBytes(dir_.Path("threaded.exe")));
}

TEST_F(SetupkitLargeTest, ShowsProgressOnATerminalOnly) {
  std::string data = dir_.Path("data.bin");
  WriteSparse(data, 80 * kMiB, {});
  RunSettings terminal;
  terminal.stderrTerminal = true;
  ToolRun run = RunSetupkit(
      {"pack", "--stub", stub_, "--engine", engine_, "--data", data, "-o", dir_.Path("out.exe")},
      terminal);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "setupkit: packing " + dir_.Path("out.exe") + ": ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "%")) << run.err;
  // Small work shows nothing even there.
  run = RunSetupkit({"pack", "--stub", stub_, "--engine", engine_, "-o", dir_.Path("small.exe")},
                    terminal);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
