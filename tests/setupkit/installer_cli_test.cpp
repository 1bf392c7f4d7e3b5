// pack --files as an installer: without --engine and --stub the install engine and the stub for
// the scope come from the prefix the tool lies in, and the fields reach the payload's header.
// The tool under test is copied into a prefix of the test's own, with parts made for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/pe/pe_image.h"

namespace {

namespace fs = std::filesystem;

class InstallerCliTest : public testing::Test {
 protected:
  void SetUp() override {
    RequireToolUnderTest();
    if (HasFatalFailure() || IsSkipped()) return;
    fs::create_directories(dir_.Path("prefix/bin"));
    fs::create_directories(dir_.Path("prefix/share/setupkit"));
    const std::string tool = ToolUnderTestPath();
    settings_.copy = dir_.Path("prefix/bin/" + fs::path(tool).filename().string());
    fs::copy_file(tool, settings_.copy);
    fs::permissions(settings_.copy, fs::perms::owner_all, fs::perm_options::add);
    dir_.Write("prefix/share/setupkit/setup-user.exe", userStub_);
    dir_.Write("prefix/share/setupkit/setup-admin.exe", adminStub_);
    dir_.Write("prefix/share/setupkit/install_engine.dll", engine_);
    fs::create_directories(dir_.Path("tree/bin"));
    dir_.Write("tree/bin/app.exe", Filler(3000));
    dir_.Write("tree/readme.txt", BytesOf("Read me.\r\n"));
  }

  // At level 1: these cases are about the parts and the fields, not the compression.
  ToolRun Pack(std::vector<std::string> options) {
    std::vector<std::string> args = {"pack", "--files", dir_.Path("tree"),     "--level",
                                     "1",    "-o",      dir_.Path("setup.exe")};
    args.insert(args.end(), options.begin(), options.end());
    return RunSetupkit(args, settings_);
  }

  // What inspect --json says of the package, by the host tool.
  nlohmann::json Inspect() {
    ToolRun run = RunHostSetupkit({"inspect", dir_.Path("setup.exe"), "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  }

  // Whether the package begins with stub: every byte of it but the CheckSum field, which pack
  // fills in.
  bool BeginsWith(const std::string& path, const Bytes& stub) {
    Bytes bytes = ReadFileBytes(path);
    if (bytes.size() < stub.size()) return false;
    const uint64_t checksum = setupkit::ParsePeImage(stub).checksumOffset;
    for (size_t i = 0; i < stub.size(); ++i)
      if (bytes[i] != stub[i] && !(checksum != 0 && i >= checksum && i < checksum + 4))
        return false;
    return true;
  }

  ScratchDir dir_;
  RunSettings settings_;
  const Bytes userStub_ = BuildGuiProgram(1024);
  const Bytes adminStub_ = BuildGuiProgram(2048);
  const Bytes engine_ = BuildPeImage();
};

TEST_F(InstallerCliTest, TakesTheEngineAndTheStubForTheScopeFromItsPrefix) {
  ToolRun run = Pack({"--product", "Example App", "--version", "1.2.3", "--publisher",
                      "Example Makers", "--shortcut", "App=bin\\app.exe", "--run", "bin\\app.exe"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(BeginsWith(dir_.Path("setup.exe"), userStub_));
  nlohmann::json report = Inspect();
  EXPECT_EQ(report["engine_size"], engine_.size());
  const nlohmann::json& fields = report["payload"]["fields"];
  EXPECT_EQ(fields["product"], "Example App");
  EXPECT_EQ(fields["version"], "1.2.3");
  EXPECT_EQ(fields["publisher"], "Example Makers");
  EXPECT_EQ(fields["id"], "Example App");
  EXPECT_EQ(fields["scope"], "user");
  EXPECT_EQ(fields["arch"], "x86");
  EXPECT_EQ(fields["shortcuts"], nlohmann::json::array({"App=bin\\app.exe"}));
  EXPECT_EQ(fields["run"], "bin\\app.exe");
  EXPECT_EQ(report["payload"]["files"], 2);

  run = Pack({"--product", "Example App", "--version", "1.2.3", "--id", "Example.App", "--scope",
              "machine", "--arch", "x64"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(BeginsWith(dir_.Path("setup.exe"), adminStub_));
  report = Inspect();
  EXPECT_EQ(report["payload"]["fields"]["id"], "Example.App");
  EXPECT_EQ(report["payload"]["fields"]["scope"], "machine");
  EXPECT_EQ(report["payload"]["fields"]["arch"], "x64");
}

// After the package line, what the user got: the product, the scope and its elevation, the
// folder it installs into, the shortcuts, the size and the silent command line.
TEST_F(InstallerCliTest, SaysWhatTheInstallerIs) {
  struct Case {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{"user",
                {"--product", "Example App", "--version", "1.2.3", "--publisher", "Example Makers",
                 "--shortcut", "App=bin\\app.exe"},
                {"installer:     Example App 1.2.3 by Example Makers\n",
                 "uninstall id:  Example App\n",
                 "scope:         user, for this user: no elevation (setup-user.exe)\n",
                 "installs into: %LOCALAPPDATA%\\Programs\\Example App",
                 "shortcut:      App=bin\\app.exe", "silent:        setup.exe /S\n"}},
           Case{"machine x64",
                {"--product", "Example", "--version", "2", "--id", "Example.App", "--scope",
                 "machine", "--arch", "x64"},
                {"installer:     Example 2\n", "uninstall id:  Example.App\n",
                 "machine, for all users: asks for elevation (setup-admin.exe)",
                 "installs into: %ProgramW6432%\\Example"}},
           Case{"tasks",
                {"--product", "Example", "--version", "2", "--path", "bin", "--associate",
                 ".exa=Example.Doc=Example document=bin\\app.exe", "--protocol",
                 "example=bin\\app.exe", "--desktop-shortcut", "Example=bin\\app.exe"},
                {"adds to Path:  bin (the user's Path)\n",
                 "opens files:   .exa=Example.Doc=Example document=bin\\app.exe\n",
                 "opens URLs:    example=bin\\app.exe\n",
                 "desktop:       Example=bin\\app.exe (a choice; /NODESKTOP skips it)\n"}},
       }) {
    SCOPED_TRACE(c.label);
    ToolRun run = Pack(c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(run.out, line)) << run.out;
    EXPECT_TRUE(Contains(
        run.out,
        "size:          " + std::to_string(fs::file_size(dir_.Path("setup.exe"))) + " bytes\n"))
        << run.out;
  }
  // A payload for an engine of the author's own is no installer of this kit's.
  ToolRun run = Pack({"--engine", dir_.Write("own.dll", BuildPeImage()), "--product", "Example",
                      "--version", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Contains(run.out, "installer:")) << run.out;
}

// The help leads with making an installer: the command first, then pack's installer options
// before the package's own and the compression tuning.
TEST_F(InstallerCliTest, TheHelpLeadsWithTheInstaller) {
  ToolRun run = RunSetupkit({"--help"}, settings_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Make an installer of a folder: setupkit pack --files DIR", 0), 0u)
      << run.out;
  run = RunSetupkit({"pack", "--help"}, settings_);
  ASSERT_EQ(run.status, 0) << run.err;
  size_t last = 0;
  for (const char* option :
       {"--files", "--product", "--version", "--publisher", "--id", "--scope", "--shortcut",
        "-o,--output", "--stub", "--engine", "--level", "--encoder"}) {
    const size_t at = run.out.find(std::string("  ") + option + " ");
    ASSERT_NE(at, std::string::npos) << option << "\n" << run.out;
    EXPECT_GT(at, last) << option << " is out of order\n" << run.out;
    last = at;
  }
}

TEST_F(InstallerCliTest, AGivenEngineOrStubIsUsedInstead) {
  const std::string engine = dir_.Write("own.dll", BuildPeImage());
  const std::string stub = dir_.Write("own.exe", BuildGuiProgram(4096));
  fs::remove(dir_.Path("prefix/share/setupkit/install_engine.dll"));
  ToolRun run = Pack({"--engine", engine, "--stub", stub});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(BeginsWith(dir_.Path("setup.exe"), ReadFileBytes(stub)));
  EXPECT_EQ(Inspect()["payload"]["fields"]["product"], "");
}

// Each refusal names the option and the fix, and leaves no package and no temporary file.
TEST_F(InstallerCliTest, RefusesWhatCannotMakeAnInstaller) {
  struct Case {
    const char* label;
    std::vector<std::string> options;
    const char* removed;  // a part taken out of the prefix first, or null
    int status;
    const char* text;
  };
  const std::vector<std::string> product = {"--product", "Example", "--version", "1.0"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), product.begin(), product.end());
    return more;
  };
  for (const Case& c : {
           Case{"no version", {"--product", "Example"}, nullptr, 2, "give --product and --version"},
           Case{"bad version",
                {"--product", "Example", "--version", "one"},
                nullptr,
                2,
                "--version \"one\": not a dotted number"},
           Case{"shortcut to no file", with({"--shortcut", "App=bin\\gone.exe"}), nullptr, 2,
                "has no file \"bin\\gone.exe\""},
           Case{"run outside the tree", with({"--run", "..\\app.exe"}), nullptr, 2,
                "--run \"..\\app.exe\""},
           Case{"id not a key name", with({"--id", "A\\B"}), nullptr, 2,
                "--id \"A\\B\": not a valid registry key name"},
           Case{"path to no folder", with({"--path", "tools"}), nullptr, 2,
                "--path \"tools\": the folder of --files has no folder \"tools\""},
           Case{"path to a file", with({"--path", "readme.txt"}), nullptr, 2, "has no folder"},
           Case{"path outside the tree", with({"--path", "..\\bin"}), nullptr, 2,
                "--path \"..\\bin\": "},
           Case{"extension without a dot",
                with({"--associate", "txt=Example.Text=Text=bin\\app.exe"}), nullptr, 2,
                "the extension must be '.'"},
           Case{"ProgId that nests a key",
                with({"--associate", ".txt=Example\\Text=Text=bin\\app.exe"}), nullptr, 2,
                "the ProgId must be a letter"},
           Case{"association without its program", with({"--associate", ".txt=Example.Text=Text"}),
                nullptr, 2, "give .ext=ProgId=Description=relative\\app.exe"},
           Case{"association to no file",
                with({"--associate", ".txt=Example.Text=Text=bin\\gone.exe"}), nullptr, 2,
                "has no file \"bin\\gone.exe\""},
           Case{"the same extension twice",
                with({"--associate", ".txt=A.Text=Text=bin\\app.exe", "--associate",
                      ".TXT=B.Text=Text=bin\\app.exe"}),
                nullptr, 2, "\".TXT\" is given already"},
           Case{"protocol not a URI scheme", with({"--protocol", "1app=bin\\app.exe"}), nullptr, 2,
                "the protocol must be a URI scheme"},
           Case{"protocol with a backslash", with({"--protocol", "a\\b=bin\\app.exe"}), nullptr, 2,
                "the protocol must be a URI scheme"},
           Case{"desktop shortcut to no file", with({"--desktop-shortcut", "App=bin\\gone.exe"}),
                nullptr, 2, "--desktop-shortcut \"App=bin\\gone.exe\""},
           Case{"component of no folder", with({"--component", "docs=Docs=doc"}), nullptr, 2,
                "has no folder \"doc\""},
           Case{"two components of one folder",
                with({"--component", "a=A=bin", "--component", "b=B=BIN=optional"}), nullptr, 2,
                "its folder is another component's"},
           Case{"component id with a comma", with({"--component", "a,b=A=bin"}), nullptr, 2,
                "the id must be letters"},
           Case{"no install engine", product, "install_engine.dll", 1, "no install_engine.dll in "},
           Case{"no stub for the scope", with({"--scope", "machine"}), "setup-admin.exe", 1,
                "give --stub"},
       }) {
    SCOPED_TRACE(c.label);
    if (c.removed)
      fs::rename(dir_.Path(std::string("prefix/share/setupkit/") + c.removed),
                 dir_.Path("removed"));
    ToolRun run = Pack(c.options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.text)) << run.err;
    std::vector<std::string> left = {"prefix", "tree"};
    if (c.removed) left = {"prefix", "removed", "tree"};
    EXPECT_EQ(dir_.List(), left);
    if (c.removed)
      fs::rename(dir_.Path("removed"),
                 dir_.Path(std::string("prefix/share/setupkit/") + c.removed));
  }
}

}  // namespace
