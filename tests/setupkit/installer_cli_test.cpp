// pack --files as an installer: without --engine and --stub the install engine and the stub for
// the scope come from the prefix the tool lies in, and the fields reach the payload's header.
// The tool under test is copied into a prefix of the test's own, with parts made for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/setupkit/installer_cli_support.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_files.h"
#include "tools/pe/pe_image.h"

namespace {

namespace fs = std::filesystem;
using installer_cli::InstallerCliTest;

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

// The licence's file goes into the payload whole, its byte order mark dropped; an empty one is
// refused, as it would make a page with nothing to accept.
TEST_F(InstallerCliTest, CarriesTheLicenceFromItsFileAndTheReadme) {
  dir_.Write("license.rtf", BytesOf("\xEF\xBB\xBF{\\rtf1 Terms\\par}\r\n"));
  ToolRun run = Pack({"--product", "Example App", "--version", "1.0", "--license",
                      dir_.Path("license.rtf"), "--readme", "readme.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json fields = Inspect()["payload"]["fields"];
  EXPECT_EQ(fields["license"], "{\\rtf1 Terms\\par}\r\n");
  EXPECT_EQ(fields["readme"], "readme.txt");

  dir_.Write("empty.txt", BytesOf(""));
  fs::remove(dir_.Path("setup.exe"));
  run = Pack({"--product", "Example App", "--version", "1.0", "--license", dir_.Path("empty.txt")});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, "empty.txt: the file is empty")) << run.err;
  EXPECT_FALSE(fs::exists(dir_.Path("setup.exe")));
}

// An author's texts file is checked whole at pack time, as the engine would read it: a fault
// names the file, the line and the fix, and no installer is written; a sound file reaches the
// payload in the form the engine applies, each language's own lines after those for all.
TEST_F(InstallerCliTest, CarriesTheAuthorsTextsOrRefusesTheFileNamingTheLine) {
  struct Case {
    const char* label;
    std::string file;
    const char* says;  // part of the refusal, null when packed
  };
  for (const Case& c : {
           Case{"sound",
                "\xEF\xBB\xBF# Example\r\nDoneLaunch=&Start %1 now\n[de]\nButtonCancel=Nein",
                nullptr},
           Case{"unknown key", "DoneLaunch=&Start %1\n\nButonBack=<", "line 3: unknown key"},
           Case{"not UTF-8",
                "ButtonBack=Zur\xFC"
                "ck",
                "line 1: the text is not valid UTF-8"},
           Case{"too long", "ButtonBack=" + std::string(1100, 'x'),
                "line 1: key \"ButtonBack\": the text is longer than 1024 bytes; shorten it"},
           Case{"placeholder missing", "Downgrade=A newer version is installed",
                "line 1: key \"Downgrade\": the text lacks %1"},
           Case{"placeholder extra", "ButtonCancel=Stop %2",
                "line 1: key \"ButtonCancel\": the text holds %2"},
           Case{"printf placeholder", "DoneLaunch=Start %s",
                "line 1: key \"DoneLaunch\": the text holds %s, which is no"},
           Case{"unknown language", "[xx]\nButtonBack=<", "line 1: unknown language [xx]"},
       }) {
    SCOPED_TRACE(c.label);
    dir_.Write("texts.txt", BytesOf(c.file));
    fs::remove(dir_.Path("setup.exe"));
    ToolRun run =
        Pack({"--product", "Example App", "--version", "1.0", "--texts", dir_.Path("texts.txt")});
    if (c.says) {
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_TRUE(Contains(run.err, std::string("texts.txt: ") + c.says)) << run.err;
      EXPECT_FALSE(fs::exists(dir_.Path("setup.exe")));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string texts = Inspect()["payload"]["fields"]["texts"];
    const size_t all = texts.find("\n* "), german = texts.find("\nde ");
    EXPECT_EQ(texts.rfind("setupkit-texts ", 0), 0u) << texts;
    EXPECT_TRUE(Contains(texts, " &Start %1 now\n")) << texts;
    EXPECT_TRUE(all != std::string::npos && german != std::string::npos && all < german) << texts;
  }
}

// The wizard's pictures go into the installer as their files are; a file the wizard cannot
// draw is refused, named, with the form and the size to save it in, and nothing is written.
TEST_F(InstallerCliTest, CarriesTheWizardsPicturesAndRefusesOnesItCannotDraw) {
  const std::string side = bitmap::File(164, 300, 24), header = bitmap::File(55, 55, 8);
  dir_.Write("side.bmp", BytesOf(side));
  dir_.Write("header.bmp", BytesOf(header));
  const std::vector<std::string> product = {"--product", "Example", "--version", "1.0"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), product.begin(), product.end());
    return more;
  };
  ToolRun run = Pack(
      with({"--wizard-image", dir_.Path("side.bmp"), "--header-image", dir_.Path("header.bmp")}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "wizard image:  164 x 300 pixels\nheader image:  55 x 55 pixels\n"))
      << run.out;
  const std::string package = ReadFileText(dir_.Path("setup.exe"));
  EXPECT_NE(package.find(side), std::string::npos);
  EXPECT_NE(package.find(header), std::string::npos);
  const nlohmann::json fields = Inspect()["payload"]["fields"];
  EXPECT_EQ(fields["wizard_image"], nlohmann::json({{"width", 164}, {"height", 300}}));
  EXPECT_EQ(fields["header_image"], nlohmann::json({{"width", 55}, {"height", 55}}));
  fs::remove(dir_.Path("setup.exe"));

  dir_.Write("side.png", BytesOf("\x89PNG\r\n\x1a\n" + std::string(100, 'x')));
  dir_.Write("wide.bmp", BytesOf(bitmap::File(1100, 2, 24)));
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string text;
  };
  for (const Case& c : {
           Case{with({"--wizard-image", dir_.Path("side.png")}), 2,
                "--wizard-image " + ToolPath(dir_.Path("side.png")) +
                    ": the file is not a Windows bitmap (BMP); save it as an uncompressed 24-bit "
                    "BMP (164 by 300 pixels at 96 DPI"},
           Case{with({"--header-image", dir_.Path("wide.bmp")}), 2,
                "wider or taller than 1024 pixels; save it as an uncompressed 24-bit BMP (55 by "
                "55"},
           Case{with({"--header-image", dir_.Path("gone.bmp")}), 1, "--header-image: "},
       }) {
    SCOPED_TRACE(c.text);
    run = Pack(c.options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.text)) << run.err;
    EXPECT_FALSE(fs::exists(dir_.Path("setup.exe")));
  }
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
           Case{"both",
                {"--product", "Example", "--version", "2", "--scope", "both"},
                {"both, the user chooses: for this user without elevation (/CURRENTUSER, the "
                 "default) or for all users, elevated (/ALLUSERS) (setup-user.exe)",
                 "installs into: %LOCALAPPDATA%\\Programs\\Example or, for all users, "
                 "%ProgramFiles%\\Example"}},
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
                "--version \"one\": not a version"},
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
           Case{"a signing command without {}", with({"--sign", "sign-tool setup.exe"}), nullptr, 2,
                "has no {} for the file to sign"},
           Case{"a copyright with a control character", with({"--copyright", "(c)\tMe"}), nullptr,
                2, "--copyright \"(c)\tMe\""},
           Case{"an icon for the author's own engine",
                with({"--icon", "app.ico", "--engine",
                      ToolPath(dir_.Path("prefix/share/setupkit/install_engine.dll"))}),
                nullptr, 2, "leave out --engine"},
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

// The install engine writes uninstall.exe and uninstall.dat at the top of the folder: a file of
// the tree there is refused, in any case of its letters; deeper down it is the author's.
TEST_F(InstallerCliTest, RefusesAFileWhereTheUninstallerGoes) {
  for (const char* name : {"uninstall.exe", "Uninstall.DAT"}) {
    SCOPED_TRACE(name);
    dir_.Write(std::string("tree/") + name, BytesOf("mine"));
    ToolRun run = Pack({"--product", "Example", "--version", "1.0"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, std::string("holds \"") + name + "\" at its root")) << run.err;
    EXPECT_EQ(dir_.List(), (std::vector<std::string>{"prefix", "tree"}));
    fs::remove(dir_.Path(std::string("tree/") + name));
  }
  dir_.Write("tree/bin/uninstall.exe", BytesOf("mine"));
  EXPECT_EQ(Pack({"--product", "Example", "--version", "1.0"}).status, 0);
}

}  // namespace
