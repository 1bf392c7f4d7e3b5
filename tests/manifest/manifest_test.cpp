// setupkit manifest on installers made by pack --files, for each scope and architecture: the
// winget files valid against the published schemas, their switches and Intune's and
// Chocolatey's as the engine parses them, the detection rule and the codes; names that need
// quoting in YAML, PowerShell and XML; and the refusals, which write nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engines/install/switches.h"
#include "kit/payload/payload_format.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/manifest/winget_manifest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct CheckerRun {
  int status = -1;
  json out;
  std::string err;
};

// The checker script's verdict on a manifest's files; a missing Python module skips the test.
CheckerRun Check(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::string command = "python3 '" CHECK_MANIFESTS "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  std::string errPath = dir.Path("checker.err");
  command += " 2>'" + errPath + "'";
  CheckerRun run;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.err = ReadFileText(errPath);
  run.out = json::parse(out.empty() ? "null" : out, nullptr, false);
  return run;
}

std::string Sha256Hex(const std::string& path) {
  Bytes bytes = ReadFileBytes(path);
  SkpSha256 sha;
  EXPECT_TRUE(SkpSha256Start(&sha));
  SkpSha256Add(&sha, bytes.data(), bytes.size());
  unsigned char digest[32];
  SkpSha256End(&sha, digest);
  SkpSha256Free(&sha);
  std::string hex;
  char two[3];
  for (unsigned char byte : digest) {
    std::snprintf(two, sizeof two, "%02X", byte);
    hex += two;
  }
  return hex;
}

// A command tail as the engine reads it.
InstallSwitches Parsed(const std::string& tail) {
  InstallSwitches switches;
  EXPECT_TRUE(ParseInstallSwitches(tail.c_str(), &switches)) << tail << ": " << switches.Error;
  return switches;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ManifestTest : public testing::Test {
 protected:
  void SetUp() override {
    RequireToolUnderTest();
    if (!fs::is_directory(WINGET_SCHEMAS "/v1.10.0")) {
      SkipOrFailInCi("the winget schemas in " WINGET_SCHEMAS
                     " (configure with -DSETUP_WINGET_SCHEMAS=<folder>)");
      return;
    }
    stub_ = dir_.Write("stub.exe", BuildGuiProgram(1000));
    engine_ = dir_.Write("engine.dll", BuildPeImage());
    fs::create_directories(dir_.Path("tree/bin"));
    WriteFileBytes(dir_.Path("tree/bin/app.exe"), BytesOf("not really a program"));
  }
  // An installer of the tree with the product fields given.
  std::string Installer(const std::vector<std::string>& fields) {
    std::string path = dir_.Path("example-setup.exe");
    std::vector<std::string> args = {"pack",    "--stub",          stub_, "--engine", engine_,
                                     "--files", dir_.Path("tree"), "-o",  path};
    args.insert(args.end(), fields.begin(), fields.end());
    ToolRun run = RunSetupkit(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
  }
  ToolRun Manifest(const std::string& installer, std::vector<std::string> more) {
    std::vector<std::string> args = {"manifest", installer};
    args.insert(args.end(), more.begin(), more.end());
    return RunSetupkit(args);
  }
  // Runs the checker, failing the test with its reasons.
  json Read(const std::vector<std::string>& args) {
    CheckerRun run = Check(dir_, args);
    if (run.status == 77) {
      SkipOrFailInCi(run.err);
      return json();
    }
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  ScratchDir dir_;
  std::string stub_, engine_;
};

struct Placement {
  const char* scope;
  const char* arch;
  const char* hive;         // of the uninstall entry
  bool view32;              // Intune's "32-bit app on 64-bit clients"
  const char* uninstaller;  // the default folder's uninstall.exe
};

class ManifestPlacement : public ManifestTest, public testing::WithParamInterface<Placement> {
 protected:
  void CheckWinget(const Placement& p, const std::string& winget, const std::string& sha256);
  void CheckIntune(const Placement& p, const std::string& intune);
  void CheckChoco(const Placement& p, const std::string& choco, const std::string& sha256);
};

TEST_P(ManifestPlacement, EveryToolGetsTheInstallersFacts) {
  const Placement& p = GetParam();
  std::string installer =
      Installer({"--product", "Example App", "--version", "2.0.1", "--publisher", "Example Corp",
                 "--id", "ExampleApp", "--scope", p.scope, "--arch", p.arch});
  if (HasFailure() || IsSkipped()) return;
  std::string winget = dir_.Path("winget"), intune = dir_.Path("intune"),
              choco = dir_.Path("choco");
  ToolRun run = Manifest(installer, {"--winget", winget, "--intune", intune, "--choco", choco,
                                     "--url", "https://example.com/example-setup.exe", "--license",
                                     "MIT", "--description", "An example."});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // nothing left to fill in
  const std::string sha256 = Sha256Hex(installer);
  CheckWinget(p, winget, sha256);
  if (IsSkipped()) return;
  CheckIntune(p, intune);
  CheckChoco(p, choco, sha256);
}

void ManifestPlacement::CheckWinget(const Placement& p, const std::string& winget,
                                    const std::string& sha256) {
  const bool machine = std::string(p.scope) == "machine";
  json w = Read({"winget", WINGET_SCHEMAS, winget});
  ASSERT_TRUE(w.contains("version") && w.contains("installer") && w.contains("defaultLocale"))
      << w.dump();
  for (const char* kind : {"version", "installer", "defaultLocale"}) {
    EXPECT_EQ(w[kind]["PackageIdentifier"], "ExampleCorp.ExampleApp");
    EXPECT_EQ(w[kind]["PackageVersion"], "2.0.1");
  }
  EXPECT_TRUE(FileExists(winget + "/ExampleCorp.ExampleApp.installer.yaml"));
  const json& i = w["installer"];
  EXPECT_EQ(i["InstallerType"], "exe");
  EXPECT_EQ(i["UpgradeBehavior"], "install");
  EXPECT_EQ(i["InstallerSuccessCodes"], json({3010}));
  json expected = json::array();
  for (auto [code, response] : {std::pair<int, const char*>{1602, "cancelledByUser"},
                                {1618, "installInProgress"},
                                {1638, "downgrade"},
                                {3010, "rebootRequiredToFinish"}})
    expected.push_back({{"InstallerReturnCode", code}, {"ReturnResponse", response}});
  EXPECT_EQ(i["ExpectedReturnCodes"], expected);
  EXPECT_EQ(i["AppsAndFeaturesEntries"],
            json::parse(R"([{"DisplayName": "Example App", "Publisher": "Example Corp",
                            "DisplayVersion": "2.0.1", "ProductCode": "ExampleApp"}])"));
  ASSERT_EQ(i["Installers"].size(), 1u);
  const json& one = i["Installers"][0];
  EXPECT_EQ(one["Scope"], p.scope);
  EXPECT_EQ(one["Architecture"], p.arch);
  EXPECT_EQ(one.value("ElevationRequirement", ""), machine ? "elevatesSelf" : "");
  EXPECT_EQ(one["InstallerSha256"], sha256);
  EXPECT_EQ(one["InstallerUrl"], "https://example.com/example-setup.exe");
  EXPECT_EQ(w["defaultLocale"]["License"], "MIT");
  EXPECT_EQ(w["defaultLocale"]["ShortDescription"], "An example.");

  // winget puts the switches together in an order of its own; paths with spaces.
  const json& s = one["InstallerSwitches"];
  std::string log = Replaced(s["Log"], "<LOGPATH>", "C:\\Users\\A B\\AppData\\Local\\Temp\\x.log");
  std::string folder = Replaced(s["InstallLocation"], "<INSTALLPATH>", "C:\\Apps\\Example App");
  for (const std::string& tail :
       {s["Silent"].get<std::string>() + " " + log + " " + folder,
        folder + " " + s["SilentWithProgress"].get<std::string>() + " " + log}) {
    InstallSwitches parsed = Parsed(tail);
    EXPECT_TRUE(parsed.Silent || parsed.ProgressOnly) << tail;
    EXPECT_STREQ(parsed.LogPath, "C:\\Users\\A B\\AppData\\Local\\Temp\\x.log");
    EXPECT_STREQ(parsed.Folder, "C:\\Apps\\Example App");
  }
}

void ManifestPlacement::CheckIntune(const Placement& p, const std::string& intune) {
  const bool machine = std::string(p.scope) == "machine";
  json in = json::parse(ReadFileText(intune + "/intune.json"));
  EXPECT_EQ(in["installCommandLine"].get<std::string>().rfind("\"example-setup.exe\" ", 0), 0u);
  std::string command = in["installCommandLine"];
  EXPECT_TRUE(Parsed(command.substr(command.find("\" ") + 2)).Silent) << command;
  EXPECT_EQ(in["uninstallCommandLine"], std::string("\"") + p.uninstaller + "\" /S");
  EXPECT_EQ(in["installExperience"]["runAsAccount"], machine ? "system" : "user");
  ASSERT_EQ(in["rules"].size(), 1u);
  const json& rule = in["rules"][0];
  EXPECT_EQ(rule["keyPath"], std::string(p.hive) +
                                 "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                 "ExampleApp");
  EXPECT_EQ(rule["valueName"], "DisplayVersion");
  EXPECT_EQ(rule["comparisonValue"], "2.0.1");
  EXPECT_EQ(rule["check32BitOn64System"], p.view32);
  std::map<int, std::string> types;
  for (const json& code : in["returnCodes"]) types[code["returnCode"]] = code["type"];
  EXPECT_EQ(types, (std::map<int, std::string>{{0, "success"},
                                               {1602, "failed"},
                                               {1603, "failed"},
                                               {1618, "retry"},
                                               {1638, "failed"},
                                               {3010, "softReboot"}}));
  EXPECT_TRUE(Contains(ReadFileText(intune + "/intune.txt"), rule["keyPath"].get<std::string>()));
}

void ManifestPlacement::CheckChoco(const Placement& p, const std::string& choco,
                                   const std::string& sha256) {
  const bool machine = std::string(p.scope) == "machine";
  std::string install = choco + "/tools/chocolateyInstall.ps1",
              uninstall = choco + "/tools/chocolateyUninstall.ps1";
  json ps = Read({"powershell", install, uninstall});
  const json& in1 = ps[install];
  const std::string x = std::string(p.arch) == "x64" ? "64" : "";
  EXPECT_EQ(in1.value(x.empty() ? "url" : "url64bit", ""), "https://example.com/example-setup.exe");
  EXPECT_EQ(in1.value("checksum" + x, ""), sha256);
  EXPECT_EQ(in1.value("checksumType" + x, ""), "sha256");
  EXPECT_EQ(in1["validExitCodes"], json::array({0, 3010}));
  EXPECT_TRUE(Parsed(in1["silentArgs"]).Silent);
  EXPECT_EQ(ps[uninstall]["validExitCodes"], json::array({0}));
  EXPECT_TRUE(Parsed(ps[uninstall]["silentArgs"]).Silent);
  // The entry is looked up in the view the install wrote it to.
  std::string script = ReadFileText(uninstall);
  EXPECT_EQ(Contains(script, "WOW6432Node"), machine && p.view32);
  EXPECT_TRUE(Contains(script, std::string(machine ? "'HKLM:" : "'HKCU:") +
                                   "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                   "ExampleApp'"));
  json nuspec = Read({"nuspec", choco + "/example-app.nuspec"});
  EXPECT_EQ(nuspec, json::parse(R"({"id": "example-app", "version": "2.0.1",
      "title": "Example App", "authors": "Example Corp", "summary": "An example.",
      "description": "An example."})"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestPlacement,
    testing::Values(Placement{"user", "x86", "HKEY_CURRENT_USER", false,
                              "%LOCALAPPDATA%\\Programs\\Example App\\uninstall.exe"},
                    Placement{"user", "x64", "HKEY_CURRENT_USER", false,
                              "%LOCALAPPDATA%\\Programs\\Example App\\uninstall.exe"},
                    Placement{"machine", "x86", "HKEY_LOCAL_MACHINE", true,
                              "%ProgramFiles%\\Example App\\uninstall.exe"},
                    Placement{"machine", "x64", "HKEY_LOCAL_MACHINE", false,
                              "%ProgramW6432%\\Example App\\uninstall.exe"}),
    [](const testing::TestParamInfo<Placement>& info) {
      return std::string(info.param.scope) + "_" + info.param.arch;
    });

// Quotes of every kind, typographic single quotes (which end PowerShell's strings too), XML's
// and YAML's specials, and a name no folder can have.
TEST_F(ManifestTest, NamesReadBackExactlyWhateverTheyHold) {
  const std::string product = "Bob's \"Best\" App\xE2\x80\x99s #1: <x> & y";
  const std::string publisher = "O'Neil & Sons \xE2\x80\x98Tools\xE2\x80\x99";
  std::string installer = Installer({"--product", product, "--version", "1.0", "--publisher",
                                     publisher, "--id", "Bob's App\xE2\x80\x99s"});
  if (HasFailure() || IsSkipped()) return;
  std::string winget = dir_.Path("winget"), intune = dir_.Path("intune"),
              choco = dir_.Path("choco");
  ToolRun run = Manifest(
      installer, {"--winget", winget, "--intune", intune, "--choco", choco, "--url",
                  "https://example.com/a.exe?x=1&y=2#z", "--description", "It's \"#1\": yes"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "--license")) << run.err;  // the placeholder is named

  json w = Read({"winget", WINGET_SCHEMAS, winget});
  if (IsSkipped()) return;
  EXPECT_EQ(w["defaultLocale"]["PackageName"], product);
  EXPECT_EQ(w["defaultLocale"]["Publisher"], publisher);
  EXPECT_EQ(w["defaultLocale"]["ShortDescription"], "It's \"#1\": yes");
  // The identifier drops what its parts may not hold.
  EXPECT_EQ(w["version"]["PackageIdentifier"],
            "O'Neil&Sons\xE2\x80\x98Tools\xE2\x80\x99.Bob'sBestApp\xE2\x80\x99s#1x&y");
  EXPECT_EQ(w["installer"]["Installers"][0]["InstallerUrl"], "https://example.com/a.exe?x=1&y=2#z");

  // No default folder is the product's name as it stands: only the entry knows the path.
  json in = json::parse(ReadFileText(intune + "/intune.json"));
  EXPECT_TRUE(in["uninstallCommandLine"].is_null());
  EXPECT_EQ(in["displayName"], product);

  std::string install = choco + "/tools/chocolateyInstall.ps1",
              uninstall = choco + "/tools/chocolateyUninstall.ps1";
  json ps = Read({"powershell", install, uninstall});
  EXPECT_EQ(ps[install]["url"], "https://example.com/a.exe?x=1&y=2#z");
  EXPECT_TRUE(Contains(ReadFileText(uninstall), "Uninstall\\Bob''s App\xE2\x80\x99\xE2\x80\x99s'"));
  json nuspec = Read({"nuspec", choco + "/bob-s-best-app-s-1-x-y.nuspec"});
  EXPECT_EQ(nuspec["title"], product);
  EXPECT_EQ(nuspec["authors"], publisher);
}

// A package whose user chooses the scope: one installer per scope, each chosen by its switch.
TEST_F(ManifestTest, BothScopesAreTwoInstallers) {
  if (IsSkipped()) return;
  setupkit::InstallerFacts facts;
  facts.fileName = "example-setup.exe";
  facts.sha256 = std::string(64, 'A');
  facts.fields = {"Example App",
                  "3.1",
                  "Example Corp",
                  "ExampleApp",
                  "both",
                  "x86",
                  "",
                  {},
                  "",
                  "",
                  {},
                  {},
                  {},
                  {},
                  {},
                  "",
                  "",
                  ""};
  std::vector<setupkit::ManifestFile> files;
  std::vector<std::string> warnings;
  setupkit::ManifestOptions options;
  options.url = "https://example.com/example-setup.exe";
  ASSERT_TRUE(setupkit::WingetManifest(facts, options, &files, &warnings).ok());
  std::string winget = dir_.Path("winget");
  fs::create_directories(winget);
  for (const setupkit::ManifestFile& file : files)
    WriteFileBytes(winget + "/" + file.name, BytesOf(file.text));
  json w = Read({"winget", WINGET_SCHEMAS, winget});
  if (IsSkipped()) return;
  const json& installers = w["installer"]["Installers"];
  ASSERT_EQ(installers.size(), 2u) << w.dump();
  EXPECT_EQ(installers[0]["Scope"], "user");
  EXPECT_EQ(installers[0]["InstallerSwitches"]["Custom"], "/CURRENTUSER");
  EXPECT_FALSE(installers[0].contains("ElevationRequirement"));
  EXPECT_EQ(installers[1]["Scope"], "machine");
  EXPECT_EQ(installers[1]["InstallerSwitches"]["Custom"], "/ALLUSERS");
  EXPECT_EQ(installers[1]["ElevationRequirement"], "elevatesSelf");
}

struct Refusal {
  const char* name;
  std::vector<std::string> fields;  // of pack; empty: a package without a payload
  std::vector<std::string> options;
  int status;
  const char* message;
};

class ManifestRefusal : public ManifestTest, public testing::WithParamInterface<Refusal> {};

TEST_P(ManifestRefusal, NamesTheFixAndWritesNothing) {
  const Refusal& r = GetParam();
  if (IsSkipped()) return;
  std::string installer;
  if (r.fields.empty()) {
    installer = dir_.Path("plain.exe");
    ToolRun packed = RunSetupkit({"pack", "--stub", stub_, "--engine", engine_, "--data",
                                  dir_.Write("data.bin", BytesOf("data")), "-o", installer});
    ASSERT_EQ(packed.status, 0) << packed.err;
  } else {
    installer = Installer(r.fields);
  }
  std::vector<std::string> options = r.options;
  for (std::string& option : options)
    if (option == "OUT") option = dir_.Path("out");
  ToolRun run = Manifest(installer, options);
  EXPECT_EQ(run.status, r.status) << run.err;
  EXPECT_TRUE(Contains(run.err, r.message)) << run.err;
  EXPECT_FALSE(fs::exists(dir_.Path("out")));
}

const std::vector<std::string> kFields = {"--product", "Example App", "--version",
                                          "2.0",       "--publisher", "Example Corp"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRefusal,
    testing::Values(
        Refusal{"NoPayload", {}, {"--intune", "OUT"}, 2, "not an installer"},
        Refusal{"NoTool", kFields, {"--url", "https://example.com/a.exe"}, 2, "--winget"},
        Refusal{"NoUrl", kFields, {"--winget", "OUT"}, 2, "--url"},
        Refusal{"NotHttps",
                kFields,
                {"--winget", "OUT", "--url", "ftp://example.com/a.exe"},
                2,
                "https://"},
        Refusal{"OnePartId",
                kFields,
                {"--winget", "OUT", "--url", "https://e.com/a", "--package-id", "Example"},
                2,
                "two to eight parts"},
        Refusal{"LongIdPart",
                kFields,
                {"--winget", "OUT", "--url", "https://e.com/a", "--package-id",
                 "Example." + std::string(33, 'a')},
                2,
                "longer than 32"},
        Refusal{"NoPublisher",
                {"--product", "Example App", "--version", "2.0"},
                {"--winget", "OUT", "--url", "https://e.com/a"},
                2,
                "--publisher"},
        // The winget part is refused before the Intune folder is written.
        Refusal{"WingetRefusedFirst",
                kFields,
                {"--intune", "OUT", "--winget", "OUT", "--url", "http ://x"},
                2,
                "--url"},
        Refusal{"ChocoWithoutUrl", kFields, {"--choco", "OUT"}, 2, "--url"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
