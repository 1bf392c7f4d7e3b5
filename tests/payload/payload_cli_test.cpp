// setupkit's payload commands as a user runs them: pack --files, list, extract --files and the
// payload in inspect; usage errors, refused names, a damaged payload, reproducible packages.
// Runs against the host tool and, as win32.*, against setupkit.exe under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "kit/payload/payload_format.h"
#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"

namespace fs = std::filesystem;

namespace {

// Drives the setupkit commands as child processes and judges them by exit status, output text and
// the files they leave. The fixture builds a stub and an engine image for each test, MakeTree lays
// down a known folder tree, and Pack turns a tree into a package that the tests then list,
// inspect, extract or damage. A package's bytes are patched by finding the data region through the
// trailer and then the payload's fields by their SKP offsets. Refusals that share one shape run as
// a table through PayloadCliRefusal, which reuses the same fixture.
class PayloadCliTest : public testing::Test {
 protected:
  void SetUp() override {
    RequireToolUnderTest();
    stub_ = dir_.Write("stub.exe", BuildGuiProgram(1000));
    engine_ = dir_.Write("engine.dll", BuildPeImage());
  }
  // A small tree: text that compresses, bytes that do not, an empty file and an empty folder.
  std::string MakeTree(const std::string& name = "tree") {
    std::string root = dir_.Path(name);
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/empty");
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFileBytes(root + "/bin/notes.txt", BytesOf(text));
    WriteFileBytes(root + "/bin/app.dll", Filler(20000, 3));
    // An empty file has an entry but no content, so it tests the path on which no block data
    // belongs to a file.
    WriteFileBytes(root + "/zero.txt", {});
    return root;
  }
  // Runs pack on a tree with the fixture's stub and engine and returns the run unchecked, so that
  // a caller can expect success or a refusal. The arguments in more go last, after a command line
  // that is complete without them.
  ToolRun Pack(const std::string& tree, const std::string& output,
               std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"pack",    "--stub", stub_, "--engine", engine_,
                                     "--files", tree,     "-o",  output};
    args.insert(args.end(), more.begin(), more.end());
    return RunSetupkit(args);
  }
  ScratchDir dir_;
  // Paths of the two images, not their contents; SetUp fills them before each test body, and they
  // go straight onto pack's command line.
  std::string stub_, engine_;
};

TEST_F(PayloadCliTest, PackListInspectAndExtractAgree) {
  std::string tree = MakeTree();
  std::string package = dir_.Path("p.exe");
  ToolRun run =
      Pack(tree, package, {"--block-size", "8192", "--product", "Demo", "--version", "1.0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "payload: 3 files, 2 folders")) << run.out;

  run = RunSetupkit({"list", package, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json entries = nlohmann::json::parse(run.out);
  // Three files and two folders: bin counts as an entry of its own although the files in it
  // already imply it.
  ASSERT_EQ(entries.size(), 5u);
  // Keyed by path so that the checks don't depend on the order in which list prints. A path that
  // is missing gives a null value, which fails the comparison instead of ending the test.
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& entry : entries) byPath[entry["path"]] = entry;
  EXPECT_EQ(byPath["bin/notes.txt"]["size"], ReadFileBytes(tree + "/bin/notes.txt").size());
  // zero.txt has no bytes, so this is the fixed SHA-256 of empty input.
  EXPECT_EQ(byPath["zero.txt"]["sha256"],
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(byPath["empty"]["type"], "directory");
  run = RunSetupkit({"list", package});
  EXPECT_TRUE(Contains(run.out, "bin/app.dll")) << run.out;

  run = RunSetupkit({"inspect", package, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json payload = nlohmann::json::parse(run.out)["payload"];
  EXPECT_EQ(payload["files"], 3);
  EXPECT_EQ(payload["directories"], 2);
  // 58,890 bytes cut at 8192 fill more than seven blocks, so a count of three or less would mean
  // that --block-size had been ignored.
  EXPECT_GT(payload["blocks"], 3);
  // Holds for the payload as a whole: the repetitive text has to save more than the incompressible
  // app.dll costs.
  EXPECT_LT(payload["compressed_size"], payload["size"]);
  run = RunSetupkit({"inspect", package});
  EXPECT_TRUE(Contains(run.out, "payload blocks:")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Demo 1.0")) << run.out;

  run = RunSetupkit({"extract", package, "--files", "-o", dir_.Path("out")});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* file : {"bin/notes.txt", "bin/app.dll", "zero.txt"})
    EXPECT_EQ(ReadFileBytes(dir_.Path(std::string("out/") + file)),
              ReadFileBytes(tree + "/" + file))
        << file;
  // No file lies under this folder, so it appears only if extraction acts on the folder's own
  // entry.
  EXPECT_TRUE(fs::is_directory(dir_.Path("out/empty")));
}

// The payload is a temporary file beside the package until the package holds it; a folder whose
// name the ANSI code page cannot spell keeps nothing of it either.
TEST_F(PayloadCliTest, LeavesOnlyThePackageInItsFolder) {
  std::string tree = MakeTree();
  std::string folder = dir_.Path("\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1");  // Greek letters
  // u8path reads the bytes as UTF-8 on every platform; a plain path made from a narrow string
  // would use the native encoding on Windows.
  fs::create_directory(fs::u8path(folder));
  ToolRun run = Pack(tree, folder + "/p.exe");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::u8path(folder)))
    names.push_back(entry.path().filename().u8string());
  // Comparing the whole listing catches a leftover temporary file as well as a missing package.
  EXPECT_EQ(names, std::vector<std::string>{"p.exe"});
}

TEST_F(PayloadCliTest, APackageWithoutPayloadSaysSo) {
  // With --data the region holds these raw bytes in place of a payload, and they don't begin like
  // an install record either, so inspect has to give null for both.
  std::string data = dir_.Write("data.bin", Filler(500));
  std::string package = dir_.Path("plain.exe");
  ASSERT_EQ(
      RunSetupkit({"pack", "--stub", stub_, "--engine", engine_, "--data", data, "-o", package})
          .status,
      0);
  ToolRun run = RunSetupkit({"inspect", package, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(nlohmann::json::parse(run.out)["payload"].is_null());
  EXPECT_TRUE(nlohmann::json::parse(run.out)["install_record"].is_null());
  run = RunSetupkit({"list", package});
  // inspect accepts such a package with status 0, while list, which needs a payload to work on,
  // refuses it with status 2.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "no payload of files")) << run.err;
}

// An uninstaller's data region is the install record; inspect shows what it says was installed,
// and names a record that begins as one but cannot be read.
TEST_F(PayloadCliTest, InspectShowsAnUninstallersRecord) {
  // Stands in for a SHA-256 in hex, 64 digits long. Each file line of the record gives a digest, a
  // size and a path, so the two lines below are what makes the expected file count 2.
  const std::string digest(64, 'a');
  struct {
    const char* name;
    std::string record;
    bool damaged;
  } cases[] = {
      {"uninstall.exe",
       "setupkit-install-record 1\nid=Example.App\nproduct=Example\nversion=2.1\n"
       "publisher=Example Ltd\nscope=machine\narch=x64\nfolder=C:\\Program Files\\Example\n"
       "created-folder=1\nfile=" +
           digest + " 5 bin\\app.exe\nfile=" + digest +
           " 0 readme.txt\npath=C:\\Program Files\\Example\\bin\nassoc=.exa=Example.Doc\n"
           "protocol=example\ncomponents=docs\ntexts=setupkit-texts 89395\\|* 47 &Start %1 "
           "now\\|de 47 %1 jetzt\\n&starten\n",
       false},
      {"damaged.exe", "setupkit-install-record 1\nproduct=Example\n", true},  // no id, no folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = dir_.Write(std::string(c.name) + ".record", BytesOf(c.record));
    std::string package = dir_.Path(c.name);
    ASSERT_EQ(
        RunSetupkit({"pack", "--stub", stub_, "--engine", engine_, "--data", data, "-o", package})
            .status,
        0);
    ToolRun run = RunSetupkit({"inspect", package, "--json"});
    // A damaged record still ends with status 0, for inspect reports it as a finding. A damaged
    // payload is different: the tests further down expect status 1 for it.
    ASSERT_EQ(run.status, 0) << run.err;
    nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_TRUE(j["payload"].is_null());
    // Refers into j, not into the run's output, so run can be reused for the plain text form
    // below.
    const nlohmann::json& record = j["install_record"];
    run = RunSetupkit({"inspect", package});
    if (c.damaged) {
      EXPECT_TRUE(record.contains("problem")) << record.dump();
      EXPECT_TRUE(Contains(run.out, "install record:      damaged")) << run.out;
      continue;
    }
    EXPECT_EQ(record["product"], "Example");
    EXPECT_EQ(record["version"], "2.1");
    EXPECT_EQ(record["id"], "Example.App");
    EXPECT_EQ(record["scope"], "machine");
    EXPECT_EQ(record["folder"], "C:\\Program Files\\Example");
    EXPECT_EQ(record["files"], 2);
    EXPECT_TRUE(Contains(run.out, "install record:      Example 2.1")) << run.out;
    EXPECT_TRUE(Contains(run.out, "installed folder:    C:\\Program Files\\Example")) << run.out;
    EXPECT_TRUE(Contains(run.out, "installed files:     2")) << run.out;
    EXPECT_EQ(record["paths"], nlohmann::json::array({"C:\\Program Files\\Example\\bin"}));
    EXPECT_EQ(record["associations"], nlohmann::json::array({".exa=Example.Doc"}));
    EXPECT_EQ(record["protocols"], nlohmann::json::array({"example"}));
    EXPECT_EQ(record["components"], "docs");
    // The same characters as the record's texts line. The escapes are a real backslash followed by
    // a bar or an n, so the value stays on one line, and inspect has to print it without expanding
    // them.
    const char* texts = "setupkit-texts 89395\\|* 47 &Start %1 now\\|de 47 %1 jetzt\\n&starten";
    EXPECT_EQ(record["texts"], texts);
    EXPECT_TRUE(Contains(run.out, std::string("author's texts:      ") + texts + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "added to Path:       C:\\Program Files\\Example\\bin\n"))
        << run.out;
  }
}

// One row of the refusal table, filled by position, so the order of the fields matters to each row
// below.
struct RefusedCase {
  const char* name;
  std::vector<std::string> more;  // pack's arguments after the sound ones
  const char* badFile;            // a file put into the tree, or null
  // In the table, 2 goes with options that are refused, including a file name that clashes with
  // --component; 1 goes with names in the tree that are refused whatever the options, and with a
  // memory limit too small to work in.
  int status;
  // A part of the message on standard error, chosen to show that pack stopped for this reason and
  // not for another.
  const char* says;
};

class PayloadCliRefusal : public PayloadCliTest, public testing::WithParamInterface<RefusedCase> {};

// Adds the case's bad file or arguments to an otherwise sound pack, then checks the status, the
// message and that the scratch folder holds neither a package nor a temporary file.
TEST_P(PayloadCliRefusal, RefusesAndWritesNothing) {
  const RefusedCase& c = GetParam();
  std::string tree = MakeTree();
  if (c.badFile) {
    if (ToolRunsOnWindows()) GTEST_SKIP() << "Windows cannot hold the name either";
    WriteFileBytes(tree + "/" + c.badFile, BytesOf("x"));
  }
  std::vector<std::string> more = c.more;
  // "@data" is a placeholder: the table is built before any fixture exists, so the path of a file
  // in the scratch folder can be filled in only here.
  for (std::string& arg : more)
    if (arg == "@data") arg = dir_.Write("data.bin", Filler(10));
  ToolRun run = Pack(tree, dir_.Path("out.exe"), more);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  // rfind with position 0 matches only at the start of the name, so this tests for the prefix of
  // pack's temporary files, which lie beside the package.
  for (const std::string& name : dir_.List())
    EXPECT_TRUE(name.rfind(".setupkit-", 0) != 0 && name != "out.exe") << name;
}

// Some rows lean on what MakeTree writes: bin/NOTES.TXT collides with its bin/notes.txt, so
// renaming that file would empty the case of meaning. The row with ".~Setup-old" expects a message
// about "~setup", which shows that the match ignores case. The name of each row becomes part of
// the test's name, so it must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadCliRefusal,
    testing::Values(
        RefusedCase{"data_and_files", {"--data", "@data"}, nullptr, 2, "excludes"},
        RefusedCase{"level_out_of_range", {"--level", "10"}, nullptr, 2, "--level"},
        RefusedCase{"bad_scope",
                    {"--scope", "everyone"},
                    nullptr,
                    2,
                    "give user (the default), machine, or both"},
        RefusedCase{"bad_shortcut", {"--shortcut", "nothing"}, nullptr, 2, "NAME=relative"},
        RefusedCase{
            "memory_below_one_encoder", {"--memory", "1000000"}, nullptr, 1, "raise --memory"},
        RefusedCase{"device_name", {}, "bin/NUL.txt", 1, "bin/NUL.txt"},
        RefusedCase{"case_twins", {}, "bin/NOTES.TXT", 1, "differ only in case"},
        RefusedCase{"trailing_dot", {}, "bin/notes.", 1, "ends with a dot"},
        RefusedCase{"console_device", {}, "CONOUT$", 1, "CONOUT$"},
        // With components, the installer keeps a copy of itself under that name.
        RefusedCase{"the_modifiers_name",
                    {"--product", "P", "--version", "1", "--component", "bin=Binaries=bin"},
                    "modify.exe",
                    2,
                    "\"modify.exe\" at its root, where an installer with --component keeps"},
        RefusedCase{"the_installers_own_name",
                    {},
                    "bin/app.dll.~Setup-old",
                    1,
                    "bin/app.dll.~Setup-old: a name holds \"~setup\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A link already inside the output folder is never followed: a folder link is refused by its
// name before anything goes through it; a link where a file goes is replaced by the file, and
// what it led to is left as it was.
TEST_F(PayloadCliTest, ExtractNeverFollowsALinkInsideTheOutputFolder) {
  std::string tree = MakeTree();
  std::string package = dir_.Path("p.exe");
  ASSERT_EQ(Pack(tree, package).status, 0);
  std::string outside = dir_.Path("outside");
  fs::create_directories(outside);
  WriteFileBytes(outside + "/victim.txt", BytesOf("keep me"));

  fs::create_directories(dir_.Path("files"));
  // The package holds an empty zero.txt, so writing through this link would cut victim.txt to
  // nothing; the comparison at the end of the test would show it.
  fs::create_symlink(outside + "/victim.txt", dir_.Path("files/zero.txt"));
  ToolRun run = RunSetupkit({"extract", package, "--files", "-o", dir_.Path("files")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Checked apart from the size, because file_size follows links and would not tell a link from a
  // file.
  EXPECT_FALSE(fs::is_symlink(dir_.Path("files/zero.txt")));
  EXPECT_EQ(fs::file_size(dir_.Path("files/zero.txt")), 0u);

  fs::create_directories(dir_.Path("folders"));
  // This link stands where the payload has its folder bin, so following it would put notes.txt and
  // app.dll into the outside folder.
  fs::create_directory_symlink(outside, dir_.Path("folders/bin"));
  run = RunSetupkit({"extract", package, "--files", "-o", dir_.Path("folders")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "bin")) << run.err;
  EXPECT_TRUE(Contains(run.err, "link")) << run.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(outside))
    left.push_back(entry.path().filename().u8string());
  // Looks at the outside folder after both extractions: nothing may have been added, and the next
  // check shows that its one file kept its content.
  EXPECT_EQ(left, std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(ReadFileBytes(outside + "/victim.txt"), BytesOf("keep me"));
}

// Extraction's temporary names are none a payload may hold: files named as an earlier reader
// named its own (by the index of the entry under way) come out whole.
TEST_F(PayloadCliTest, ExtractKeepsFilesNamedLikeTemporaryOnes) {
  std::string tree = dir_.Path("tree");
  fs::create_directories(tree);
  std::vector<std::string> names;
  for (const char* name : {"~skp1.tmp", "~skp2.tmp", "~skp3.tmp", "a.txt", "b.txt", "c.txt"}) {
    // The sizes run from 100 to 105 bytes, since names grows by one each time round. No two files
    // are equal, so content that ended up under another's name would be noticed.
    WriteFileBytes(tree + "/" + name, Filler(100 + names.size(), 5));
    names.push_back(name);
  }
  ASSERT_EQ(Pack(tree, dir_.Path("p.exe")).status, 0);
  ToolRun run = RunSetupkit({"extract", dir_.Path("p.exe"), "--files", "-o", dir_.Path("out")});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& name : names)
    EXPECT_EQ(ReadFileBytes(dir_.Path("out/" + name)), ReadFileBytes(tree + "/" + name)) << name;
}

// A full disk is named as such, with space as the fix; no other failure says so.
TEST_F(PayloadCliTest, ExtractOntoAFullDiskSaysTheDiskIsFull) {
  std::string tree = dir_.Path("tree");
  fs::create_directories(tree);
  // 3 MiB, three times what the small disk holds, so extraction has to run out of space part of
  // the way through.
  WriteFileBytes(tree + "/big.bin", Filler(3 << 20, 9));
  ASSERT_EQ(Pack(tree, dir_.Path("p.exe"), {"--level", "0"}).status, 0);
  std::string disk = dir_.Path("disk");
  // An empty string means that the disk was mounted; otherwise it is the reason it could not be,
  // and the test is skipped with it.
  std::string refused = MountSmallDisk(disk);
  if (!refused.empty()) GTEST_SKIP() << "a 1 MiB tmpfs as a full disk: " << refused;
  ToolRun run = RunSetupkit({"extract", dir_.Path("p.exe"), "--files", "-o", disk + "/out"});
  // Unmounted before any check, so that no early return can leave the disk mounted.
  UnmountSmallDisk(disk);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "the disk is full; free some space")) << run.err;

  fs::create_directories(dir_.Path("blocked"));
  // A plain file stands where the output folder should be. Extraction fails for a reason other
  // than space, and its message must not blame the disk.
  WriteFileBytes(dir_.Path("blocked/big.bin"), {});
  fs::create_directory(dir_.Path("blocked/big.bin.d"));
  run = RunSetupkit({"extract", dir_.Path("p.exe"), "--files", "-o", dir_.Path("blocked/big.bin")});
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(Contains(run.err, "disk is full")) << run.err;
}

TEST_F(PayloadCliTest, OptionsOfFilesNeedFiles) {
  std::string data = dir_.Write("data.bin", Filler(10));
  ToolRun run = RunSetupkit({"pack", "--stub", stub_, "--engine", engine_, "--data", data,
                             "--level", "3", "-o", dir_.Path("x.exe")});
  EXPECT_EQ(run.status, 2);
  // The message has to name --files, the option that --level depends on, not find fault with the
  // value 3.
  EXPECT_TRUE(Contains(run.err, "--files")) << run.err;
}

TEST_F(PayloadCliTest, ADamagedPayloadEndsWithAMessageAndNoPartialFile) {
  std::string tree = MakeTree();
  std::string package = dir_.Path("p.exe");
  // Small blocks spread the tree over several, so that one damaged block leaves others sound and
  // some files may still come out.
  ASSERT_EQ(Pack(tree, package, {"--block-size", "8192"}).status, 0);
  Bytes bytes = ReadFileBytes(package);
  // A byte in the middle of the blocks: from the trailer, the data region's start.
  uint32_t data = LeGet32(&bytes[bytes.size() - kTrailerSize + 4]);
  uint32_t header = LeGet32(&bytes[data + SKP_AT_HEADER_SIZE]);
  uint32_t blocks = LeGet32(&bytes[data + SKP_AT_COMPRESSED]);
  // The blocks follow the header, so this is data + header + half their compressed size: with a
  // header of 1,000 bytes and blocks of 20,000, byte 11,000 of the region. Flipping one bit is
  // sure to change the byte.
  bytes[data + header + blocks / 2] ^= 0x20;
  std::string damaged = dir_.Write("damaged.exe", bytes);
  // The header's digest still holds: inspect sees a payload, the damage shows in extracting.
  ToolRun run = RunSetupkit({"extract", damaged, "--files", "-o", dir_.Path("out")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "damaged")) << run.err;
  // Extraction may stop before or after it creates the folder, and both are accepted. What counts
  // is that a file which is there equals its source in full, so a cut or damaged one fails.
  if (fs::exists(dir_.Path("out")))
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path("out"))) {
      if (!entry.is_regular_file()) continue;
      std::string relative = fs::relative(entry.path(), dir_.Path("out")).generic_string();
      EXPECT_EQ(ReadFileBytes(entry.path().string()), ReadFileBytes(tree + "/" + relative))
          << relative;
    }
}

TEST_F(PayloadCliTest, InspectReportsADamagedTableAsAProblem) {
  std::string tree = MakeTree();
  std::string package = dir_.Path("p.exe");
  ASSERT_EQ(Pack(tree, package).status, 0);
  Bytes bytes = ReadFileBytes(package);
  uint32_t data = LeGet32(&bytes[bytes.size() - kTrailerSize + 4]);
  // Just past the fixed part of the header, so the fields at fixed offsets stay readable and it is
  // the digest check that has to object.
  bytes[data + SKP_FIXED_SIZE + 2] ^= 1;  // in the header's digested part
  std::string damaged = dir_.Write("damaged.exe", bytes);
  ToolRun run = RunSetupkit({"inspect", damaged, "--json"});
  EXPECT_EQ(run.status, 1);
  // Despite status 1 the output must still be valid JSON, with the reason in the payload's problem
  // field.
  nlohmann::json payload = nlohmann::json::parse(run.out)["payload"];
  EXPECT_TRUE(Contains(payload["problem"].get<std::string>(), "digest")) << run.out;
}

// Both tools format the reader's messages with their own C library: 64-bit values past 4 GiB
// come out whole and in their places.
TEST_F(PayloadCliTest, AMessageGivesItsLargeNumbersWhole) {
  std::string package = dir_.Path("p.exe");
  ASSERT_EQ(Pack(MakeTree(), package).status, 0);
  Bytes bytes = ReadFileBytes(package);
  uint32_t data = LeGet32(&bytes[bytes.size() - kTrailerSize + 4]);
  // Read before the field is overwritten: the untouched header states what the blocks really need,
  // and the message has to repeat that figure second.
  uint64_t needed = LeGet64(&bytes[data + SKP_AT_DECODER_MEMORY]);
  // 0x500000007 is 5 * 4294967296 + 7 = 21474836487. Cut to 32 bits it would print as 7, and an
  // argument read at the wrong width would also spoil the number after it. As the digest doesn't
  // cover the field, the reader gets as far as comparing the two amounts.
  LePut64(&bytes[data + SKP_AT_DECODER_MEMORY], 0x500000007ULL);  // not in the digested part
  std::string damaged = dir_.Write("damaged.exe", bytes);
  ToolRun run = RunSetupkit({"inspect", damaged, "--json"});
  EXPECT_EQ(run.status, 1);
  std::string problem = nlohmann::json::parse(run.out)["payload"]["problem"].get<std::string>();
  std::string expected = "the header states 21474836487 bytes of decoder memory, the blocks need " +
                         std::to_string(needed);
  EXPECT_TRUE(Contains(problem, expected)) << problem;
}

TEST_F(PayloadCliTest, TheSameTreeGivesTheSamePackage) {
  std::string tree = MakeTree();
  // Pins the time that goes into the package. It is set in this process so that all three runs
  // inherit it; without it they could differ just by when they ran.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ToolRun one = Pack(tree, dir_.Path("one.exe"),
                     {"--block-size", "8192", "--threads", "1", "--encoder", "reference"});
  // Moves one file's time back by five hours between the runs, so equal packages also show that
  // file times don't reach the output.
  fs::last_write_time(tree + "/zero.txt", fs::file_time_type::clock::now() - std::chrono::hours(5));
  ToolRun four = Pack(tree, dir_.Path("four.exe"),
                      {"--block-size", "8192", "--threads", "4", "--encoder", "reference"});
  // The host tool with the same encoder writes what setupkit.exe writes.
  ToolRun host =
      RunHostSetupkit({"pack", "--stub", stub_, "--engine", engine_, "--files", tree, "-o",
                       dir_.Path("host.exe"), "--block-size", "8192", "--encoder", "reference"});
  // Cleared before the first ASSERT, which would return from the test and leave the variable set
  // for later tests in this process.
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("one.exe")), ReadFileBytes(dir_.Path("four.exe")));
  EXPECT_EQ(ReadFileBytes(dir_.Path("one.exe")), ReadFileBytes(dir_.Path("host.exe")));
}

}  // namespace
