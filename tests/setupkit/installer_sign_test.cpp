// pack --sign on an installer: the engine, the uninstaller and the installer signed in that
// order, through a pipe too, and nothing left when the command fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/setupkit/installer_cli_support.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using installer_cli::InstallerCliTest;

// The signer of these cases: a shell line that keeps a copy of each file it is given, numbered
// in the order given, says which it signs, and fails on the file numbered failAt (-1: never).
std::string CopyingSigner(const std::string& copies, int failAt) {
  const std::string folder = "'" + copies + "'";
  return "n=$(ls " + folder + " | wc -l); cp {} " + folder + "/$n && echo signing $n; [ $n -ne " +
         std::to_string(failAt) + " ]";
}

// The data region of a package as the inspector reports it.
Bytes DataRegion(const std::string& path) {
  ToolRun run = RunHostSetupkit({"inspect", path, "--json"});
  Bytes bytes = ReadFileBytes(path);
  const size_t field1 = nlohmann::json::parse(run.out)["engine_field1"];
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(field1), bytes.end() - 24);
}

// Signed in order: the engine DLL before it is compressed, the uninstaller (the same engine,
// its data region the mark of an uninstaller of the id), then the finished installer, which
// carries that uninstaller. The path reaches the command as one word, whatever it holds.
TEST_F(InstallerCliTest, SignsTheEngineTheUninstallerAndTheInstallerInThatOrder) {
  SKIP_ON_WINDOWS("the signer of the case is a POSIX shell line");
  const std::string folder = dir_.Path("it's \"odd\" $HOME & co");
  fs::create_directories(folder);
  fs::create_directories(dir_.Path("copies"));
  ToolRun run = RunSetupkit(
      {"pack", "--files", dir_.Path("tree"), "--level", "1", "--product", "Example", "--version",
       "1.0", "--sign", CopyingSigner(dir_.Path("copies"), -1), "-o", folder + "/setup.exe"},
      settings_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{"copies", "it's \"odd\" $HOME & co", "prefix", "tree"}));
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(folder)) made.push_back(entry.path().filename());
  EXPECT_EQ(made, std::vector<std::string>{"setup.exe"});
  EXPECT_EQ(ReadFileBytes(dir_.Path("copies/0")), engine_);
  const std::string mark = "setupkit-uninstaller 1\nid=Example\n";
  EXPECT_EQ(DataRegion(dir_.Path("copies/1")), BytesOf(mark));
  const Bytes installer = ReadFileBytes(folder + "/setup.exe");
  EXPECT_EQ(ReadFileBytes(dir_.Path("copies/2")), installer);
  Bytes stored = ReadFileBytes(dir_.Path("copies/1"));
  for (uint8_t& byte : stored) byte = static_cast<uint8_t>(~byte);
  EXPECT_NE(std::search(installer.begin(), installer.end(), stored.begin(), stored.end()),
            installer.end())
      << "the installer carries the uninstaller that was signed";
}

// A signed installer goes to standard output too, in place: through a pipe, and appended to a
// file, which a rename over the name could not do.
TEST_F(InstallerCliTest, ASignedInstallerGoesToStandardOutput) {
  SKIP_ON_WINDOWS("the signer of the case is a POSIX shell line");
  fs::create_directories(dir_.Path("copies"));
  const std::vector<std::string> args = {
      "pack",      "--files",    dir_.Path("tree"),
      "--product", "Example",    "--version",
      "1.0",       "--sign",     CopyingSigner(dir_.Path("copies"), -1),
      "-o",        "/dev/stdout"};
  RunSettings piped = settings_;
  piped.stdoutPipe = true;
  ToolRun run = RunSetupkit(args, piped);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == ReadFileBytes(dir_.Path("copies/2")));
  const std::string appended = dir_.Write("appended.bin", BytesOf("kept\n"));
  RunSettings appending = settings_;
  appending.stdoutAppend = appended;
  fs::remove_all(dir_.Path("copies"));
  fs::create_directories(dir_.Path("copies"));
  run = RunSetupkit(args, appending);
  ASSERT_EQ(run.status, 0) << run.err;
  Bytes expected = BytesOf("kept\n");
  Bytes installer = ReadFileBytes(dir_.Path("copies/2"));
  expected.insert(expected.end(), installer.begin(), installer.end());
  EXPECT_TRUE(ReadFileBytes(appended) == expected);
}

// A signing command that fails, at any of the three files, or that leaves no file stops pack
// with its output and status, and leaves no installer and no temporary file.
TEST_F(InstallerCliTest, ASigningCommandThatFailsLeavesNothing) {
  SKIP_ON_WINDOWS("the signers of the case are POSIX shell lines");
  struct Case {
    const char* label;
    std::string command;
    const char* text;
  };
  const std::string copies = dir_.Path("copies");
  for (const Case& c : {
           Case{"on the engine", CopyingSigner(copies, 0),
                "the signing command failed on the engine DLL with exit status 1"},
           Case{"on the uninstaller", CopyingSigner(copies, 1),
                "failed on the uninstaller with exit status 1"},
           Case{"on the installer", CopyingSigner(copies, 2),
                "failed on the installer with exit status 1"},
           Case{"with its own status", "echo no key for {} >&2; exit 7",
                "with exit status 7: echo no key for {} >&2; exit 7\nno key for "},
           Case{"leaving no file", "rm {}", "the signing command left no file at "},
       }) {
    SCOPED_TRACE(c.label);
    fs::remove_all(copies);
    fs::create_directories(copies);
    ToolRun run = Pack({"--product", "Example", "--version", "1.0", "--sign", c.command});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, c.text)) << run.err;
    EXPECT_EQ(dir_.List(), (std::vector<std::string>{"copies", "prefix", "tree"}));
  }
}

// On Windows the command is a line for cmd.exe: {} comes quoted through a variable, so that a
// folder named with cmd's own characters (%, &, ^) stays one word, and the status comes back.
TEST_F(InstallerCliTest, SignsThroughTheWindowsShell) {
  if (!ToolRunsOnWindows()) GTEST_SKIP() << "the signers of the case are lines for cmd.exe";
  const std::string folder = dir_.Path("odd 100% & ^co");
  fs::create_directories(folder);
  const std::string log = ToolPath(dir_.Path("signed.log"));
  ToolRun run = RunSetupkit(
      {"pack", "--files", ToolPath(dir_.Path("tree")), "--level", "1", "--product", "Example",
       "--version", "1.0", "--sign", "echo {}>>\"" + log + "\" && type {} >NUL", "-o",
       ToolPath(folder + "/setup.exe")},
      settings_);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::string text = ReadFileText(dir_.Path("signed.log"));
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << text;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].rfind("\"" + ToolPath(folder) + "\\.setupkit-", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(i == 0 ? ".dll\"" : ".exe\""), std::string::npos) << lines[i];
  }
  EXPECT_TRUE(fs::exists(folder + "/setup.exe"));

  run =
      Pack({"--product", "Example", "--version", "1.0", "--sign", "echo refusing {} & exit /b 7"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "with exit status 7: echo refusing {} & exit /b 7")) << run.err;
  EXPECT_TRUE(Contains(run.err, "refusing \"")) << run.err;
  EXPECT_FALSE(fs::exists(dir_.Path("setup.exe")));
}

}  // namespace
