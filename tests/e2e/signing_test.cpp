// End-to-end runs of signed packages: packed by setupkit, signed by osslsigncode with a
// certificate that openssl makes for the test program, run under Wine. A signature appends a
// certificate table after the trailer; the run must still find its own trailer, never one
// planted in the table, and every run ends with its boxes and exit status 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/e2e/harness.h"
#include "tests/support/certificate_table.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using e2e::EngineRan;
using e2e::Lines;
using e2e::Outcome;

namespace {

uint32_t Read32(const Bytes& file, size_t at) { return LeGet32(&file[at]); }

struct Table {
  uint32_t offset = 0;
  uint32_t size = 0;
};

Table TableOf(const Bytes& file) {
  Table table;
  GetCertificateEntry(file, &table.offset, &table.size);
  return table;
}

void SetTable(Bytes* file, Table table) { SetCertificateEntry(file, table.offset, table.size); }

// The first copy of the signature in the last kScanSize bytes, as the search over the whole
// file's end finds it; -1 when there is none.
long FirstSignatureInTheLastBytes(const Bytes& file) {
  size_t base = file.size() - kScanSize;
  for (size_t p = 0; p <= kLastScanPosition; ++p)
    if (std::equal(PackageSignature, PackageSignature + kSignatureSize, file.begin() + base + p))
      return static_cast<long>(base + p);
  return -1;
}

std::string ToolMissing() {
  for (const char* tool : {"osslsigncode", "openssl"})
    if (!e2e::FoundInPath(tool)) return std::string(tool) + " is missing";
  return "";
}

class SignedRun : public e2e::CaseRun {
 protected:
  void SetUp() override {
    e2e::CaseRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string missing = ToolMissing();
    if (!missing.empty()) return SkipOrFailInCi(missing);
    fs::create_directories(Host(directory_));
  }

  std::string Log() const { return Host(directory_) + ".log"; }

  e2e::ProcessResult Tool(const std::vector<std::string>& argv, const std::string& name) {
    return e2e::RunProcess(argv, {}, Log(), name, 60);
  }

  // One signing key and self-signed certificate per test program, made at its first use in the
  // build tree and removed at its exit (an EC key: made at once, and each signature stays under
  // 1 KB).
  const std::string& Certificate() {
    static const std::string directory = [this] {
      std::string path = e2e::Paths().hostBuild + "/e2e-signing/" + std::to_string(getpid());
      fs::create_directories(path);
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(e2e::Paths().hostBuild + "/e2e-signing/" + std::to_string(getpid()),
                       ignored);
      });
      e2e::ProcessResult made =
          Tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", path + "/key.pem", "-out",
                path + "/cert.pem", "-days", "3650", "-subj", "/CN=Setup Test Signer"},
               "openssl");
      EXPECT_EQ(made.status, 0) << made.out << made.err;
      return path;
    }();
    return directory;
  }

  // Signs in place: a first signature, or one nested in those already there.
  void Sign(const std::string& path, bool nest, const std::string& hash = "sha256") {
    std::string signedPath = path + ".signed";
    std::vector<std::string> argv = {"osslsigncode", "sign"};
    if (nest) argv.push_back("-nest");
    for (const std::string& arg :
         {std::string("-certs"), Certificate() + "/cert.pem", std::string("-key"),
          Certificate() + "/key.pem", std::string("-h"), hash, std::string("-in"), path,
          std::string("-out"), signedPath})
      argv.push_back(arg);
    e2e::ProcessResult signing = Tool(argv, "osslsigncode-sign");
    ASSERT_EQ(signing.status, 0) << signing.out << signing.err;
    fs::rename(signedPath, path);
  }

  // osslsigncode's verdict on the file: the number of signatures it verified, or -1 when the
  // verification failed.
  int VerifiedSignatures(const std::string& path) {
    e2e::ProcessResult verify =
        Tool({"osslsigncode", "verify", "-CAfile", Certificate() + "/cert.pem", "-in", path},
             "osslsigncode-verify");
    std::smatch count;
    if (verify.status != 0 || verify.out.find("Succeeded") == std::string::npos ||
        !std::regex_search(verify.out, count,
                           std::regex("Number of verified signatures: ([0-9]+)")))
      return -1;
    return std::stoi(count[1]);
  }

  // The sample engine packed behind setup.exe at the program's place.
  Bytes PackProgram() {
    ToolRun run = PackSample(Host(Program()));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return ReadFileBytes(Host(Program()));
  }

  Outcome Run() {
    std::string report = In("report.txt");
    return RunProgram(Program(), "\"" + Program() + "\" /s",
                      {{"TMP", Temp()}, {"TEMP", Temp()}, {"SAMPLE_ENGINE_REPORT", report}}, report,
                      Log());
  }

  // The run handed the engine the program's path and tail, and reported the real trailer.
  void ExpectEngineRan(const Outcome& outcome, size_t trailerOffset) {
    EXPECT_EQ(outcome.launch.exitCode, 0);
    EXPECT_EQ(outcome.calls, EngineRan(NormalEnginePath()));
    EXPECT_EQ(outcome.report.count("error"), 0u) << outcome.reportText;
    EXPECT_EQ(outcome.report.at("package_path"), Program());
    EXPECT_EQ(outcome.report.at("command_tail"), "/s");
    EXPECT_EQ(outcome.report.at("trailer_offset"), std::to_string(trailerOffset));
    EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{}) << "the engine file is left";
  }

  void ExpectNoTrailer(const Outcome& outcome) {
    EXPECT_EQ(outcome.launch.exitCode, 0);
    EXPECT_EQ(outcome.calls, e2e::NoTrailer());
    EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{});
  }

  // inspect names the file's table and searches the bytes before it.
  void ExpectInspectSeesTheTable(const Bytes& file, size_t trailerOffset) {
    ToolRun run = RunSetupkit({"inspect", Host(Program()), "--json"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    nlohmann::json report = nlohmann::json::parse(run.out);
    Table table = TableOf(file);
    ASSERT_FALSE(report["certificate_table"].is_null()) << run.out;
    EXPECT_EQ(report["certificate_table"]["offset"], table.offset);
    EXPECT_EQ(report["certificate_table"]["size"], table.size);
    EXPECT_EQ(report["certificate_table"]["ends_at_end"], true);
    EXPECT_EQ(report["search_end"], table.offset);
    EXPECT_EQ(report["trailer_offset"], trailerOffset);
    EXPECT_EQ(report["bytes_after_trailer"], table.offset - trailerOffset - kTrailerSize);
    EXPECT_LT(report["bytes_after_trailer"].get<long>(), 8)
        << "more than the signing tool's padding";
  }

  // Signs the packed program with nested signatures until its table holds more than kScanSize
  // bytes, and returns the number of signatures.
  int SignPastTheWindow() {
    Sign(Host(Program()), false);
    int signatures = 1;
    while (!HasFatalFailure() && TableOf(ReadFileBytes(Host(Program()))).size <= kScanSize + 512 &&
           signatures < 64) {
      Sign(Host(Program()), true);
      ++signatures;
    }
    return signatures;
  }
};

// --- Signed packages that run ------------------------------------------------------------------

struct SigningCase {
  const char* label;
  int nested;  // signatures nested into the first one; -1: until the table passes the window
};
void PrintTo(const SigningCase& c, std::ostream* os) { *os << c.label; }

class SignedPackage : public SignedRun, public ::testing::WithParamInterface<SigningCase> {};

TEST_P(SignedPackage, VerifiesRunsTheEngineAndShowsItsTable) {
  const SigningCase& c = GetParam();
  size_t trailerOffset = PackProgram().size() - kTrailerSize;
  int signatures = 1;
  if (c.nested < 0) {
    signatures = SignPastTheWindow();
    ASSERT_FALSE(HasFatalFailure());
  } else {
    ASSERT_NO_FATAL_FAILURE(Sign(Host(Program()), false));
    for (int i = 0; i < c.nested; ++i, ++signatures)
      ASSERT_NO_FATAL_FAILURE(Sign(Host(Program()), true, i % 2 ? "sha256" : "sha1"));
  }
  Bytes file = ReadFileBytes(Host(Program()));
  Table table = TableOf(file);
  ASSERT_EQ(uint64_t{table.offset} + table.size, file.size()) << "the table ends the file";
  if (c.nested < 0) {
    ASSERT_GT(table.size, uint32_t{kScanSize});
  }
  EXPECT_EQ(VerifiedSignatures(Host(Program())), signatures);

  Outcome outcome = Run();
  SCOPED_TRACE(outcome.Describe());
  ExpectEngineRan(outcome, trailerOffset);
  ExpectInspectSeesTheTable(file, trailerOffset);
}

INSTANTIATE_TEST_SUITE_P(E2e, SignedPackage,
                         ::testing::Values(SigningCase{"signed_once_sha256", 0},
                                           SigningCase{"nested_twice", 2},
                                           SigningCase{"table_larger_than_the_window", -1}),
                         [](const auto& info) { return std::string(info.param.label); });

// A second trailer and engine stream written into the table after signing: the signature still
// verifies, since no byte of the table is signed, and the last kScanSize bytes of the file now
// hold the planted trailer and not the real one. The engine planted is one without "Setup", so
// that its load would show as the "(2)" box.
TEST_F(SignedRun, TrailerPlantedInTheTableIsNeverTaken) {
  size_t trailerOffset = PackProgram().size() - kTrailerSize;
  int signatures = SignPastTheWindow();
  ASSERT_FALSE(HasFatalFailure());

  std::string planted = Host(In("planted.stream"));
  ToolRun compress = RunSetupkit({"compress", e2e::Paths().engine("no_setup_engine.dll"), planted});
  ASSERT_EQ(compress.status, 0) << compress.err;
  Bytes stream = ReadFileBytes(planted);
  Bytes file = ReadFileBytes(Host(Program()));
  Table table = TableOf(file);
  PackageTrailer decoy{};
  decoy.EngineOffset = static_cast<uint32_t>(file.size());
  decoy.EngineField1 = decoy.EngineOffset + static_cast<uint32_t>(stream.size());
  Bytes decoyBytes(kTrailerSize);
  FormatTrailer(&decoy, decoyBytes.data());
  file.insert(file.end(), stream.begin(), stream.end());
  file.insert(file.end(), decoyBytes.begin(), decoyBytes.end());
  file.resize((file.size() + 7) / 8 * 8, 0);
  uint32_t grown = static_cast<uint32_t>(file.size()) - table.offset - table.size;
  // The table's own length (the first field of its entry) and the directory both take it in.
  LePut32(&file[table.offset], Read32(file, table.offset) + grown);
  SetTable(&file, {table.offset, table.size + grown});
  WriteFileBytes(Host(Program()), file);
  ASSERT_EQ(FirstSignatureInTheLastBytes(file), static_cast<long>(decoy.EngineField1 + 16))
      << "the search over the file's last bytes would take the planted trailer";
  EXPECT_EQ(VerifiedSignatures(Host(Program())), signatures);

  Outcome outcome = Run();
  SCOPED_TRACE(outcome.Describe());
  ExpectEngineRan(outcome, trailerOffset);
  ExpectInspectSeesTheTable(file, trailerOffset);
}

// --- Signed packages changed afterwards, and forged directories --------------------------------

struct ChangeCase {
  const char* label;
  bool sign;
  std::function<void(Bytes*, size_t trailerOffset)> change;
  bool runs;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class ChangedPackage : public SignedRun, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedPackage, EndsWithItsBoxesAndStatusZero) {
  const ChangeCase& c = GetParam();
  size_t trailerOffset = PackProgram().size() - kTrailerSize;
  if (c.sign) Sign(Host(Program()), false);
  Bytes file = ReadFileBytes(Host(Program()));
  c.change(&file, trailerOffset);
  WriteFileBytes(Host(Program()), file);

  Outcome outcome = Run();
  SCOPED_TRACE(outcome.Describe());
  if (c.runs)
    ExpectEngineRan(outcome, trailerOffset);
  else
    ExpectNoTrailer(outcome);
}

void AppendBytes(Bytes* file, size_t count) { file->insert(file->end(), count, 0x20); }

// After a signature the last kScanSize bytes of the file hold the table; bytes appended after
// it move the trailer out of them once the two together pass kLastScanPosition.
INSTANTIATE_TEST_SUITE_P(
    E2e, ChangedPackage,
    ::testing::Values(ChangeCase{"signed_then_bytes_appended_within_the_window", true,
                                 [](Bytes* f, size_t) { AppendBytes(f, 1000); }, true},
                      ChangeCase{"signed_then_bytes_appended_past_the_window", true,
                                 [](Bytes* f, size_t) { AppendBytes(f, kScanSize); }, false},
                      ChangeCase{"forged_table_past_the_end", false,
                                 [](Bytes* f, size_t) {
                                   SetTable(f, {static_cast<uint32_t>(f->size() + 8), 8});
                                 },
                                 true},
                      ChangeCase{"forged_table_over_the_trailer", false,
                                 [](Bytes* f, size_t trailer) {
                                   uint32_t at = static_cast<uint32_t>(trailer + 8);
                                   SetTable(f, {at, static_cast<uint32_t>(f->size()) - at});
                                 },
                                 false},
                      ChangeCase{"forged_table_of_size_0xffffffff", false,
                                 [](Bytes* f, size_t trailer) {
                                   SetTable(f, {static_cast<uint32_t>(trailer), 0xFFFFFFFFu});
                                 },
                                 true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
