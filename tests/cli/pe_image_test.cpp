#include "tools/pe_image.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/cli/cli_support.h"
#include "tests/cli/pe_builder.h"

namespace {

using setupkit::ParsePeImage;
using setupkit::PeImage;

// The ASSERT lines guard the indexing after them: without a section or a resource, reading element
// 0 would be undefined. The export names are expected in the order of the spec, which is not
// alphabetical.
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
  // The empty case needs its own branch, because find("") succeeds at position 0 in any string and
  // would let every problem pass.
  if (*GetParam().problem == 0) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
  }
}

// Lets a case state only its difference from the default spec, which is a good engine. The
// parameter is a plain function pointer, so the lambdas passed here cannot capture anything.
PeSpec With(void (*change)(PeSpec&)) {
  PeSpec spec;
  change(spec);
  return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitEngineCheck,
    testing::Values(EngineCase{"Good", PeSpec(), ""},
                    EngineCase{"Amd64", With([](PeSpec& s) { s.machine = 0x8664; s.pe32Plus = true; }), "not an i386"},
                    EngineCase{"Executable", With([](PeSpec& s) { s.dll = false; }), "not a DLL"},
                    EngineCase{"NoExports", With([](PeSpec& s) { s.exports.clear(); }), "does not export"},
                    EngineCase{"OtherName", With([](PeSpec& s) { s.exports = {"Install"}; }), "does not export"},
                    EngineCase{"NameCase", With([](PeSpec& s) { s.exports = {"setup", "SetupA"}; }), "does not export"}),
    [](const testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

TEST(SetupkitPeImage, RefusesWhatIsNoPeImage) {
  EXPECT_FALSE(ParsePeImage({}).valid);
  EXPECT_FALSE(ParsePeImage(BytesOf("MZ")).valid);
  EXPECT_FALSE(ParsePeImage(Filler(4096)).valid);
  Bytes badPointer = BuildPeImage();
  // The header offset becomes 0x7F0000FF: far past the end of the file, yet still positive as a
  // signed 32-bit number.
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
  for (size_t size = 0; size < good.size(); ++size) ParsePeImage(Bytes(good.begin(), good.begin() + size));
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = good;
    for (int flips = 0; flips < 4; ++flips) {
      // The image has 0x400 bytes. The first 0x200 are headers and the tables take 217 bytes after
      // them, so this range reaches all of both and little of the padding. The fixed seed makes
      // each run repeat the same damage.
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
  // A valid i386 DLL without a Setup export must be turned down for that reason and not as
  // unreadable.
  EXPECT_NE(setupkit::SetupEngineProblem(image).find("does not export"), std::string::npos);
}

}  // namespace
