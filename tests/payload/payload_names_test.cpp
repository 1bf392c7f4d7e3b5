// The one rule for payload paths, as pack applies it to a tree and the kit to a table.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/payload/payload_format.h"
#include "tests/payload/payload_fixture.h"

namespace fs = std::filesystem;

namespace {

struct NameCase {
  const char* path;
  bool fine;
};

class PayloadPathRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(PayloadPathRule, Decides) {
  const NameCase& c = GetParam();
  const char* problem = SkpPathProblem(c.path, std::strlen(c.path));
  EXPECT_EQ(problem == nullptr, c.fine) << c.path << ": " << (problem ? problem : "accepted");
}

INSTANTIATE_TEST_SUITE_P(
    Names, PayloadPathRule,
    ::testing::Values(
        NameCase{"a.txt", true}, NameCase{"dir/sub/file.dll", true},
        NameCase{"Кириллица/ąę.txt", true}, NameCase{"中文/文件", true}, NameCase{".hidden", true},
        NameCase{"a..b", true}, NameCase{"CONSOLE.txt", true}, NameCase{"COM0", true},
        NameCase{"LPT10", true}, NameCase{"", false}, NameCase{"/abs", false},
        NameCase{"a//b", false}, NameCase{"a/", false}, NameCase{"..", false},
        NameCase{"a/../b", false}, NameCase{"./a", false}, NameCase{"C:/x", false},
        NameCase{"a:stream", false}, NameCase{"a\\b", false}, NameCase{"a<b", false},
        NameCase{"a>b", false}, NameCase{"a\"b", false}, NameCase{"a|b", false},
        NameCase{"a?b", false}, NameCase{"a*b", false}, NameCase{"tab\there", false},
        NameCase{"trailing.", false}, NameCase{"trailing ", false}, NameCase{"dir./a", false},
        NameCase{"CON", false}, NameCase{"con.txt", false}, NameCase{"x/Nul.tar.gz", false},
        NameCase{"aux", false}, NameCase{"PRN.", false}, NameCase{"COM1", false},
        NameCase{"lpt9.log", false}, NameCase{"CON .txt", false}, NameCase{"\xff\xfe", false},
        NameCase{"\xc0\xaf", false}, NameCase{"\xed\xa0\x80", false},
        // The console's own devices, and COM and LPT with a superscript digit.
        NameCase{"CONIN$", false}, NameCase{"conout$.txt", false}, NameCase{"CONIN", true},
        NameCase{"COM\xc2\xb9", false}, NameCase{"lpt\xc2\xb3.log", false},
        NameCase{"LPT\xc2\xb2", false},
        NameCase{"COM\xe2\x81\xb4", true},  // superscript four: no device
        // The installer's and the reader's own names, in any case.
        NameCase{"~setup-1.tmp", false}, NameCase{"x.txt.~setup-old", false},
        NameCase{"dir/uninstall.exe.~SETUP-new", false}, NameCase{"~Setup", false},
        NameCase{"~\xc5\xbf"
                 "etup.txt",
                 false},  // long s
        NameCase{"~set.up", true}, NameCase{"setup.exe", true}, NameCase{"~skp1.tmp", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PayloadPathRule, LimitsAPathTo32000Characters) {
  std::string path;
  while (path.size() < 32000) path += std::string(99, 'a') + "/";
  path.resize(32000);
  path.back() = 'a';
  EXPECT_EQ(SkpPathProblem(path.data(), path.size()), nullptr);
  path += "b";
  EXPECT_NE(SkpPathProblem(path.data(), path.size()), nullptr);
  // Counted in characters as Windows counts them (UTF-16 units), not in bytes.
  std::string name, cyrillic;
  for (int i = 0; i < 100; ++i) name += "ж";
  for (int i = 0; i < 200; ++i) cyrillic += (i ? "/" : "") + name;
  EXPECT_GT(cyrillic.size(), 40000u);  // 20,199 characters
  EXPECT_EQ(SkpPathProblem(cyrillic.data(), cyrillic.size()), nullptr);
}

TEST(PayloadPathRule, LimitsANameTo255Characters) {
  std::string name(255, 'n');
  EXPECT_EQ(SkpPathProblem(name.data(), name.size()), nullptr);
  std::string wide;
  for (int i = 0; i < 255; ++i) wide += "ж";
  EXPECT_EQ(SkpPathProblem(wide.data(), wide.size()), nullptr);
  name += "n";
  EXPECT_NE(SkpPathProblem(name.data(), name.size()), nullptr);
}

TEST(PayloadTree, RefusesNamesThatDifferOnlyInCase) {
  struct Case {
    std::vector<std::string> paths;
    bool fine;
  } cases[] = {
      {{"a.txt", "b.txt"}, true},
      {{"Readme.txt", "README.TXT"}, false},
      {{"dir/x", "DIR/x"}, false},
      {{"Жук.txt", "жук.txt"}, false},
      {{"Łódź", "łódź"}, false},
      {{"ß", "ss"}, true},
      {{"\xc3\x89.txt", "\xc3\xa9.txt"}, false},  // É and é
      {{"\xc7\x85", "\xc7\x86"}, false},          // the title and small forms of one letter
      {{"\xce\xa3", "\xcf\x82"}, false},          // capital sigma and final sigma
      {{"\xc3\xa9", "e"}, true},
  };
  for (const Case& c : cases) {
    std::vector<setupkit::TreeEntry> entries;
    for (const std::string& path : c.paths) entries.push_back({path, {}, false, 0, 0, 0});
    std::string problem = setupkit::TreeProblem(entries);
    EXPECT_EQ(problem.empty(), c.fine) << c.paths[0] << " / " << c.paths[1] << ": " << problem;
  }
}

TEST(PayloadFold, GivesEachCharacterItsSimpleUpperCase) {
  struct Case {
    uint32_t character, folded;
  } cases[] = {
      {'a', 'A'},         {'Z', 'Z'},       {'~', '~'}, {0x00E9, 0x00C9},  // é, down by 32
      {0x00FF, 0x0178},                                                    // ÿ to Ÿ, up by 121
      {0x025C, 0xA7AB},                                                    // up by 42,319
      {0x0101, 0x0100},   {0x0102, 0x0102},  // every second character of a run, not the others
      {0x0436, 0x0416},                      // ж
      {0x01C5, 0x01C4},   {0x01C6, 0x01C4},  // the title and small forms of one letter
      {0x03C2, 0x03A3},   {0x03C3, 0x03A3},  // final and small sigma
      {0x00DF, 0x00DF},                      // ß has no one-letter upper case
      {0x4E2D, 0x4E2D},                      // 中
      {0xFF41, 0xFF21},   {0xFFFF, 0xFFFF},  // the plane's last run and its last character
      {0x10428, 0x10428},                    // past the basic plane, left as it is
  };
  for (const Case& c : cases)
    EXPECT_EQ(SkpFoldCharacter(c.character), c.folded) << std::hex << c.character;
}

#ifndef _WIN32
TEST(PayloadTree, RefusesSymbolicLinksUnlessFollowed) {
  ScratchTree tree;
  tree.AddFile("real/file.txt", TextBytes(100, 1));
  fs::create_symlink("real/file.txt", tree.At("link.txt"));
  std::vector<setupkit::TreeEntry> entries;
  std::string error;
  EXPECT_FALSE(setupkit::ReadTree(tree.rootText(), {}, &entries, &error));
  EXPECT_NE(error.find("link.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("--follow-links"), std::string::npos) << error;
  setupkit::TreeOptions follow;
  follow.followLinks = true;
  ASSERT_TRUE(setupkit::ReadTree(tree.rootText(), follow, &entries, &error)) << error;
  EXPECT_EQ(entries.size(), 3u);
  // A link back to a folder above it would never end.
  fs::create_directory_symlink("..", tree.At("real/up"));
  EXPECT_FALSE(setupkit::ReadTree(tree.rootText(), follow, &entries, &error));
  EXPECT_NE(error.find("loop"), std::string::npos) << error;
}

TEST(PayloadTree, NamesTheFileWindowsCannotHold) {
  ScratchTree tree;
  tree.AddFile("ok/aux.c", TextBytes(10, 1));
  std::vector<setupkit::TreeEntry> entries;
  std::string error;
  EXPECT_FALSE(setupkit::ReadTree(tree.rootText(), {}, &entries, &error));
  EXPECT_NE(error.find("aux.c"), std::string::npos) << error;
  EXPECT_NE(error.find("device"), std::string::npos) << error;
}
#endif

}  // namespace
