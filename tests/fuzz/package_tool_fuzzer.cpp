// setupkit's inspect and extract over an arbitrary file. The report must agree with the layout
// rules and the reference expansion: the trailer found where the bootstrap finds it, the
// stored name read as the bootstrap reads it, the engine expanded as the bootstrap expands it
// up to the limit, and the engine stream's end where the reference stops. Both reports
// (text and JSON) must form, the JSON must parse, and extract must write exactly the engine
// when it succeeds and leave nothing behind when it fails.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/reference_expand.h"
#include "tools/package/package_reader.h"

namespace {

// Small enough that streams of long copies reach it often and that each run stays cheap.
constexpr uint64_t kExpandLimit = 20000;

struct ExpectedEngine {
  std::vector<uint8_t> bytes;  // at most the limit
  bool limitReached = false;
  long streamEnd = -1;
};

// The engine as the bootstrap would expand it, from EngineOffset; an offset at or past the end
// expands nothing, and one beyond any package position leaves the stream at the end.
ExpectedEngine ExpandEngineAt(const uint8_t* file, size_t size, uint32_t engineOffset) {
  ExpectedEngine expected;
  std::vector<uint8_t> stream;
  if (engineOffset < size) stream.assign(file + engineOffset, file + size);
  size_t consumed = 0;
  expected.bytes = ReferenceExpand(stream, kExpandLimit + 1, &consumed);
  expected.limitReached = expected.bytes.size() > kExpandLimit;
  if (expected.limitReached) {
    expected.bytes.resize(kExpandLimit);
  } else {
    expected.streamEnd = engineOffset <= 0x7FFFFFFFu ? static_cast<long>(engineOffset + consumed)
                                                     : static_cast<long>(size);
  }
  return expected;
}

std::vector<std::string> SandboxEntries() {
  std::vector<std::string> names;
  DIR* directory = opendir(FuzzSandbox().c_str());
  FUZZ_CHECK(directory != nullptr);
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  return names;
}

void CheckInspect(const std::string& path, const uint8_t* data, size_t size,
                  const ExpectedTrailer& trailer, const ExpectedEngine& engine) {
  setupkit::InspectReport report;
  setupkit::Outcome outcome = setupkit::Inspect(path, kExpandLimit, &report);
  if (!trailer.found) {
    FUZZ_CHECK(outcome.status == setupkit::kExitUsage);
    FUZZ_CHECK(!outcome.error.empty());
    return;
  }
  FUZZ_CHECK(outcome.ok());
  FUZZ_CHECK(report.fileSize == size);
  FUZZ_CHECK(report.trailerOffset == trailer.offset);
  FUZZ_CHECK(report.trailer.EngineOffset == trailer.engineOffset);
  FUZZ_CHECK(report.trailer.PackageNameOffset == trailer.nameOffset);
  FUZZ_CHECK(report.hasName == (trailer.nameOffset != 0));
  if (report.hasName && !report.nameCut)
    FUZZ_CHECK(report.name == StoredNameAt(data, size, trailer.nameOffset));
  FUZZ_CHECK(report.engine == engine.bytes);
  FUZZ_CHECK(report.expansion.size == engine.bytes.size());
  FUZZ_CHECK(report.expansion.limitReached == engine.limitReached);
  FUZZ_CHECK(report.expansion.streamEnd == engine.streamEnd);

  FUZZ_CHECK(!setupkit::InspectText(path, report).empty());
  nlohmann::json json = nlohmann::json::parse(setupkit::InspectJson(report), nullptr, false);
  FUZZ_CHECK(!json.is_discarded());
  FUZZ_CHECK(json["file_size"] == size);
  FUZZ_CHECK(json["engine_size"] == engine.bytes.size());
  const ExpectedWindow& window = trailer.window;
  const bool tableNamed = window.headerRead && window.tableSize != 0;
  FUZZ_CHECK(report.window.searchEnd == window.searchEnd);
  FUZZ_CHECK(report.bytesAfterTrailer == window.searchEnd - trailer.offset - kTrailerSize);
  FUZZ_CHECK(json["search_end"] == window.searchEnd);
  FUZZ_CHECK(json["bytes_after_trailer"] == report.bytesAfterTrailer);
  FUZZ_CHECK(json["certificate_table"].is_null() == !tableNamed);
  if (tableNamed) {
    FUZZ_CHECK(json["certificate_table"]["offset"] == window.tableOffset);
    FUZZ_CHECK(json["certificate_table"]["size"] == window.tableSize);
    FUZZ_CHECK(json["certificate_table"]["ends_at_end"] ==
               (uint64_t{window.tableOffset} + window.tableSize == size));
  }
}

void CheckExtract(const std::string& path, size_t size, const ExpectedTrailer& trailer,
                  const ExpectedEngine& engine) {
  const std::string outputPath = FuzzSandbox() + "/engine.dll";
  std::remove(outputPath.c_str());
  std::vector<std::string> warnings;
  setupkit::Outcome outcome = setupkit::Extract(path, outputPath, kExpandLimit, &warnings);
  bool shouldExtract = trailer.found && trailer.engineOffset < size && !engine.limitReached;
  FUZZ_CHECK(outcome.ok() == shouldExtract);
  if (!outcome.ok()) {
    FUZZ_CHECK(!outcome.error.empty());
    FUZZ_CHECK(outcome.status == (trailer.found ? setupkit::kExitFailed : setupkit::kExitUsage));
    // Nothing written, not even a temporary file: the package is all the sandbox holds.
    FUZZ_CHECK(SandboxEntries() == std::vector<std::string>{"package.exe"});
    return;
  }
  std::vector<uint8_t> written;
  std::string error;
  FUZZ_CHECK(setupkit::ReadWholeFile(outputPath, &written, &error));
  FUZZ_CHECK(written == engine.bytes);
  std::remove(outputPath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzSandbox() + "/package.exe";
  WriteWholeFile(path, data, size);
  const ExpectedTrailer trailer = SearchTrailer(data, size);
  const ExpectedEngine engine =
      trailer.found ? ExpandEngineAt(data, size, trailer.engineOffset) : ExpectedEngine();
  CheckInspect(path, data, size, trailer, engine);
  CheckExtract(path, size, trailer, engine);
  return 0;
}
