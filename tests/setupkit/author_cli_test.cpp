// The built tool on an author's mistakes: names outside ASCII, imports that Windows does not
// have, exports of the wrong form, and what pack and inspect show of the result.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"

namespace {

const char kDonnees[] =
    "donn\xC3\xA9"
    "es.pkg";  // "données.pkg" as the command line gives it

class SetupkitAuthorTest : public testing::Test {
 protected:
  void SetUp() override {
    RequireToolUnderTest();
    dir_.Write("stub.exe", BuildGuiProgram(1000));
    dir_.Write("engine.dll", BuildPeImage());
    dir_.Write("data.bin", Filler(1000, 40));
    PeSpec cxx;
    cxx.imports = {"KERNEL32.dll", "libstdc++-6.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
                   "libgcc_s_dw2-1.dll", "msvcrt.dll"};
    dir_.Write("cxx.dll", BuildPeImage(cxx));
    PeSpec msvc;
    msvc.exports = {"_Setup@8"};
    dir_.Write("msvc.dll", BuildPeImage(msvc));
    PeSpec mangled;
    mangled.exports = {"_Z5SetupPKcS0_@8"};
    dir_.Write("mangled.dll", BuildPeImage(mangled));
  }

  // pack of the stub and data.bin with engine and the arguments after them.
  ToolRun Pack(const std::string& engine, const std::vector<std::string>& more,
               const std::string& output = "out.exe") {
    std::vector<std::string> args = {"pack",
                                     "--stub",
                                     dir_.Path("stub.exe"),
                                     "--engine",
                                     dir_.Path(engine),
                                     "--data",
                                     dir_.Path("data.bin")};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"-o", dir_.Path(output)});
    return RunSetupkit(args);
  }

  ScratchDir dir_;
};

struct MistakeCase {
  const char* name;
  const char* engine;
  std::vector<std::string> options;
  int status;
  std::vector<std::string> said;  // on stderr, each
};

class SetupkitAuthorMistake : public SetupkitAuthorTest,
                              public testing::WithParamInterface<MistakeCase> {};

TEST_P(SetupkitAuthorMistake, IsCaughtByPackWithTheFix) {
  ToolRun run = Pack(GetParam().engine, GetParam().options);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  for (const std::string& text : GetParam().said) EXPECT_TRUE(Contains(run.err, text)) << run.err;
  if (GetParam().status != 0) {
    EXPECT_EQ(dir_.List(), (std::vector<std::string>{"cxx.dll", "data.bin", "engine.dll",
                                                     "mangled.dll", "msvc.dll", "stub.exe"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitAuthorMistake,
    testing::Values(
        MistakeCase{
            "NameOutsideAscii",
            "engine.dll",
            {"--name", kDonnees},
            2,
            {"the stored name \"" + std::string(kDonnees) + "\" holds characters outside ASCII",
             "name that code page with --name-codepage"}},
        MistakeCase{"NameTheCodePageLacks",
                    "engine.dll",
                    {"--name", kDonnees, "--name-codepage", "1251"},
                    2,
                    {"cannot be written in code page 1251: \"\xC3\xA9\" (U+00E9) has no character "
                     "of its own there"}},
        MistakeCase{"CodePageThatIsNoAnsiCodePage",
                    "engine.dll",
                    {"--name", kDonnees, "--name-codepage", "437"},
                    2,
                    {"--name-codepage takes an ANSI code page of Windows"}},
        MistakeCase{"CodePageWithoutName",
                    "engine.dll",
                    {"--name-codepage", "1252"},
                    2,
                    {"--name-codepage: there is no --name"}},
        MistakeCase{"CodePageNotANumber",
                    "engine.dll",
                    {"--name", "data.pkg", "--name-codepage", "cp1252"},
                    2,
                    {"--name-codepage: \"cp1252\" is not a code page number"}},
        MistakeCase{"MsvcDecoratedExport",
                    "msvc.dll",
                    {},
                    1,
                    {"Setup=_Setup@8 under EXPORTS in a .def file, or link with "
                     "/EXPORT:Setup=_Setup@8",
                     "SETUPKIT_ENGINE_ENTRY"}},
        MistakeCase{"CppExport",
                    "mangled.dll",
                    {},
                    1,
                    {"only the C++ name \"_Z5SetupPKcS0_@8\": declare the entry extern \"C\"",
                     "SETUPKIT_ENGINE_ENTRY"}},
        MistakeCase{
            "ImportsOfTheCompilersRuntime",
            "cxx.dll",
            {},
            0,
            {"warning: ", "the engine imports libstdc++-6.dll, which is not one of Windows' own",
             "the engine imports libgcc_s_dw2-1.dll", "Link the engine statically"}}),
    [](const testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

TEST_F(SetupkitAuthorTest, SystemDllsAndApiSetsAreNotNamed) {
  ToolRun run = Pack("cxx.dll", {});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* system : {"KERNEL32", "api-ms-win", "msvcrt"})
    EXPECT_FALSE(Contains(run.err, system)) << run.err;
}

struct StoredNameCase {
  const char* name;
  const char* codePage;
  const char* hex;    // the stored bytes
  const char* shown;  // package_name in the JSON report
};

class SetupkitStoredNameBytes : public SetupkitAuthorTest,
                                public testing::WithParamInterface<StoredNameCase> {};

// Both tools store the same bytes, and inspect shows them as they are: text when they are
// UTF-8, escaped otherwise, and in hex beside it.
TEST_P(SetupkitStoredNameBytes, AreTheNameInTheCodePageAndInspectShowsThemFaithfully) {
  ToolRun packed = Pack("engine.dll", {"--name", kDonnees, "--name-codepage", GetParam().codePage});
  ASSERT_EQ(packed.status, 0) << packed.err;
  ToolRun inspected = RunSetupkit({"inspect", dir_.Path("out.exe"), "--json"});
  ASSERT_EQ(inspected.status, 0) << inspected.err;
  nlohmann::json report = nlohmann::json::parse(inspected.out);
  EXPECT_EQ(report["package_name_hex"], GetParam().hex);
  EXPECT_EQ(report["package_name"], GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitStoredNameBytes,
    testing::Values(StoredNameCase{"WesternEuropean", "1252", "646F6E6EE965732E706B67",
                                   "donn\\xE9es.pkg"},
                    StoredNameCase{"CentralEuropeanInHex", "0x4E2", "646F6E6EE965732E706B67",
                                   "donn\\xE9es.pkg"},
                    StoredNameCase{"Utf8", "65001", "646F6E6EC3A965732E706B67", kDonnees}),
    [](const testing::TestParamInfo<StoredNameCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(SetupkitAuthorTest, PackAndInspectShowTheDataSizeAndTheForeignImports) {
  ToolRun packed = Pack("cxx.dll", {"--name", "data.pkg"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(Contains(packed.out, ", data 1000 bytes\n")) << packed.out;

  ToolRun text = RunSetupkit({"inspect", dir_.Path("out.exe")});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(Contains(text.out, "data size:           1000\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "note: the engine imports libstdc++-6.dll, which")) << text.out;

  ToolRun json = RunSetupkit({"inspect", dir_.Path("out.exe"), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["data_size"], 1000);
  EXPECT_EQ(report["package_name_hex"], "646174612E706B67");
  std::vector<std::string> named;
  for (const auto& note : report["notes"])
    for (const char* dll : {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "KERNEL32.dll", "msvcrt.dll"})
      if (Contains(note.get<std::string>(), std::string("imports ") + dll + ","))
        named.push_back(dll);
  EXPECT_EQ(named, (std::vector<std::string>{"libstdc++-6.dll", "libgcc_s_dw2-1.dll"}));
}

// The help names the output as something to write, not a file that must exist (CLI11 marks
// those ":FILE").
TEST_F(SetupkitAuthorTest, HelpDoesNotReadAsIfTheOutputMustExist) {
  for (const char* command : {"pack", "extract", "compress", "expand"}) {
    ToolRun run = RunSetupkit({command, "--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Contains(run.out, ":FILE")) << run.out;
    EXPECT_TRUE(Contains(run.out, "PATH REQUIRED")) << run.out;
    EXPECT_TRUE(Contains(run.out, "(made, or replaced when it exists)")) << run.out;
  }
}

}  // namespace
