// How the built setupkit meets the files around it: standard output wherever it leads, inputs
// that cannot seek, files past 2 GiB, names any code page lacks, and paths past the 259
// characters of a plain Windows path. The cases run against both builds where both can meet them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "bootstrap/core/trailer.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/codec/encoder.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

class SetupkitFileIo : public testing::Test {
 protected:
  void SetUp() override {
    RequireToolUnderTest();
    stub_ = dir_.Write("stub.exe", BuildGuiProgram(3000));
    engine_ = dir_.Write("engine.dll", BuildPeImage());
  }
  std::vector<std::string> Pack(const std::string& output) const {
    return {"pack", "--stub", stub_, "--engine", engine_, "-o", output};
  }
  // Entries of the scratch directory whose names start as temporary files' do.
  std::vector<std::string> Leftovers() const { return dir_.Temporaries(); }
  ScratchDir dir_;
  std::string stub_, engine_;
};

// Standard output is written where it stands: through a pipe, and appended to a file that
// already holds something. The summary then goes to stderr.
TEST_F(SetupkitFileIo, WritesStandardOutputInPlaceWhateverItIs) {
  SKIP_ON_WINDOWS("no /dev/stdout");
  ASSERT_EQ(RunSetupkit(Pack(dir_.Path("file.exe"))).status, 0);
  const Bytes package = ReadFileBytes(dir_.Path("file.exe"));
  const Bytes engine = BuildPeImage();
  ASSERT_EQ(RunSetupkit({"compress", engine_, dir_.Path("stream.lz")}).status, 0);
  struct Case {
    std::vector<std::string> args;
    Bytes written;
  };
  for (const Case& c : {Case{Pack("/dev/stdout"), package},
                        Case{{"expand", dir_.Path("stream.lz"), "/dev/stdout"}, engine},
                        Case{{"extract", dir_.Path("file.exe"), "-o", "/dev/stdout"}, engine}}) {
    RunSettings piped;
    piped.stdoutPipe = true;
    ToolRun run = RunSetupkit(c.args, piped);
    ASSERT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
    EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == c.written)
        << c.args[0] << " through a pipe";

    std::string appended = dir_.Write("appended.bin", BytesOf("kept\n"));
    RunSettings appending;
    appending.stdoutAppend = appended;
    run = RunSetupkit(c.args, appending);
    ASSERT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
    Bytes expected = BytesOf("kept\n");
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    EXPECT_TRUE(ReadFileBytes(appended) == expected) << c.args[0] << " appended";
  }
  EXPECT_TRUE(Leftovers().empty());
}

// A package is read from its end: a pipe cannot be, and is named as such rather than as a
// short file.
TEST_F(SetupkitFileIo, SaysThatAPipeCannotSeek) {
  SKIP_ON_WINDOWS("a FIFO");
  signal(SIGPIPE, SIG_IGN);  // the tool may close its end before the package is all written
  ASSERT_EQ(RunSetupkit(Pack(dir_.Path("package.exe"))).status, 0);
  const Bytes package = ReadFileBytes(dir_.Path("package.exe"));
  std::string fifo = dir_.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"inspect", fifo},
                                               {"inspect", fifo, "--json"},
                                               {"extract", fifo, "-o", dir_.Path("engine.dll")}}) {
    // The open of either end waits for the other, so the writer starts however late the tool opens.
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      if (write(fd, package.data(), package.size()) < 0) {
      }
      close(fd);
    });
    ToolRun run = RunSetupkit(args);
    writer.join();
    EXPECT_EQ(run.status, 1) << args.back();
    EXPECT_TRUE(Contains(run.err, fifo + ": cannot seek: a package is read from its end"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "fewer than")) << run.err;
  }
  EXPECT_EQ(ReadFileBytes(dir_.Path("engine.dll")), BuildPeImage())
      << "the failed extract changed its output";
}

// A sound package stretched to size bytes: its head at the start, its trailer at the end, zero
// between (sparse, so cheap). Past 2 GiB - 1 the bootstrap cannot read it, and both tools say
// that, with the same size, whatever the trailer and the search would give.
struct SizeCase {
  const char* name;
  uint64_t size;
  bool readable;
};

class SetupkitFileSize : public SetupkitFileIo, public testing::WithParamInterface<SizeCase> {};

TEST_P(SetupkitFileSize, GivesTheSameAnswerOnBothToolsAtEverySize) {
  const SizeCase& c = GetParam();
  std::string small = dir_.Path("small.exe");
  ASSERT_EQ(RunSetupkit(Pack(small)).status, 0);
  Bytes package = ReadFileBytes(small);
  Bytes head(package.begin(), package.end() - kTrailerSize);
  Bytes trailer(package.end() - kTrailerSize, package.end());
  std::string big = dir_.Path("big.exe");
  WriteSparse(big, c.size, {{0, head}, {c.size - kTrailerSize, trailer}});

  ToolRun text = RunSetupkit({"inspect", big});
  ToolRun json = RunSetupkit({"inspect", big, "--json"});
  ToolRun extract = RunSetupkit({"extract", big, "-o", dir_.Path("engine.out")});
  ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
  nlohmann::json report = nlohmann::json::parse(json.out);
  if (c.readable) {
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_EQ(report["file_size"], c.size);
    EXPECT_EQ(report["trailer_offset"], c.size - kTrailerSize);
    EXPECT_EQ(report["engine_exports_setup"], true);
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(ReadFileBytes(dir_.Path("engine.out")), BuildPeImage());
    return;
  }
  const std::string says = ToolPath(big) + ": the file is " + std::to_string(c.size) +
                           " bytes; the bootstrap reads at most 2 GiB - 1 (2147483647 bytes)";
  for (const ToolRun& run : {text, json, extract}) {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, says)) << run.err;
  }
  EXPECT_EQ(report["status"], 1);
  EXPECT_TRUE(Contains(report["error"].get<std::string>(), says)) << json.out;
  EXPECT_FALSE(FileExists(dir_.Path("engine.out")));
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SetupkitFileSize,
                         testing::Values(SizeCase{"Largest", 2048 * kMiB - 1, true},
                                         SizeCase{"TwoGiBAnd100", 2048 * kMiB + 100, false},
                                         SizeCase{"TwoAndAHalfGiB", 2560 * kMiB, false},
                                         SizeCase{"FourGiBAnd5000", 4096 * kMiB + 5000, false}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.name);
                         });

// Names in letters that no one code page holds (Polish, Cyrillic, Greek), in a directory named
// so too: every command reads and writes them, and the messages name them as given.
TEST_F(SetupkitFileIo, TakesNamesInAnyLetters) {
  std::string folder = dir_.Path("Łódź-Москва-Αθήνα");
  std::filesystem::create_directories(folder);
  std::string stub = folder + "/заглушка.exe", engine = folder + "/μηχανή.dll",
              data = folder + "/dane-ąę.bin";
  std::filesystem::copy_file(stub_, stub);
  std::filesystem::copy_file(engine_, engine);
  WriteFileBytes(data, Filler(5000, 3));
  std::string package = folder + "/пакет.exe";
  ToolRun run =
      RunSetupkit({"pack", "--stub", stub, "--engine", engine, "--data", data, "-o", package});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, ToolPath(package) + ": ")) << run.out;
  run = RunSetupkit({"inspect", package});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, ToolPath(package))) << run.out;
  ASSERT_EQ(RunSetupkit({"extract", package, "-o", folder + "/wyjście.dll"}).status, 0);
  EXPECT_EQ(ReadFileBytes(folder + "/wyjście.dll"), BuildPeImage());
  ASSERT_EQ(RunSetupkit({"compress", engine, folder + "/поток.lz"}).status, 0);
  ASSERT_EQ(RunSetupkit({"expand", folder + "/поток.lz", folder + "/назад.dll"}).status, 0);
  EXPECT_EQ(ReadFileBytes(folder + "/назад.dll"), BuildPeImage());
  run = RunSetupkit({"inspect", folder + "/нет.exe"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, ToolPath(folder + "/нет.exe") + ": cannot open")) << run.err;
}

// A directory path of the given length as the tool under test sees it, made of components of
// at most 100 characters under the scratch directory.
std::string DirectoryOfLength(const ScratchDir& dir, size_t length) {
  std::string path = dir.Path("d");
  while (ToolPath(path).size() < length) path += ToolPath(path).size() % 100 == 99 ? '/' : 'd';
  if (path.back() == '/') path.back() = 'd';
  std::filesystem::create_directories(path);
  return path;
}

// Directories whose paths, with the temporary file's name in them, pass the 259 characters of a
// plain Windows path (244 does with ".setupkit-XXXXXX"), and paths far past it: every command
// writes there, leaves nothing beside its output, and a failure there leaves nothing either.
class SetupkitLongPath : public SetupkitFileIo, public testing::WithParamInterface<size_t> {};

TEST_P(SetupkitLongPath, WritesAndReadsThereAndLeavesNothingBehind) {
  std::string folder = DirectoryOfLength(dir_, GetParam());
  std::string package = folder + "/package.exe";
  ToolRun run = RunSetupkit(Pack(package));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(RunSetupkit({"inspect", package}).status, 0);
  ASSERT_EQ(RunSetupkit({"extract", package, "-o", folder + "/engine.dll"}).status, 0);
  EXPECT_EQ(ReadFileBytes(folder + "/engine.dll"), BuildPeImage());
  ASSERT_EQ(RunSetupkit({"compress", engine_, folder + "/stream.lz"}).status, 0);
  ASSERT_EQ(RunSetupkit({"expand", folder + "/stream.lz", folder + "/back.dll"}).status, 0);
  EXPECT_EQ(ReadFileBytes(folder + "/back.dll"), BuildPeImage());

  // A refusal comes after the temporary file was made: it goes again.
  run = RunSetupkit({"pack", "--stub", stub_, "--engine", stub_, "-o", folder + "/refused.exe"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "refused as engine")) << run.err;
  EXPECT_FALSE(FileExists(folder + "/refused.exe"));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind(".setupkit-", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Lengths, SetupkitLongPath,
                         testing::Values(size_t{244}, size_t{259}, size_t{300}, size_t{600}),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::to_string(info.param);
                         });

}  // namespace
