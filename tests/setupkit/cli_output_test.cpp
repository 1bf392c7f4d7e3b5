// The files the built setupkit writes: long names, modes, the path forms users write, symbolic
// links, and the same bytes from the Windows build as from the host tool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "tests/setupkit/cli_fixture.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/codec/encoder.h"
#include "tools/package/package_writer.h"

namespace {

// Every command that writes a file, with its output at the given path. The inputs are those of
// SetupkitCliTest::MakePackage, and "stream.lz", the engine's stream.
struct WritingCommand {
  const char* name;
  std::vector<std::string> (*args)(const ScratchDir& dir, const std::string& output);
};

class SetupkitOutput : public SetupkitCliTest, public testing::WithParamInterface<WritingCommand> {
 protected:
  void SetUp() override {
    SetupkitCliTest::SetUp();
    MakePackage();
    dir_.Write("stream.lz", setupkit::CompressOptimal(engine_));
  }
  ToolRun Write(const std::string& output) { return RunSetupkit(GetParam().args(dir_, output)); }
  // Entries of the scratch directory that a run left behind, such as temporary files.
  std::vector<std::string> Leftovers() const { return dir_.Temporaries(); }
};

// The longest output name that fits: a whole name (255 bytes on POSIX, 255 characters on
// Windows), however long the path becomes.
TEST_P(SetupkitOutput, TakesAnOutputNameAsLongAsTheSystemAllows) {
  size_t longest = 255;
  std::string output = dir_.Path(std::string(longest - 4, 'n') + ".out");
  ToolRun run = Write(output);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(ReadFileBytes(output).empty());
  EXPECT_TRUE(Leftovers().empty());
}

TEST_P(SetupkitOutput, KeepsTheModeOfTheFileItReplacesAndGivesANewOneTheUsualMode) {
  SKIP_ON_WINDOWS("file modes");
  mode_t mask = umask(0);
  umask(mask);
  std::string fresh = dir_.Path("fresh.bin");
  ToolRun run = Write(fresh);
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat created {};
  ASSERT_EQ(stat(fresh.c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 07777, 0666 & ~mask) << "not the private mode of the temporary file";

  std::string output = dir_.Write("out.bin", BytesOf("old"));
  for (mode_t mode : {0755, 0640, 0444}) {
    ASSERT_EQ(chmod(output.c_str(), mode), 0);
    ToolRun run = Write(output);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(ReadFileBytes(output), BytesOf("old"));
    WriteFileBytes(output, BytesOf("old"));
  }
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SetupkitOutput,
    testing::Values(
        WritingCommand{"Pack",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {
                             "pack", "--stub", d.Path("stub.exe"), "--engine", d.Path("engine.dll"),
                             "-o",   o};
                       }},
        WritingCommand{"Extract",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {"extract", d.Path("good.exe"), "-o", o};
                       }},
        WritingCommand{"Compress",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {"compress", d.Path("engine.dll"), o};
                       }},
        WritingCommand{"Expand",
                       [](const ScratchDir& d, const std::string& o) -> std::vector<std::string> {
                         return {"expand", d.Path("stream.lz"), o};
                       }}),
    [](const testing::TestParamInfo<WritingCommand>& info) {
      return std::string(info.param.name);
    });

// Output paths as users write them: relative, and on Windows also with forward slashes or with a
// drive and no directory. The output lands where the path says with no temporary file left, and
// a missing directory is named as the user wrote it.
TEST_F(SetupkitCliTest, TakesOutputPathsInTheFormsUsersWrite) {
  std::string input = dir_.Write("input.bin", engine_);
  std::string relative = std::filesystem::relative(dir_.Path("x")).parent_path().string() + "/";
  std::vector<std::string> directories = {ToolPath(relative)};
  if (ToolRunsOnWindows()) {
    directories.push_back("Z:" + dir_.Path(""));       // Z:/work/.../ with forward slashes
    directories.push_back("Z:" + ToolPath(relative));  // drive Z's current directory
  }
  for (const std::string& directory : directories) {
    ToolRun run = RunSetupkit({"compress", input, directory + "out.lz"});
    ASSERT_EQ(run.status, 0) << directory << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(dir_.Path("out.lz")), setupkit::CompressOptimal(engine_)) << directory;
    for (const std::string& name : dir_.List())
      EXPECT_NE(name.rfind(".setupkit-", 0), 0u) << directory;
    std::remove(dir_.Path("out.lz").c_str());

    std::string missing = directory + "missing";
    run = RunSetupkit({"compress", input, missing + (ToolRunsOnWindows() ? "\\" : "/") + "out.lz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot create in " + missing + ":")) << run.err;
  }
}

// An output that is a symbolic link is written through: the file the links lead to gets the new
// contents (and keeps its mode), the links stay as they were. Paths starting with "@" are in the
// scratch directory; the others are link texts as they stand.
struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
  const char* written;  // the file that must end up with the stream; null: refused
};

class SetupkitLinkedOutput : public SetupkitCliTest,
                             public testing::WithParamInterface<LinkCase> {};

TEST_P(SetupkitLinkedOutput, IsWrittenThroughToItsTarget) {
  SKIP_ON_WINDOWS("symbolic links");
  const LinkCase& c = GetParam();
  std::filesystem::create_directories(dir_.Path("real"));
  std::filesystem::create_directories(dir_.Path("sub"));
  std::string target = dir_.Write("real/target.lz", BytesOf("old"));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  auto resolve = [&](const std::string& path) {
    return path[0] == '@' ? dir_.Path(path.substr(1)) : path;
  };
  for (const auto& [link, text] : c.links)
    std::filesystem::create_symlink(resolve(text), dir_.Path(link));
  std::string input = dir_.Write("input.bin", engine_);

  ToolRun run = RunSetupkit({"compress", input, dir_.Path("out.lz")});
  for (const auto& link : c.links)
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path(link.first)))
        << link.first << " was replaced";
  std::vector<std::string> names;
  for (const std::string& folder : {std::string("."), std::string("real"), std::string("sub")})
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(folder)))
      names.push_back(entry.path().filename().string());
  for (const std::string& name : names)
    EXPECT_NE(name.rfind(".setupkit-", 0), 0u) << name << " was left";
  if (!c.written) {
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot follow the link")) << run.err;
    EXPECT_EQ(ReadFileBytes(target), BytesOf("old"));
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path(c.written)), setupkit::CompressOptimal(engine_));
  if (std::string(c.written) == "real/target.lz") {
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitLinkedOutput,
    testing::Values(
        LinkCase{"Absolute", {{"out.lz", "@real/target.lz"}}, "real/target.lz"},
        LinkCase{"RelativeToItsDirectory", {{"out.lz", "real/target.lz"}}, "real/target.lz"},
        // The second link is relative to sub/, where it lies, not to the first link's place.
        LinkCase{"ChainAcrossDirectories",
                 {{"out.lz", "sub/mid.lz"}, {"sub/mid.lz", "../real/target.lz"}},
                 "real/target.lz"},
        LinkCase{"ToAFileNotYetThere", {{"out.lz", "real/new.lz"}}, "real/new.lz"},
        LinkCase{"Loop", {{"out.lz", "loop.lz"}, {"loop.lz", "out.lz"}}, nullptr}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The Windows build and the host tool, given the same inputs, write the same bytes: packages,
// streams, expanded engines and the JSON report.
TEST_F(SetupkitCliTest, TheWindowsBuildWritesWhatTheHostToolWrites) {
  if (!ToolRunsOnWindows())
    GTEST_SKIP() << "compares the Windows build with the host tool; runs as win32.*";
  std::string dll = WineDll("version.dll");
  Bytes engine = dll.empty() ? engine_ : ReadFileBytes(dll);  // a real one makes the encoder work
  std::string stub = dir_.Write("stub.exe", Filler(3000));
  std::string enginePath = dir_.Write("engine.dll", engine);
  std::string data = dir_.Write("data.bin", Filler(70000, 11));
  struct Output {
    std::vector<std::string> args;  // the output's name is last, or "-" for standard output
  };
  const std::vector<Output> outputs = {
      {{"pack", "--stub", stub, "--engine", enginePath, "--data", data, "--name", "sub\\data.pkg",
        "--field2", "141164", "--no-check", "-o", "package.exe"}},
      {{"compress", enginePath, "stream.lz"}},
      {{"expand", "@stream.lz", "expanded.bin"}},
      {{"extract", "@package.exe", "-o", "extracted.dll"}},
      {{"inspect", "@package.exe", "--json", "-"}},
  };
  for (const char* tool : {"host", "windows"}) {
    std::filesystem::create_directories(dir_.Path(tool));
    for (Output output : outputs) {
      std::string name = output.args.back();
      output.args.pop_back();
      for (std::string& arg : output.args)
        if (arg[0] == '@') arg = dir_.Path(std::string(tool) + "/" + arg.substr(1));
      if (name != "-") output.args.push_back(dir_.Path(std::string(tool) + "/" + name));
      ToolRun run =
          std::string(tool) == "host" ? RunHostSetupkit(output.args) : RunSetupkit(output.args);
      int expected =
          output.args[0] == "inspect" && !dll.empty() ? 1 : 0;  // no "Setup" in a Wine DLL
      ASSERT_EQ(run.status, expected) << tool << " " << output.args[0] << ": " << run.err;
      if (name == "-") WriteFileBytes(dir_.Path(std::string(tool) + "/stdout"), BytesOf(run.out));
    }
  }
  for (const char* name : {"package.exe", "stream.lz", "expanded.bin", "extracted.dll", "stdout"}) {
    Bytes host = ReadFileBytes(dir_.Path(std::string("host/") + name));
    EXPECT_FALSE(host.empty()) << name;
    EXPECT_TRUE(host == ReadFileBytes(dir_.Path(std::string("windows/") + name)))
        << name << " differs";
  }
  EXPECT_EQ(ReadFileBytes(dir_.Path("host/expanded.bin")), engine);
}

}  // namespace
