#include "tools/package/package_reader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bootstrap/core/bit_reader.h"
#include "bootstrap/core/expand.h"
#include "tools/host/host_platform.h"
#include "tools/host/output_file.h"
#include "tools/host/progress.h"
#include "tools/package/stored_name.h"
#include "tools/pe/imports.h"
#include "tools/pe/pe_image.h"

namespace setupkit {
namespace {

// A stored name longer than this is reported as cut; far past anything the bootstrap accepts.
constexpr size_t kNameReadCapacity = 65536;

// The expansion writes into a stream whose bytes come here; the sink forwards them, counts them,
// and once the limit is reached or a write fails it stops the input, so that the expansion
// meets the end of its input and stops soon after (it looks at no write result itself).
struct Sink {
  FILE* input;
  FILE* output;
  std::vector<uint8_t>* kept;
  uint64_t limit;
  ExpandResult* result;
  Progress* progress;
};

void SinkWrite(Sink* sink, const char* bytes, size_t count) {
  ExpandResult& result = *sink->result;
  if (result.limitReached || result.writeFailed) return;
  size_t take = count;
  if (take > sink->limit - result.size) {
    take = static_cast<size_t>(sink->limit - result.size);
    result.limitReached = true;
  }
  if (take > 0 && sink->output && std::fwrite(bytes, 1, take, sink->output) != take) {
    result.writeFailed = true;
    result.writeErrno = errno;
  }
  if (sink->kept) sink->kept->insert(sink->kept->end(), bytes, bytes + take);
  result.size += take;
  if (sink->progress) sink->progress->Update(result.size);
  if (result.limitReached || result.writeFailed) StopInput(sink->input);
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Bytes of a name as printable text: what is not printable ASCII appears as \xNN.
std::string Printable(const std::string& text) {
  std::string out;
  for (char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

struct OpenedPackage {
  InputFile file;
  uint64_t size = 0;
  long trailerOffset = 0;
  PackageTrailer trailer{};
};

// A file that cannot seek, or that is larger than the bootstrap reads, is refused before any
// search: the search and every offset would be meaningless. When no trailer is found, the
// message names a well-formed one out of reach; expandLimit bounds each expansion that looking
// for it takes.
Outcome OpenPackage(const std::string& path, uint64_t expandLimit, OpenedPackage* package) {
  std::string error;
  package->file = OpenInput(path, &error);
  if (!package->file) return Outcome::Failure(kExitFailed, error);
  FILE* stream = package->file.get();
  if (!RegularFileSize(stream, &package->size))
    return Outcome::Failure(kExitFailed,
                            FileError(path,
                                      "cannot seek: a package is read from its end, so it must be "
                                      "a file, not a pipe or a device (save it to a file first)"));
  if (package->size > kMaxPackageSize)
    return Outcome::Failure(
        kExitFailed,
        FileError(path, "the file is " + std::to_string(package->size) +
                            " bytes; the bootstrap reads at most " + kMaxPackageSizeText +
                            " (it handles positions as signed 32-bit values), so "
                            "setup.exe cannot run this package"));
  if (FindTrailer(stream, &package->trailer, &package->trailerOffset)) return Outcome::Success();
  if (std::ferror(stream))
    return Outcome::Failure(kExitFailed, FileError(path, "cannot read: " + ErrnoText(errno)));
  SearchWindow window = DescribeSearchWindow(stream, package->size);
  std::string reach = DescribeTrailerOutOfReach(stream, package->size, window, expandLimit);
  if (!reach.empty())
    return Outcome::Failure(kExitUsage,
                            FileError(path, "holds no package in its searched bytes: " + reach));
  if (window.tableEndsFile)
    return Outcome::Failure(
        kExitUsage,
        FileError(path, std::string("holds no package: no \"") + PackageSignature + "\" in the " +
                            std::to_string(kScanSize) + " bytes before its certificate table"));
  if (package->size < kScanSize)
    return Outcome::Failure(
        kExitUsage, FileError(path, "holds no package: " + std::to_string(package->size) +
                                        " bytes, fewer than the " + std::to_string(kScanSize) +
                                        " a package needs"));
  return Outcome::Failure(
      kExitUsage, FileError(path, std::string("holds no package: no \"") + PackageSignature +
                                      "\" in its last " + std::to_string(kScanSize) + " bytes"));
}

void ReadName(FILE* stream, uint64_t fileSize, InspectReport* report) {
  uint32_t offset = report->trailer.PackageNameOffset;
  report->hasName = offset != 0;
  if (!report->hasName) return;
  std::vector<char> buffer(kNameReadCapacity);
  std::clearerr(stream);
  long length = ReadStoredName(stream, offset, buffer.data(), buffer.size());
  report->name.assign(buffer.data(), length >= 0 ? static_cast<size_t>(length) : buffer.size() - 1);
  report->nameCut = length < 0;
  report->nameTerminated = !report->nameCut && !std::feof(stream);

  if (offset >= fileSize) {
    report->problems.push_back("PackageNameOffset " + std::to_string(offset) +
                               " lies at or past the end of the file: the package path would "
                               "be the program's directory alone");
  } else if (report->nameCut) {
    report->problems.push_back("the stored name is longer than " +
                               std::to_string(kNameReadCapacity - 1) + " bytes");
  } else if (report->name.size() > kMaxStoredName) {
    report->problems.push_back("the stored name is " + std::to_string(report->name.size()) +
                               " bytes, longer than the bootstrap accepts (" +
                               std::to_string(kMaxStoredName) + ")");
  } else if (report->name.empty()) {
    report->notes.push_back(
        "the stored name is empty: the package path is the program's directory");
  }
  if (offset < fileSize && !report->nameCut && !report->nameTerminated)
    report->notes.push_back("the stored name has no zero byte; it ends at the end of the file");
}

void CheckEngine(InspectReport* report, uint64_t limit) {
  const PackageTrailer& t = report->trailer;
  if (!report->engineOffsetInFile)
    report->problems.push_back("EngineOffset " + std::to_string(t.EngineOffset) +
                               " lies at or past the end of the file: the engine comes out empty");
  if (report->expansion.limitReached)
    report->problems.push_back("the engine stream expands past the limit of " +
                               std::to_string(limit) + " bytes; expansion stopped there");
  PeImage image = ParsePeImage(report->engine);
  report->engineProblem = SetupEngineProblem(image);
  report->engineExportsSetup = image.valid && image.isDll && ExportsName(image, "Setup");
  if (!report->engineProblem.empty())
    report->problems.push_back("engine: " + report->engineProblem);
  for (const std::string& dll : ForeignImports(image))
    report->notes.push_back(ForeignImportText(dll));
  int64_t end = report->expansion.streamEnd;
  if (end >= 0 && static_cast<uint64_t>(end) != t.EngineField1)
    report->notes.push_back("EngineField1 (" + std::to_string(t.EngineField1) +
                            ") is not where the engine stream ends (" + std::to_string(end) + ")");
  if (end > report->trailerOffset)
    report->notes.push_back("the engine stream runs into the trailer");
  if (report->trailerOffset < 0)
    report->notes.push_back("the signature is too near the start of the file for a whole trailer");
}

}  // namespace

const char kMaxPackageSizeText[] = "2 GiB - 1 (2147483647 bytes)";

InputFile OpenInput(const std::string& path, std::string* error) {
  if (KindOf(path) == PathKind::kDirectory) {
    *error = FileError(path, "is a directory");
    return nullptr;
  }
  InputFile file(OpenFile(path, "rb"));
  if (!file) *error = FileError(path, "cannot open: " + ErrnoText(errno));
  return file;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t limit) {
  InputFile file = OpenInput(path, error);
  if (!file) return false;
  auto tooLarge = [&](const std::string& size) {
    *error = FileError(path,
                       "is " + size + " bytes; at most " + std::to_string(limit) + " are accepted");
    return false;
  };
  uint64_t size = 0;
  if (RegularFileSize(file.get(), &size) && size > limit) return tooLarge(std::to_string(size));
  bytes->clear();
  uint8_t block[65536];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (count > limit - bytes->size()) return tooLarge("more than " + std::to_string(limit));
    bytes->insert(bytes->end(), block, block + count);
  }
  if (std::ferror(file.get())) {
    *error = FileError(path, "cannot read: " + ErrnoText(errno));
    return false;
  }
  return true;
}

bool ExpandStream(FILE* input, FILE* output, std::vector<uint8_t>* kept, uint64_t limit,
                  ExpandResult* result, Progress* progress) {
  *result = ExpandResult();
  Sink sink{input, output, kept, limit, result, progress};
  BitReader* reader = CreateBitReader(input);
  if (!reader) return false;
  bool ran = RunWithSink([&](FILE* stream) { ExpandEngine(reader, stream, nullptr); },
                         [&](const char* bytes, size_t count) { SinkWrite(&sink, bytes, count); });
  ReleaseBitReader(reader, 0);
  if (!ran) return false;
  // The last buffered bytes reached the sink when the stream closed, and may have reached the
  // limit; only a whole expansion has an end.
  if (!result->limitReached && !result->writeFailed) result->streamEnd = PositionOf(input);
  return true;
}

Outcome Inspect(const std::string& path, uint64_t expandLimit, InspectReport* report,
                bool showProgress) {
  *report = InspectReport();
  OpenedPackage package;
  Outcome opened = OpenPackage(path, expandLimit, &package);
  if (!opened.ok()) return opened;
  FILE* stream = package.file.get();
  report->fileSize = package.size;
  report->trailerOffset = package.trailerOffset;
  report->trailer = package.trailer;
  report->window = DescribeSearchWindow(stream, package.size);
  report->bytesAfterTrailer = report->window.searchEnd - (package.trailerOffset + kTrailerSize);
  if (report->window.hasTable && !report->window.tableEndsFile)
    report->notes.push_back(
        "the certificate table does not end at the end of the file, so the "
        "last " +
        std::to_string(kScanSize) + " bytes were searched");
  ReadName(stream, package.size, report);
  const auto at = package.trailerOffset;
  const uint32_t dataStart = package.trailer.EngineField1;
  if (at >= 0 && static_cast<uint64_t>(at) <= UINT32_MAX && dataStart <= static_cast<uint64_t>(at))
    report->dataSize = DataRegionEnd(&package.trailer, static_cast<uint32_t>(at)) - dataStart;

  report->engineOffsetInFile = package.trailer.EngineOffset < package.size;
  std::clearerr(stream);
  SeekToOffset(stream, package.trailer.EngineOffset);
  Progress progress("expanding the engine of " + path, 0, showProgress);
  if (!ExpandStream(stream, nullptr, &report->engine, expandLimit, &report->expansion, &progress))
    return Outcome::Failure(kExitFailed, FileError(path, "cannot set up the expansion"));
  if (std::ferror(stream))
    return Outcome::Failure(kExitFailed, FileError(path, "cannot read: " + ErrnoText(errno)));
  CheckEngine(report, expandLimit);
  return Outcome::Success();
}

std::string InspectText(const std::string& path, const InspectReport& r) {
  std::ostringstream out;
  const PackageTrailer& t = r.trailer;
  out << "file:                " << path << "\n"
      << "file size:           " << r.fileSize << "\n"
      << "trailer offset:      " << r.trailerOffset << "\n"
      << "EngineOffset:        " << t.EngineOffset << " (" << Hex(t.EngineOffset) << ")\n"
      << "EngineField1:        " << t.EngineField1 << " (" << Hex(t.EngineField1) << ")\n"
      << "EngineField2:        " << t.EngineField2 << " (" << Hex(t.EngineField2) << ")\n"
      << "PackageNameOffset:   " << t.PackageNameOffset << " (" << Hex(t.PackageNameOffset) << ")\n"
      << "package name:        ";
  if (r.hasName) {
    out << '"' << Printable(r.name) << '"' << (r.nameCut ? " (cut)" : "") << "\n";
  } else {
    out << "(none: the package is the program file)\n";
  }
  out << "data size:           ";
  if (r.dataSize) {
    out << *r.dataSize << "\n";
  } else {
    out << "none (EngineField1 lies past the trailer)\n";
  }
  out << SearchWindowText(r.window, r.fileSize) << "bytes after trailer: " << r.bytesAfterTrailer
      << "\n"
      << "engine stream end:   ";
  if (r.expansion.streamEnd >= 0) {
    out << r.expansion.streamEnd
        << (static_cast<uint64_t>(r.expansion.streamEnd) == t.EngineField1
                ? " (= EngineField1)"
                : " (EngineField1 differs)")
        << "\n";
  } else {
    out << "unknown (expansion limit reached)\n";
  }
  out << "engine size:         " << r.expansion.size
      << (r.expansion.limitReached ? " (limit reached)" : "") << "\n"
      << "engine:              "
      << (r.engineProblem.empty() ? "i386 PE DLL exporting \"Setup\"" : r.engineProblem) << "\n";
  for (const std::string& problem : r.problems) out << "problem: " << problem << "\n";
  for (const std::string& note : r.notes) out << "note: " << note << "\n";
  return out.str();
}

std::string InspectJson(const InspectReport& r) {
  using nlohmann::json;
  const PackageTrailer& t = r.trailer;
  json j;
  j["file_size"] = r.fileSize;
  j["trailer_offset"] = r.trailerOffset;
  j["engine_offset"] = t.EngineOffset;
  j["engine_field1"] = t.EngineField1;
  j["engine_field2"] = t.EngineField2;
  j["package_name_offset"] = t.PackageNameOffset;
  // A name is bytes in a Windows code page: one that is not UTF-8 shows as the text report shows
  // it ("donn\\xE9es.pkg"), and its bytes are beside it in hex.
  if (r.hasName) {
    j["package_name"] = IsValidUtf8(r.name) ? r.name : Printable(r.name);
    j["package_name_hex"] = HexBytes(r.name);
  } else {
    j["package_name"] = nullptr;
    j["package_name_hex"] = nullptr;
  }
  j["data_size"] = r.dataSize ? json(*r.dataSize) : json(nullptr);
  j["engine_stream_end"] = r.expansion.streamEnd >= 0 ? json(r.expansion.streamEnd) : json(nullptr);
  j["engine_size"] = r.expansion.size;
  j["engine_exports_setup"] = r.engineExportsSetup;
  j["engine_limit_reached"] = r.expansion.limitReached;
  j["engine_problem"] = r.engineProblem.empty() ? json(nullptr) : json(r.engineProblem);
  if (r.window.hasTable)
    j["certificate_table"] = {{"offset", r.window.table.Offset},
                              {"size", r.window.table.Size},
                              {"ends_at_end", r.window.tableEndsFile}};
  else
    j["certificate_table"] = nullptr;
  j["search_end"] = r.window.searchEnd;
  j["bytes_after_trailer"] = r.bytesAfterTrailer;
  j["problems"] = r.problems;
  j["notes"] = r.notes;
  // Problems and notes may quote other bytes of the file; what is not UTF-8 shows as U+FFFD.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Expands the stream at input into outputPath, committed only when the whole expansion was read
// and written within the limit; kept, when not null, receives the bytes too. what names the
// expansion in the limit message.
static Outcome ExpandToOutput(FILE* input, const std::string& inputPath,
                              const std::string& outputPath, uint64_t expandLimit,
                              const std::string& what, std::vector<uint8_t>* kept) {
  OutputFile output;
  std::string error;
  if (!output.Open(outputPath, &error)) return Outcome::Failure(kExitFailed, error);
  ExpandResult result;
  if (!ExpandStream(input, output.stream(), kept, expandLimit, &result))
    return Outcome::Failure(kExitFailed, FileError(inputPath, "cannot set up the expansion"));
  if (result.limitReached)
    return Outcome::Failure(
        kExitFailed,
        FileError(inputPath, what + " past the limit of " + std::to_string(expandLimit) +
                                 " bytes; " +
                                 (output.direct() ? "the first " + std::to_string(result.size) +
                                                        " bytes were written to " + outputPath
                                                  : std::string("nothing written"))));
  if (result.writeFailed)
    return Outcome::Failure(kExitFailed,
                            FileError(outputPath, "cannot write: " + ErrnoText(result.writeErrno)));
  if (std::ferror(input))
    return Outcome::Failure(kExitFailed, FileError(inputPath, "cannot read: " + ErrnoText(errno)));
  if (!output.Commit(&error)) return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

Outcome Extract(const std::string& path, const std::string& outputPath, uint64_t expandLimit,
                std::vector<std::string>* warnings) {
  OpenedPackage package;
  Outcome opened = OpenPackage(path, expandLimit, &package);
  if (!opened.ok()) return opened;
  FILE* stream = package.file.get();
  if (package.trailer.EngineOffset >= package.size)
    return Outcome::Failure(
        kExitFailed,
        FileError(path, "EngineOffset " + std::to_string(package.trailer.EngineOffset) +
                            " lies at or past the end of the file (" +
                            std::to_string(package.size) + " bytes): no engine stream"));
  std::clearerr(stream);
  SeekToOffset(stream, package.trailer.EngineOffset);
  std::vector<uint8_t> engine;
  Outcome written =
      ExpandToOutput(stream, path, outputPath, expandLimit, "the engine expands", &engine);
  if (!written.ok()) return written;
  std::string problem = SetupEngineProblem(ParsePeImage(engine));
  if (!problem.empty() && warnings) warnings->push_back(FileError(path, "engine: " + problem));
  return Outcome::Success();
}

Outcome ExpandFile(const std::string& inputPath, const std::string& outputPath,
                   uint64_t expandLimit) {
  std::string error;
  InputFile input = OpenInput(inputPath, &error);
  if (!input) return Outcome::Failure(kExitFailed, error);
  return ExpandToOutput(input.get(), inputPath, outputPath, expandLimit, "expands", nullptr);
}

}  // namespace setupkit
