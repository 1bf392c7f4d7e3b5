#include "tools/pe/pe_image.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"

namespace {

using setupkit::ParsePeImage;
using setupkit::PeImage;

TEST(SetupkitPeImage, ReadsTheHeadersExportsImportsAndResourcesOfASyntheticDll) {
  PeSpec spec;
  spec.exports = {"Setup", "Other"};
  spec.imports = {"KERNEL32.dll", "USER32.dll"};
  spec.resource = true;
  PeImage image = ParsePeImage(BuildPeImage(spec));
  ASSERT_TRUE(image.valid) << image.error;
  EXPECT_EQ(image.machine, 0x014C);
  EXPECT_TRUE(image.isDll);
  EXPECT_EQ(image.subsystem, 2);
  EXPECT_EQ(image.exportNames, (std::vector<std::string>{"Setup", "Other"}));
  EXPECT_EQ(image.importDlls, (std::vector<std::string>{"KERNEL32.dll", "USER32.dll"}));
  ASSERT_EQ(image.sections.size(), 1u);
  EXPECT_EQ(image.sections[0].name, ".rdata");
  ASSERT_EQ(image.resources.size(), 1u);
  EXPECT_EQ(image.resources[0].type, 10u);
  EXPECT_EQ(image.resources[0].name, 101u);
  EXPECT_EQ(image.resources[0].language, 0x409u);
  EXPECT_EQ(image.resources[0].data, BytesOf("abcd"));
  EXPECT_EQ(setupkit::SetupEngineProblem(image), "");
}

struct EngineCase {
  const char* name;
  PeSpec spec;
  const char* problem;  // part of the reason, or "" for a good engine
};

class SetupkitEngineCheck : public testing::TestWithParam<EngineCase> {};

TEST_P(SetupkitEngineCheck, TellsWhyAnImageCannotBeAnEngine) {
  std::string problem = setupkit::SetupEngineProblem(ParsePeImage(BuildPeImage(GetParam().spec)));
  ExpectProblem(problem, GetParam().problem);
  // Whatever the engine exports instead, the way to get the entry right is named.
  if (problem.find("does not export") != std::string::npos) {
    EXPECT_NE(problem.find("SETUPKIT_ENGINE_ENTRY from <setupkit/engine.h>"), std::string::npos)
        << problem;
  }
}

PeSpec With(void (*change)(PeSpec&)) {
  PeSpec spec;
  change(spec);
  return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitEngineCheck,
    testing::Values(
        EngineCase{"Good", PeSpec(), ""},
        EngineCase{"Amd64", With([](PeSpec& s) {
                     s.machine = 0x8664;
                     s.pe32Plus = true;
                   }),
                   "not an i386"},
        EngineCase{"Executable", With([](PeSpec& s) { s.dll = false; }), "not a DLL"},
        EngineCase{"NoExports", With([](PeSpec& s) { s.exports.clear(); }), "does not export"},
        EngineCase{"OtherName", With([](PeSpec& s) { s.exports = {"Install"}; }),
                   "does not export"},
        EngineCase{"NameCase", With([](PeSpec& s) {
                     s.exports = {"setup", "SetupA"};
                   }),
                   "does not export"},
        EngineCase{"StdcallDecorated", With([](PeSpec& s) { s.exports = {"Setup@8"}; }),
                   "only the stdcall-decorated \"Setup@8\": link it with -Wl,--kill-at, or name "
                   "the export in a .def file (EXPORTS Setup=Setup@8)"},
        EngineCase{"MsvcDecorated", With([](PeSpec& s) { s.exports = {"_Setup@8"}; }),
                   "only the MSVC-decorated \"_Setup@8\": export the plain name with "
                   "Setup=_Setup@8 under EXPORTS in a .def file, or link with "
                   "/EXPORT:Setup=_Setup@8"},
        EngineCase{"CppStdcall", With([](PeSpec& s) { s.exports = {"_Z5SetupPKcS0_@8"}; }),
                   "only the C++ name \"_Z5SetupPKcS0_@8\": declare the entry extern \"C\""},
        EngineCase{"CppCdecl", With([](PeSpec& s) { s.exports = {"_Z5SetupPKcS0_"}; }),
                   "only the C++ name \"_Z5SetupPKcS0_\": declare the entry extern \"C\""},
        EngineCase{"CppMsvc", With([](PeSpec& s) { s.exports = {"?Setup@@YGHPBD0@Z"}; }),
                   "extern \"C\""},
        EngineCase{"WrongArguments", With([](PeSpec& s) { s.exports = {"Setup@12"}; }),
                   "only \"Setup@12\", a function whose arguments take 12 bytes: Setup takes two "
                   "pointers (8 bytes)"},
        EngineCase{"DecoratedBesideThePlainName", With([](PeSpec& s) {
                     s.exports = {"Setup@8", "Setup"};
                   }),
                   ""}),
    [](const testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

struct StubCase {
  const char* name;
  Bytes image;
  const char* problem;  // part of the reason, or "" for a good stub
};

class SetupkitStubCheck : public testing::TestWithParam<StubCase> {};

TEST_P(SetupkitStubCheck, TellsWhyAFileCannotBeTheBootstrap) {
  std::string problem = setupkit::StubProblem(ParsePeImage(GetParam().image));
  ExpectProblem(problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitStubCheck,
    testing::Values(StubCase{"GuiProgram", BuildGuiProgram(), ""},
                    StubCase{"Text", BytesOf("#!/bin/sh\necho setup\n"), "not a PE image"},
                    StubCase{"Dll", BuildPeImage(), "a DLL"},
                    StubCase{"Console", BuildPeImage(With([](PeSpec& s) {
                               s.dll = false;
                               s.subsystem = 3;
                             })),
                             "a console program"},
                    StubCase{"Native", BuildPeImage(With([](PeSpec& s) {
                               s.dll = false;
                               s.subsystem = 1;
                             })),
                             "not a GUI program (subsystem 1)"},
                    StubCase{"Amd64", BuildPeImage(With([](PeSpec& s) {
                               s.dll = false;
                               s.machine = 0x8664;
                               s.pe32Plus = true;
                             })),
                             "not an i386"}),
    [](const testing::TestParamInfo<StubCase>& info) { return std::string(info.param.name); });

// An address is looked up among 65,535 sections for each of 65,536 exports: sorted sections make
// that a binary search each, where a scan of the table took seconds.
TEST(SetupkitPeImage, FindsExportsAmongManySectionsAndKeepsTheirNamesBounded) {
  PeSpec spec;
  spec.extraSections = 65534;
  spec.exports.clear();
  for (int i = 0; i < 65535; ++i) spec.exports.push_back("f" + std::to_string(i));
  spec.exports.push_back("Setup");
  PeImage image = ParsePeImage(BuildPeImage(spec));
  ASSERT_TRUE(image.valid) << image.error;
  EXPECT_EQ(image.sections.size(), 65535u);
  EXPECT_EQ(image.exportNames.size(), 65536u);
  EXPECT_EQ(setupkit::SetupEngineProblem(image), "");

  // Long names: what is kept stops at 1 MiB of them.
  spec = PeSpec();
  spec.exports.assign(3000, std::string(1000, 'n'));
  image = ParsePeImage(BuildPeImage(spec));
  size_t kept = 0;
  for (const std::string& name : image.exportNames) kept += name.size();
  EXPECT_LE(kept, size_t{1} << 20);
  EXPECT_GT(kept, (size_t{1} << 20) - 1000);
}

TEST(SetupkitPeImage, RefusesWhatIsNoPeImage) {
  EXPECT_FALSE(ParsePeImage({}).valid);
  EXPECT_FALSE(ParsePeImage(BytesOf("MZ")).valid);
  EXPECT_FALSE(ParsePeImage(Filler(4096)).valid);
  Bytes badPointer = BuildPeImage();
  badPointer[0x3C] = 0xFF;
  badPointer[0x3F] = 0x7F;
  PeImage image = ParsePeImage(badPointer);
  EXPECT_FALSE(image.valid);
  EXPECT_FALSE(image.error.empty());
  EXPECT_NE(setupkit::SetupEngineProblem(image).find("not a PE image"), std::string::npos);
}

// Every prefix and many corruptions of a full image must parse without a fault (the sanitizer
// build shows any read out of bounds).
TEST(SetupkitPeImage, SurvivesTruncationAndCorruption) {
  PeSpec spec;
  spec.imports = {"KERNEL32.dll"};
  spec.resource = true;
  const Bytes good = BuildPeImage(spec);
  for (size_t size = 0; size < good.size(); ++size)
    ParsePeImage(Bytes(good.begin(), good.begin() + size));
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = good;
    for (int flips = 0; flips < 4; ++flips) {
      size_t at = random() % 0x300;
      bad[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
    }
    ParsePeImage(bad);
  }
}

TEST(SetupkitPeImage, ReadsARealWineDll) {
  std::string path = WineDll("version.dll");
  if (path.empty()) GTEST_SKIP() << "no Wine i386 DLLs here";
  PeImage image = ParsePeImage(ReadFileBytes(path));
  ASSERT_TRUE(image.valid) << image.error;
  EXPECT_EQ(image.machine, 0x014C);
  EXPECT_TRUE(image.isDll);
  EXPECT_TRUE(setupkit::ExportsName(image, "GetFileVersionInfoA"));
  EXPECT_FALSE(image.importDlls.empty());
  EXPECT_FALSE(image.sections.empty());
  EXPECT_NE(setupkit::SetupEngineProblem(image).find("does not export"), std::string::npos);
}

}  // namespace
