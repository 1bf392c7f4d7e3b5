// End-to-end runs of the real setup.exe under Wine on damaged packages and with the engine
// file's place blocked: cut files, cut engine streams, odd trailer values, two trailers, a held
// engine file, a full disk and two bootstraps at once. Each run must end with the expected boxes
// in order and exit status 0, and leave no engine file where it loaded one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "bootstrap/core/trailer.h"
#include "tests/e2e/harness.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using e2e::EngineRan;
using e2e::Lines;
using e2e::NoImage;
using e2e::NoTrailer;
using e2e::Outcome;
using e2e::Refused;

namespace {

const char kProgramName[] = "setup.exe";
const uint32_t kPastAnyFile = 0x80000000u;  // 2^31: no position of a package

// The package the cases damage, with the places they cut at.
struct PackageParts {
  Bytes bytes;
  size_t trailerOffset = 0;
  PackageTrailer trailer{};
};

PackageParts PartsOf(const Bytes& package) {
  PackageParts parts;
  parts.bytes = package;
  parts.trailerOffset = package.size() - kTrailerSize;
  ParseTrailer(package.data() + parts.trailerOffset, &parts.trailer);
  return parts;
}

Bytes FirstBytes(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// --- How a damaged package ends ------------------------------------------------------------

enum class Result {
  kNoTrailer,        // "Setup.exe is damaged.", then "(1)"; nothing loaded
  kNoImage,          // the engine file holds what was expanded, the load fails, the file goes
  kRuns,             // the engine runs, handed the program's own path
  kRunsWithoutName,  // the engine runs, handed the program's directory (an empty stored name)
};

struct DamageCase {
  std::string label;
  std::function<Bytes(const PackageParts&)> make;
  Result result;
};
// Test names and messages show the label, not the bytes of the record.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

// The file cut to size bytes, where size lies inside the engine stream: the trailer is gone.
Bytes CutInsideStream(const PackageParts& parts, size_t size) {
  if (size <= parts.trailer.EngineOffset || size >= parts.trailer.EngineField1)
    ADD_FAILURE() << "a cut at " << size << " does not end inside the engine stream";
  return FirstBytes(parts.bytes, size);
}

// The trailer left whole, the engine stream cut to its first length bytes. The stream goes
// last, after the trailer, so that the expansion meets the end of the file; filler in front
// keeps setup.exe's image out of the scan.
Bytes StreamCutBehindTrailer(const PackageParts& parts, size_t length) {
  const Bytes& bytes = parts.bytes;
  auto streamBegin = bytes.begin() + parts.trailer.EngineOffset;
  Bytes stub(bytes.begin(), streamBegin);
  Bytes stream(streamBegin, streamBegin + static_cast<std::ptrdiff_t>(length));
  Bytes filler = Filler(kScanSize);
  PackageTrailer trailer = parts.trailer;
  trailer.EngineOffset = static_cast<uint32_t>(stub.size() + filler.size() + kTrailerSize);
  trailer.EngineField1 = trailer.EngineOffset + static_cast<uint32_t>(length);
  return Concat({stub, filler, TrailerBytes(trailer), stream});
}

Bytes WithTrailer(const PackageParts& parts, const PackageTrailer& trailer) {
  return Concat({FirstBytes(parts.bytes, parts.trailerOffset), TrailerBytes(trailer)});
}

Bytes WithEngineOffset(const PackageParts& parts, uint32_t offset) {
  PackageTrailer trailer = parts.trailer;
  trailer.EngineOffset = offset;
  return WithTrailer(parts, trailer);
}

Bytes WithNameOffset(const PackageParts& parts, uint32_t offset) {
  PackageTrailer trailer = parts.trailer;
  trailer.PackageNameOffset = offset;
  return WithTrailer(parts, trailer);
}

Bytes WithSignatureByte(const PackageParts& parts, size_t index, uint8_t value) {
  Bytes bytes = parts.bytes;
  bytes[parts.trailerOffset + kTrailerSize - kSignatureSize + index] = value;
  return bytes;
}

// A second, whole trailer whose engine lies past any file: it wins only by standing first.
PackageTrailer Decoy(const PackageParts& parts) {
  PackageTrailer decoy = parts.trailer;
  decoy.EngineOffset = 0xFFFFFFFFu;
  return decoy;
}

// Where a cut of the file inside the engine stream lies: a place in the package and a distance.
enum class From {
  kEngineOffset,
  kScanSize,
  kStreamEnd,
  kHalfwayToStreamEnd,  // between kScanSize and kStreamEnd
};

struct StreamCut {
  const char* label;
  From from;
  int delta;
  Result result;
};

const StreamCut kStreamCuts[] = {
    {"stream_cut_after_its_first_byte", From::kEngineOffset, 1, Result::kNoTrailer},
    {"stream_cut_a_kilobyte_in", From::kEngineOffset, 1024, Result::kNoTrailer},
    {"stream_cut_one_byte_short_of_the_scan", From::kScanSize, -1, Result::kNoTrailer},
    // The scan now reaches the whole of setup.exe's image, which holds no copy of the signature.
    {"stream_cut_at_the_scan_size", From::kScanSize, 0, Result::kNoTrailer},
    {"stream_cut_a_window_past_the_image", From::kScanSize, 4800, Result::kNoTrailer},
    {"stream_cut_halfway_to_its_end", From::kHalfwayToStreamEnd, 0, Result::kNoTrailer},
    {"stream_cut_one_byte_short_of_its_end", From::kStreamEnd, -1, Result::kNoTrailer},
};

size_t CutSize(const PackageParts& parts, From from) {
  switch (from) {
    case From::kEngineOffset:
      return parts.trailer.EngineOffset;
    case From::kScanSize:
      return kScanSize;
    case From::kStreamEnd:
      return parts.trailer.EngineField1;
    case From::kHalfwayToStreamEnd:
      return (kScanSize + parts.trailer.EngineField1) / 2;
  }
  return 0;
}

uint32_t SizeOf(const PackageParts& parts) { return static_cast<uint32_t>(parts.bytes.size()); }

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> cases;
  // The file cut inside the trailer, at each of its 24 bytes.
  for (size_t cut = 1; cut <= kTrailerSize; ++cut) {
    cases.push_back(
        {"trailer_cut_" + std::to_string(cut),
         [cut](const PackageParts& p) { return FirstBytes(p.bytes, p.bytes.size() - cut); },
         Result::kNoTrailer});
  }
  // The file ending inside the engine stream. Shorter than the scan, nothing is searched; a
  // longer scan meets setup.exe's image, which must not hold the signature itself.
  for (const StreamCut& cut : kStreamCuts) {
    cases.push_back({cut.label,
                     [cut](const PackageParts& p) {
                       return CutInsideStream(p, CutSize(p, cut.from) + cut.delta);
                     },
                     cut.result});
  }
  // The trailer whole, the engine stream cut short: the expansion meets the end of the file.
  for (size_t length : std::initializer_list<size_t>{1, 2, 100, 2000, 10000, kLastScanPosition}) {
    cases.push_back({"whole_trailer_stream_of_" + std::to_string(length) + "_bytes",
                     [length](const PackageParts& p) { return StreamCutBehindTrailer(p, length); },
                     Result::kNoImage});
  }
  // EngineOffset where no stream is: an empty engine file.
  cases.push_back({"engine_offset_at_the_file_end",
                   [](const PackageParts& p) { return WithEngineOffset(p, SizeOf(p)); },
                   Result::kNoImage});
  cases.push_back({"engine_offset_past_the_file_end",
                   [](const PackageParts& p) { return WithEngineOffset(p, SizeOf(p) + 1); },
                   Result::kNoImage});
  cases.push_back({"engine_offset_2_gib",
                   [](const PackageParts& p) { return WithEngineOffset(p, kPastAnyFile); },
                   Result::kNoImage});
  cases.push_back({"engine_offset_largest",
                   [](const PackageParts& p) { return WithEngineOffset(p, 0xFFFFFFFFu); },
                   Result::kNoImage});
  // PackageNameOffset where no name is: an empty name, the program's directory remains.
  cases.push_back({"name_offset_at_the_file_end",
                   [](const PackageParts& p) { return WithNameOffset(p, SizeOf(p)); },
                   Result::kRunsWithoutName});
  cases.push_back({"name_offset_past_the_file_end",
                   [](const PackageParts& p) { return WithNameOffset(p, SizeOf(p) + 1); },
                   Result::kRunsWithoutName});
  cases.push_back({"name_offset_2_gib",
                   [](const PackageParts& p) { return WithNameOffset(p, kPastAnyFile); },
                   Result::kRunsWithoutName});
  cases.push_back({"name_offset_largest",
                   [](const PackageParts& p) { return WithNameOffset(p, 0xFFFFFFFFu); },
                   Result::kRunsWithoutName});
  // The signature compared byte for byte, letter case included.
  cases.push_back({"signature_first_byte_flipped",
                   [](const PackageParts& p) { return WithSignatureByte(p, 0, 'O' ^ 0xFF); },
                   Result::kNoTrailer});
  cases.push_back({"signature_last_byte_flipped",
                   [](const PackageParts& p) { return WithSignatureByte(p, 7, 'p' ^ 0xFF); },
                   Result::kNoTrailer});
  cases.push_back({"signature_letter_case",
                   [](const PackageParts& p) { return WithSignatureByte(p, 3, 's'); },
                   Result::kNoTrailer});
  // Two trailers: the one nearer the front wins, whichever is the sound one.
  cases.push_back({"two_trailers_sound_one_first",
                   [](const PackageParts& p) {
                     return Concat({p.bytes, TrailerBytes(Decoy(p))});
                   },
                   Result::kRuns});
  cases.push_back({"two_trailers_decoy_first",
                   [](const PackageParts& p) {
                     return Concat({FirstBytes(p.bytes, p.trailerOffset), TrailerBytes(Decoy(p)),
                                    TrailerBytes(p.trailer)});
                   },
                   Result::kNoImage});
  return cases;
}

// --- The fixture ---------------------------------------------------------------------------

class DamageRun : public e2e::CaseRun {
 protected:
  // The sample engine packed behind setup.exe, as setupkit writes it.
  PackageParts SamplePackage() {
    std::string output = Host(In("packed.exe"));
    ToolRun run = PackSample(output);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    PackageParts parts = PartsOf(ReadFileBytes(output));
    fs::remove(output);
    return parts;
  }

  // Runs program under Wine with the case's temporary directory; reportName is where the
  // engine writes what it received, in the case's directory.
  Outcome Run(const std::string& program, const std::string& temp,
              const std::string& reportName = "report.txt") {
    return RunProgram(program, kProgramName,
                      {{"TMP", temp}, {"TEMP", temp}, {"SAMPLE_ENGINE_REPORT", In(reportName)}},
                      In(reportName), Host(In(reportName)) + ".log");
  }
};

// --- Damaged packages ------------------------------------------------------------------------

class DamagedPackage : public DamageRun, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPackage, EndsWithTheExpectedBoxesAndLeavesNoEngineFile) {
  const DamageCase& c = GetParam();
  Bytes package = c.make(SamplePackage());
  ASSERT_FALSE(package.empty());
  WriteFileBytes(Host(Program()), package);

  Outcome outcome = Run(Program(), Temp());
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  const std::string engine = NormalEnginePath();
  switch (c.result) {
    case Result::kNoTrailer:
      EXPECT_EQ(outcome.calls, NoTrailer());
      break;
    case Result::kNoImage:
      EXPECT_EQ(outcome.calls, NoImage(engine));
      break;
    case Result::kRuns:
      EXPECT_EQ(outcome.calls, EngineRan(engine));
      EXPECT_EQ(outcome.report["package_path"], Program());
      break;
    case Result::kRunsWithoutName:
      EXPECT_EQ(outcome.calls, EngineRan(engine));
      EXPECT_EQ(outcome.report["package_path"], directory_ + "\\");
      break;
  }
  bool engineRan = c.result == Result::kRuns || c.result == Result::kRunsWithoutName;
  EXPECT_EQ(outcome.report.count("package_path"), engineRan ? 1u : 0u);
  EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{}) << "an engine file is left";
}

INSTANTIATE_TEST_SUITE_P(E2e, DamagedPackage, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return info.param.label; });

// --- The engine file's place blocked ---------------------------------------------------------

// Another process holds the normal name open without sharing: the open for writing fails, and
// the engine goes to the system-made name in c:\ instead, guarded, loaded and deleted there.
TEST_F(DamageRun, HeldEngineFileSendsTheEngineToTheFallbackName) {
  if (!fs::exists(e2e::Paths().holder())) GTEST_SKIP() << e2e::Paths().holder() << " is missing";
  WriteFileBytes(Host(Program()), SamplePackage().bytes);
  std::string held = Temp() + "_setup.dll";
  std::string release = In("release");
  e2e::StartedProcess holder =
      e2e::StartProcess({e2e::Paths().wineRun(), e2e::Paths().holder(), held, release, "60"},
                        e2e::QuietWineEnvironment(), Host(directory_) + ".log", "holder");
  ASSERT_TRUE(e2e::WaitForOutput(holder, "held", 60)) << "the holder did not take the file";

  Outcome outcome = Run(Program(), Temp());
  WriteFileBytes(Host(release), {});
  e2e::ProcessResult holderEnd = e2e::WaitForProcess(holder, 60);
  SCOPED_TRACE(outcome.Describe() + "holder: " + holderEnd.out + holderEnd.err);

  EXPECT_EQ(outcome.launch.exitCode, 0);
  std::string engine = outcome.LoadedPath();
  EXPECT_TRUE(e2e::IsFallbackName(engine)) << engine;
  EXPECT_EQ(outcome.calls, e2e::FallbackRan(NormalEnginePath(), engine));
  EXPECT_EQ(outcome.report["package_path"], Program());
  EXPECT_FALSE(fs::exists(Host(engine))) << "the fallback file is left";
  EXPECT_NE(holderEnd.out.find("released"), std::string::npos)
      << "the file was not held throughout";
  EXPECT_EQ(ReadFileBytes(Host(held)), Bytes{}) << "the held file was written";
}

// A link planted at the normal name (by another user of a shared temporary folder, on
// Windows) is never written through nor deleted through. Wine follows a symbolic link of the
// Unix side whatever is asked, so the link stays and the engine goes to the fallback name; a
// hard link is one name of the planted file, removed as such, and the normal name is made new.
// The file linked to (a device among them, which was once written) keeps every byte.
struct PlantedLink {
  const char* label;
  bool hard;
  const char* target;  // host path; empty: a file of the case's own
};
void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.label; }

class PlantedLinkRun : public DamageRun, public ::testing::WithParamInterface<PlantedLink> {};

TEST_P(PlantedLinkRun, IsNeitherWrittenThroughNorDeletedThrough) {
  const PlantedLink& c = GetParam();
  WriteFileBytes(Host(Program()), SamplePackage().bytes);
  const Bytes victimBytes = BytesOf("a file the engine must never overwrite\n");
  std::string victim = *c.target ? c.target : Host(In("victim.txt"));
  if (!*c.target) WriteFileBytes(victim, victimBytes);
  const std::string normal = NormalEnginePath();
  std::string link = Host(Temp() + "_setup.dll");
  if (c.hard)
    fs::create_hard_link(victim, link);
  else
    fs::create_symlink(victim, link);

  Outcome outcome = Run(Program(), Temp());
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.report["package_path"], Program()) << "the engine did not run";
  if (!*c.target) {
    EXPECT_EQ(ReadFileBytes(victim), victimBytes) << "written through the link";
  }
  std::string loaded = outcome.LoadedPath();
  if (c.hard) {
    Lines expected = {e2e::EntryLine(normal), e2e::DispositionLine()};
    Lines ran = EngineRan(normal);
    expected.insert(expected.end(), ran.begin() + 1, ran.end());
    EXPECT_EQ(outcome.calls, expected);
    EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{});
  } else {
    EXPECT_TRUE(e2e::IsFallbackName(loaded)) << loaded;
    EXPECT_EQ(outcome.calls, e2e::FallbackRan(normal, loaded));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was removed through its target";
    EXPECT_FALSE(fs::exists(Host(loaded))) << "the fallback file is left";
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, PlantedLinkRun,
                         ::testing::Values(PlantedLink{"symbolic_link_to_a_file", false, ""},
                                           PlantedLink{"symbolic_link_to_a_device", false,
                                                       "/dev/full"},
                                           PlantedLink{"hard_link", true, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// The same at the short name: a temporary folder that the code page cannot spell is reached by
// its short name, and a link planted there sends the engine to the fallback name as well.
TEST_F(DamageRun, SymbolicLinkAtTheShortNameIsNeitherWrittenThroughNorDeletedThrough) {
  WriteFileBytes(Host(Program()), SamplePackage().bytes);
  const Bytes victimBytes = BytesOf("a file the engine must never overwrite\n");
  std::string victim = Host(In("victim.txt"));
  WriteFileBytes(victim, victimBytes);
  // Wine's ANSI code page 1252 turns the letters into L and '?': the narrow path names nothing.
  std::string temp =
      In("\xc5\x81ukasz \xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9\\Temp\\");
  fs::create_directories(Host(temp));
  std::string link = Host(temp + "_setup.dll");
  fs::create_symlink(victim, link);

  Outcome outcome = Run(Program(), temp);
  SCOPED_TRACE(outcome.Describe());

  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.report["package_path"], Program()) << "the engine did not run";
  EXPECT_EQ(ReadFileBytes(victim), victimBytes) << "written through the link";
  EXPECT_TRUE(fs::is_symlink(link)) << "the link was removed through its target";
  std::string loaded = outcome.LoadedPath();
  EXPECT_TRUE(e2e::IsFallbackName(loaded)) << loaded;
  ASSERT_GT(outcome.calls.size(), 5u);
  const std::string prefix = "CreateFileA ", suffix = " entry";
  const std::string& shortEntry = outcome.calls[4];
  std::string shortName =
      shortEntry.substr(prefix.size(), shortEntry.size() - prefix.size() -
                                           std::min(shortEntry.size(), suffix.size()));
  EXPECT_TRUE(e2e::IsShortFormOf(shortName, temp + "\\_setup.dll")) << shortName;
  Lines expected = e2e::MadeNew(In("Lukasz ???????\\Temp\\") + "\\_setup.dll");
  for (const Lines& part : {e2e::ShortTempQuery(), e2e::MadeNew(shortName),
                            Lines{e2e::FallbackLine()}, e2e::Deleted(loaded),
                            Lines{e2e::CreateLine(loaded), e2e::GuardLine(loaded),
                                  e2e::LoadLine(loaded), e2e::LookupLine(), e2e::UnloadLine()},
                            e2e::Deleted(loaded)})
    expected.insert(expected.end(), part.begin(), part.end());
  EXPECT_EQ(outcome.calls, expected);
  EXPECT_FALSE(fs::exists(Host(loaded))) << "the fallback file is left";
}

// Two bootstraps of one package started together write the same engine file. Each one either
// runs the engine (from the normal name, or from the fallback name when the other holds the
// normal one) or refuses the file with "Cannot create _setup.dll" and "(1)"; neither ever loads
// a file the other is still writing, which would show as a load failure. A delete that meets the
// file still held by the other is tried again; one that finds it gone has nothing to do.
TEST_F(DamageRun, TwoBootstrapsAtOnceEachRunTheEngineOrRefuseTheFile) {
  WriteFileBytes(Host(Program()), SamplePackage().bytes);
  const std::string normal = NormalEnginePath();
  const int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    Outcome outcomes[2];
    std::thread other([&] { outcomes[1] = Run(Program(), Temp(), "report-b.txt"); });
    outcomes[0] = Run(Program(), Temp(), "report-a.txt");
    other.join();
    for (const Outcome& outcome : outcomes) {
      SCOPED_TRACE("round " + std::to_string(round) + "\n" + outcome.Describe());
      EXPECT_EQ(outcome.launch.exitCode, 0);
      std::string loaded = outcome.LoadedPath();
      Lines calls = e2e::RepeatedDeletesFolded(outcome.calls);
      // What stood at the normal name may be the other's file: removed when the other is done
      // with it, or in use (opened, its removal refused); either way the same run follows.
      if (calls.size() > 1 && calls[0] == e2e::EntryLine(normal) &&
          calls[1] == e2e::DispositionLine())
        calls.erase(calls.begin() + 1);
      bool ran = calls == EngineRan(normal) ||
                 (e2e::IsFallbackName(loaded) && calls == e2e::FallbackRan(normal, loaded));
      // A refusal's delete may find the file already gone: the other removed it between this
      // one's write and its read-back, so the open of the entry is the whole delete.
      Lines refusedGone = Refused(normal);
      refusedGone.erase(refusedGone.end() - 2);
      bool refused = calls == Refused(normal) || calls == refusedGone;
      EXPECT_TRUE(ran || refused);
      EXPECT_EQ(outcome.report.count("package_path"), ran ? 1u : 0u);
      if (!loaded.empty() && loaded != normal) {
        EXPECT_FALSE(fs::exists(Host(loaded))) << "the fallback file is left";
      }
    }
    EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), Lines{}) << "an engine file is left";
    for (const char* report : {"report-a.txt", "report-b.txt"}) fs::remove(Host(In(report)));
  }
}

}  // namespace
