// The installer's fields as pack's options give them (each refusal names the option and the
// fix), and where pack finds the install engine and the stubs when no option names them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/cli_support.h"
#include "tools/host/install_parts.h"
#include "tools/payload/installer.h"
#include "tools/payload/product_fields.h"

namespace {

using ProductFields = setupkit::PayloadFields;

// Folders come first, so a file's parent is listed before it. The set is chosen for the cases
// below: "bin" is there so that a shortcut can name a folder, "Docs/Guide.pdf" has capitals to
// fold, and "доки/справка.txt" has letters that folding of ASCII alone would miss. Paths use '/',
// while many of the cases write '\'.
std::vector<setupkit::TreeEntry> Tree() {
  std::vector<setupkit::TreeEntry> tree;
  for (const char* folder : {"bin", "Docs", "доки"}) {
    tree.emplace_back();
    tree.back().path = folder;
    tree.back().directory = true;
  }
  // File entries leave the directory flag at its default. The shortcut and run cases name these
  // paths, so renaming one here can turn a sound case into a refusal.
  for (const char* file :
       {"bin/app.exe", "bin/tool.exe", "readme.txt", "Docs/Guide.pdf", "доки/справка.txt"}) {
    tree.emplace_back();
    tree.back().path = file;
  }
  return tree;
}
// Shared by the cases and never changed: a test that needs another entry adds it to a copy.
const std::vector<setupkit::TreeEntry> kTree = Tree();

// The smallest set of fields these tests treat as complete. The id, scope, arch, shortcuts and run
// stay unset, so a case that sets one of them tests that field alone, and the rest take the path
// of an option not given.
ProductFields Sound() {
  ProductFields f;
  f.product = "Example App";
  f.version = "1.2.3";
  f.publisher = "Example Makers";
  return f;
}

// One row of the table: a change made to the fields of Sound(), and the answer expected. Rows
// start from sound fields so that a refusal can come only from what the change did.
struct FieldsCase {
  const char* label;
  std::function<void(ProductFields&)> change;
  const char* problem;  // a piece of the problem, or null when the fields are sound
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldsCase. Without it a failing case would be shown as the raw bytes of the struct instead of
// its label.
void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.label; }

class ProductFieldsTest : public testing::TestWithParam<FieldsCase> {};

// The fields are built afresh for each case, then changed, then checked. The check takes a pointer
// because it also fills in defaults, and it returns the problem as text, empty when there is none.
TEST_P(ProductFieldsTest, RefusesWhatTheEngineCannotUse) {
  ProductFields fields = Sound();
  GetParam().change(fields);
  const std::string problem = setupkit::CheckProductFields(&fields, kTree);
  ExpectProblem(problem, GetParam().problem);
}

// Limits are tested on both sides: an id of 200 characters passes and 201 is refused, a shortcut
// name of 80 passes and 81 is refused. A row added for a limit should keep such a pair. The
// expected text is a piece that tells one refusal from another, such as the option with its quoted
// value, so rewording a message can break rows here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductFieldsTest,
    testing::Values(
        FieldsCase{"sound", [](ProductFields&) {}, nullptr},
        FieldsCase{"non-ASCII product", [](ProductFields& f) { f.product = "Редактор Łódź 編集"; },
                   nullptr},
        FieldsCase{"no product: nothing to check", [](ProductFields& f) { f = ProductFields(); },
                   nullptr},
        FieldsCase{"control character in product", [](ProductFields& f) { f.product = "A\tB"; },
                   "--product \"A\tB\""},
        FieldsCase{"product not UTF-8", [](ProductFields& f) { f.product = "caf\xe9"; }, "UTF-8"},
        FieldsCase{"one-number version", [](ProductFields& f) { f.version = "7"; }, nullptr},
        FieldsCase{"version with a letter", [](ProductFields& f) { f.version = "1.2b"; },
                   "--version \"1.2b\": not a dotted number"},
        FieldsCase{"version with a trailing dot", [](ProductFields& f) { f.version = "1.2."; },
                   "--version"},
        FieldsCase{"version with two dots", [](ProductFields& f) { f.version = "1..2"; },
                   "--version"},
        FieldsCase{"version with a sign", [](ProductFields& f) { f.version = "-1"; }, "--version"},
        FieldsCase{"publisher not UTF-8", [](ProductFields& f) { f.publisher = "\xff"; },
                   "--publisher"},
        FieldsCase{"id with a backslash", [](ProductFields& f) { f.id = "Example\\App"; },
                   "--id \"Example\\App\": not a valid registry key name"},
        FieldsCase{"product that cannot be the id", [](ProductFields& f) { f.product = "A/B"; },
                   "give --id"},
        FieldsCase{"id as long as the install lock takes",
                   [](ProductFields& f) { f.id = std::string(200, 'i'); }, nullptr},
        FieldsCase{"id longer than the install lock takes",
                   [](ProductFields& f) { f.id = std::string(201, 'i'); }, "200 characters"},
        FieldsCase{"id of 200 characters past ASCII",
                   [](ProductFields& f) {
                     // The two bytes are one letter in UTF-8. The id starts empty, so 201 rounds
                     // give 201 characters in 402 bytes, one character over the limit.
                     for (int i = 0; i < 201; ++i) f.id += "\xd0\x96";
                   },
                   "200 characters"},
        FieldsCase{"id with a slash", [](ProductFields& f) { f.id = "Example/App"; },
                   "nested registry keys"},
        FieldsCase{"product as long as a folder name may be",
                   [](ProductFields& f) { f.product = std::string(128, 'p'); }, nullptr},
        FieldsCase{"product too long for its folder",
                   [](ProductFields& f) {
                     // The id is given because it would otherwise be taken from the product, and
                     // 300 characters are too many for an id as well. With a short id, the refusal
                     // has to be about --product itself.
                     f.id = "Example.App";
                     f.product = std::string(300, 'p');
                   },
                   "--product \"ppp"},
        FieldsCase{"product with a newline", [](ProductFields& f) { f.product = "A\nB"; },
                   "control character"},
        FieldsCase{"product with a delete character", [](ProductFields& f) { f.product = "A\x7f"; },
                   "control character"},

        FieldsCase{"scope machine", [](ProductFields& f) { f.scope = "machine"; }, nullptr},
        FieldsCase{"scope both", [](ProductFields& f) { f.scope = "both"; }, nullptr},
        FieldsCase{"unknown scope", [](ProductFields& f) { f.scope = "system"; },
                   "--scope \"system\": give user"},
        FieldsCase{"arch x64", [](ProductFields& f) { f.arch = "x64"; }, nullptr},
        FieldsCase{"unknown arch", [](ProductFields& f) { f.arch = "arm64"; }, "--arch \"arm64\""},
        FieldsCase{"shortcuts in any case and either separator",
                   [](ProductFields& f) {
                     // The tree has "bin/app.exe" and "Docs/Guide.pdf": the first target differs
                     // from its entry by the separator, the second by case alone.
                     f.shortcuts = {"App=bin\\app.exe", "Guide=docs/guide.PDF"};
                   },
                   nullptr},
        FieldsCase{"shortcut to a non-ASCII name in another case",
                   [](ProductFields& f) { f.shortcuts = {"Справка=ДОКИ\\Справка.TXT"}; }, nullptr},
        FieldsCase{"two shortcut names alike but for the case of non-ASCII letters",
                   [](ProductFields& f) {
                     // Both targets are the same existing file, so nothing but the names can be
                     // refused.
                     f.shortcuts = {"Ключ=readme.txt", "КЛЮЧ=readme.txt"};
                   },
                   "given already"},
        FieldsCase{"shortcut name as long as the Start menu takes",
                   [](ProductFields& f) { f.shortcuts = {std::string(80, 's') + "=bin\\app.exe"}; },
                   nullptr},
        FieldsCase{"shortcut name longer than the Start menu takes",
                   [](ProductFields& f) { f.shortcuts = {std::string(81, 's') + "=bin\\app.exe"}; },
                   "80 characters"},
        FieldsCase{"shortcut without '='", [](ProductFields& f) { f.shortcuts = {"bin\\app.exe"}; },
                   "no '='"},
        FieldsCase{"shortcut without a name",
                   [](ProductFields& f) { f.shortcuts = {"=bin\\app.exe"}; },
                   "name before '=' is empty"},
        FieldsCase{"shortcut name with a separator",
                   [](ProductFields& f) { f.shortcuts = {"A\\B=bin\\app.exe"}; },
                   "shortcut's file"},
        FieldsCase{"shortcut name a device",
                   [](ProductFields& f) { f.shortcuts = {"con=bin\\app.exe"}; }, "device"},
        FieldsCase{"two shortcuts of one name",
                   [](ProductFields& f) {
                     // The targets are two different files that both exist: the clash is between
                     // "App" and "APP", whatever they point to.
                     f.shortcuts = {"App=bin\\app.exe", "APP=bin\\tool.exe"};
                   },
                   "given already"},
        FieldsCase{"shortcut out of the tree",
                   [](ProductFields& f) { f.shortcuts = {"App=..\\app.exe"}; }, "\"..\""},
        FieldsCase{"shortcut to an absolute path",
                   [](ProductFields& f) { f.shortcuts = {"App=C:\\app.exe"}; }, "--shortcut"},
        FieldsCase{"shortcut from the root",
                   [](ProductFields& f) { f.shortcuts = {"App=\\bin\\app.exe"}; }, "empty name"},
        FieldsCase{"shortcut to a missing file",
                   [](ProductFields& f) { f.shortcuts = {"App=bin\\gone.exe"}; },
                   "no file \"bin\\gone.exe\""},
        FieldsCase{"shortcut to a folder", [](ProductFields& f) { f.shortcuts = {"App=bin"}; },
                   "no file"},
        FieldsCase{"run", [](ProductFields& f) { f.run = "bin\\tool.exe"; }, nullptr},
        FieldsCase{"run of a missing file", [](ProductFields& f) { f.run = "tool.exe"; },
                   "--run \"tool.exe\""},
        FieldsCase{"run out of the tree", [](ProductFields& f) { f.run = "bin\\..\\..\\x.exe"; },
                   "--run"}));

// The engine writes its own uninstaller at the folder's root: a tree's file there would be lost.
TEST(ProductFieldsUninstaller, TheRootsUninstallerNameIsTheEngines) {
  struct Case {
    const char* path;
    bool fine;
  } cases[] = {{"bin/uninstall.exe", true},
               {"uninstall.exe", false},
               {"Uninstall.EXE", false},
               {"UN\xc4\xb1NSTALL.exe", false}};  // a dotless i, which Windows folds to I
  for (const Case& c : cases) {
    // A copy, so that the added entry does not reach the other rows or tests.
    std::vector<setupkit::TreeEntry> tree = kTree;
    tree.emplace_back();
    tree.back().path = c.path;
    ProductFields fields = Sound();
    const std::string problem = setupkit::CheckProductFields(&fields, tree);
    EXPECT_EQ(problem.empty(), c.fine) << c.path << ": " << problem;
    if (!c.fine) {
      // The refusal has to quote the path as the tree spells it, not in its folded form, so that
      // the user can find the file.
      EXPECT_NE(problem.find(c.path), std::string::npos) << problem;
    }
  }
}

// The fields are both input and output of the check: a product without an id lends its own name as
// the id, while an id already given is kept.
TEST(ProductFieldsDefaults, IdScopeAndArchAreFilledInForAProduct) {
  ProductFields fields = Sound();
  ASSERT_EQ(setupkit::CheckProductFields(&fields, kTree), "");
  EXPECT_EQ(fields.id, "Example App");
  EXPECT_EQ(fields.scope, "user");
  EXPECT_EQ(fields.arch, "x86");
  // This second call runs on fields the first one filled, so it also shows that the defaults pass
  // the check themselves.
  fields.id = "Example.App";
  ASSERT_EQ(setupkit::CheckProductFields(&fields, kTree), "");
  EXPECT_EQ(fields.id, "Example.App");
  // A payload for an engine of the author's own stays as given.
  ProductFields none;
  ASSERT_EQ(setupkit::CheckProductFields(&none, kTree), "");
  // The joined text is empty only if all three fields are.
  EXPECT_EQ(none.id + none.scope + none.arch, "");
}

// The stub's name does not repeat the scope's word: "machine" gives "setup-admin.exe".
TEST(InstallParts, StubForEachScope) {
  EXPECT_EQ(setupkit::StubNameForScope("user"), "setup-user.exe");
  EXPECT_EQ(setupkit::StubNameForScope("machine"), "setup-admin.exe");
}

// A prefix (bin/ with the tool, share/setupkit with the parts) and a build tree beside it.
class InstallPartsTest : public testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so every test starts with these folders and no
  // parts in them; a test then makes just the parts it wants found.
  void SetUp() override {
    for (const char* folder :
         {"prefix/bin", "prefix/share/setupkit", "build/host", "build/win32/engines"})
      std::filesystem::create_directories(At(folder));
  }
  std::string At(const std::string& relative) const { return dir_.Path(relative); }
  // Two bytes are enough, since these tests compare the paths found and not the contents.
  void Make(const std::string& relative) const { dir_.Write(relative, BytesOf("MZ")); }

  ScratchDir dir_;
};

TEST_F(InstallPartsTest, FoundInThePrefixOfAnInstalledTool) {
  Make("prefix/share/setupkit/setup-user.exe");
  Make("build/win32/setup-user.exe");
  // Built in build/host, installed into the prefix: the build tree is not looked at.
  std::vector<std::string> folders = setupkit::PartFolders(
      At("prefix/bin/setupkit"), "../share/setupkit", At("build/host"), {At("build/win32")});
  std::string error;
  // Paths are compared as text: the relative folder is joined to the tool's folder as it stands,
  // so the ".." stays in the result.
  EXPECT_EQ(setupkit::FindPart("setup-user.exe", "--stub", folders, &error),
            At("prefix/bin/../share/setupkit/setup-user.exe"));
  // A part that is not found gives an empty path, and the reason goes to error.
  EXPECT_EQ(setupkit::FindPart("setup-admin.exe", "--stub", folders, &error), "");
  EXPECT_NE(error.find("no setup-admin.exe in " + At("prefix/bin/../share/setupkit")),
            std::string::npos)
      << error;
  // The tool lies in prefix/bin and not in build/host, so build/win32 must not be among the
  // folders the message lists.
  EXPECT_EQ(error.find(At("build/win32")), std::string::npos) << error;
  EXPECT_NE(error.find("give --stub"), std::string::npos) << error;
}

// Here the tool's own folder is the build folder passed as the third argument, which brings the
// folders of the fourth into the search. One list serves both parts, though they lie in different
// folders of it.
TEST_F(InstallPartsTest, FoundInTheOtherBuildByTheToolOfTheBuildTree) {
  Make("build/win32/setup-user.exe");
  Make("build/win32/engines/install_engine.dll");
  std::vector<std::string> folders =
      setupkit::PartFolders(At("build/host/setupkit"), "../share/setupkit", At("build/host"),
                            {At("build/win32"), At("build/win32/engines")});
  std::string error;
  EXPECT_EQ(setupkit::FindPart("setup-user.exe", "--stub", folders, &error),
            At("build/win32/setup-user.exe"))
      << error;
  EXPECT_EQ(setupkit::FindPart("install_engine.dll", "--engine", folders, &error),
            At("build/win32/engines/install_engine.dll"))
      << error;
}

// The cross build's tool lies at the top of its build: the stubs beside it, the engine below.
TEST_F(InstallPartsTest, FoundBesideTheToolAndBelowIt) {
  Make("build/win32/setup-admin.exe");
  Make("build/win32/engines/install_engine.dll");
  // With no build folder named, the last list is taken from the tool's own folder: "" is
  // build/win32 itself and "engines" is the folder below it. The paths expected show that "" adds
  // no extra separator.
  std::vector<std::string> folders = setupkit::PartFolders(
      At("build/win32/setupkit.exe"), "../share/setupkit", "", {"", "engines"});
  std::string error;
  EXPECT_EQ(setupkit::FindPart("setup-admin.exe", "--stub", folders, &error),
            At("build/win32/setup-admin.exe"));
  EXPECT_EQ(setupkit::FindPart("install_engine.dll", "--engine", folders, &error),
            At("build/win32/engines/install_engine.dll"));
}

}  // namespace
