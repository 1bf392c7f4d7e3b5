// Reading packages as the bootstrap does: the trailer search, the stored name and the engine
// stream's expansion, bounded so that a hostile file cannot make them allocate or write without
// limit. These functions report failures in their result and never exit.
#ifndef SETUPKIT_PACKAGE_READER_H
#define SETUPKIT_PACKAGE_READER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "tools/host/file_error.h"
#include "tools/package/outcome.h"
#include "tools/package/search_report.h"

namespace setupkit {

// Expansion stops once this many bytes have come out: far beyond any engine, and small enough
// to keep in memory.
constexpr uint64_t kDefaultExpandLimit = 256u << 20;

// How kMaxPackageSize is named in messages.
extern const char kMaxPackageSizeText[];

struct FileCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};
using InputFile = std::unique_ptr<FILE, FileCloser>;

// Opens path for reading ("rb"); a directory is refused (opening one succeeds on POSIX and only
// the reads fail). On failure *error names the file and the reason.
InputFile OpenInput(const std::string& path, std::string* error);

// Reads a whole file of at most limit bytes. A regular file larger than that is refused before
// anything is read; any other input once it has delivered more. On failure *error names the
// file and the reason.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t limit = kMaxPackageSize);

struct ExpandResult {
  uint64_t size = 0;          // bytes that came out (at most the limit)
  bool limitReached = false;  // the stream would expand past the limit; the rest was dropped
  bool writeFailed = false;   // writing to the output failed; see writeErrno
  int writeErrno = 0;
  int64_t streamEnd = -1;  // where the input stood after the end marker; -1 at the limit
};

class Progress;

// Expands the engine stream at input's current position with the bootstrap's expansion, into
// output (may be null) and into kept (may be null), until the end marker, the end of the input
// (a cut stream ends as the bootstrap's does), a write error or the limit. The limit and a
// write error end the expansion itself, whatever the input (a pipe that never ends included):
// at most a buffer's worth of input is read after them. progress (may be null) is told the
// bytes that came out. Returns false only when the expansion could not be set up.
bool ExpandStream(FILE* input, FILE* output, std::vector<uint8_t>* kept, uint64_t limit,
                  ExpandResult* result, Progress* progress = nullptr);

// What the bootstrap would see in a package file.
struct InspectReport {
  uint64_t fileSize = 0;
  long trailerOffset = 0;
  PackageTrailer trailer{};
  bool hasName = false;         // PackageNameOffset is not 0
  std::string name;             // as ReadStoredName gives it
  bool nameTerminated = false;  // a zero byte ends it before the end of the file
  bool nameCut = false;         // longer than the buffer used to read it
  // From EngineField1 to DataRegionEnd; none when EngineField1 lies past the trailer.
  std::optional<uint64_t> dataSize;
  bool engineOffsetInFile = false;
  ExpandResult expansion;
  std::vector<uint8_t> engine;      // the expanded engine, at most the limit
  std::string engineProblem;        // empty when it is an i386 PE DLL exporting "Setup"
  bool engineExportsSetup = false;  // a PE DLL that exports "Setup" by name
  SearchWindow window;              // the certificate table and where the searched bytes end
  long bytesAfterTrailer = 0;       // from the end of the trailer to the end of the searched bytes
  std::vector<std::string> problems;  // what would make the bootstrap's run fail
  std::vector<std::string> notes;     // oddities that do not
};

// The longest stored name pack writes; the bootstrap puts it after the program's directory in
// a 256-character buffer and refuses the package when it does not fit.
constexpr size_t kMaxStoredName = 200;

// Fills *report. kExitUsage when the file holds no trailer, kExitFailed when it cannot be read;
// a package with problems is still kExitOk here (the problems are in the report). Reads the
// trailer's window, the stored name and the engine stream, nothing else, so its time and memory
// follow the engine, not the file's size. showProgress: a long expansion shows on a terminal.
Outcome Inspect(const std::string& path, uint64_t expandLimit, InspectReport* report,
                bool showProgress = false);

std::string InspectText(const std::string& path, const InspectReport& report);
std::string InspectJson(const InspectReport& report);

// Writes the expanded engine of the package at path to outputPath, through a temporary file, so
// a failure leaves nothing (an output that is a device is written directly, and a failure then
// says how much was written). Warnings (e.g. not a PE DLL) go to *warnings; the bytes are written
// all the same, since they are what the bootstrap would write.
Outcome Extract(const std::string& path, const std::string& outputPath, uint64_t expandLimit,
                std::vector<std::string>* warnings);

// The raw stream codec: inputPath expanded from its first byte, as the bootstrap expands.
Outcome ExpandFile(const std::string& inputPath, const std::string& outputPath,
                   uint64_t expandLimit);

}  // namespace setupkit

#endif
