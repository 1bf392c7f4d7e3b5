#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "bootstrap/core/bit_reader.h"
#include "bootstrap/core/expand.h"
#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"

namespace {

std::set<std::string>& WrittenFiles() {
  // Never destroyed, so that the exit handler below can still use it.
  static std::set<std::string>* files = new std::set<std::string>;
  return *files;
}

// Leaves no sandbox behind after a normal exit (a crash keeps it for a look).
void RemoveSandbox() {
  for (const std::string& path : WrittenFiles()) std::remove(path.c_str());
  rmdir(FuzzSandbox().c_str());
}

}  // namespace

void FuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, condition);
  std::fflush(stderr);
  __builtin_trap();
}

FILE* OpenInputStream(const uint8_t* data, size_t size) {
  // fmemopen refuses a buffer of size 0; an empty file stream behaves the same to a reader.
  FILE* stream =
      size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  FUZZ_CHECK(stream != nullptr);
  return stream;
}

FILE* OpenFileStream(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = FuzzSandbox() + "/" + name;
  WriteWholeFile(path, data, size);
  FILE* stream = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(stream != nullptr);
  return stream;
}

OutputCapture::OutputCapture() {
  stream_ = open_memstream(&buffer_, &size_);
  FUZZ_CHECK(stream_ != nullptr);
}

OutputCapture::~OutputCapture() {
  if (stream_) std::fclose(stream_);
  std::free(buffer_);
}

std::vector<uint8_t> OutputCapture::Take() {
  std::fclose(stream_);
  stream_ = nullptr;
  std::vector<uint8_t> bytes(buffer_, buffer_ + size_);
  return bytes;
}

CoreExpansion ExpandThroughCore(const uint8_t* data, size_t size) {
  CoreExpansion result;
  FILE* input = OpenInputStream(data, size);
  OutputCapture capture;
  BitReader* reader = CreateBitReader(input);
  FUZZ_CHECK(reader != nullptr);
  ExpandEngine(reader, capture.stream(), &result.digest);
  ReleaseBitReader(reader, 0);
  result.endPosition = std::ftell(input);
  std::fclose(input);
  result.output = capture.Take();
  return result;
}

namespace {

bool IsSignatureAt(const uint8_t* bytes) {
  // A plain loop: the sanitizer's memcmp hook is slow, and the core's own search uses memcmp.
  static const char kSignature[] = "OrvSetup";
  for (int i = 0; i < 8; ++i)
    if (bytes[i] != static_cast<uint8_t>(kSignature[i])) return false;
  return true;
}

}  // namespace

ExpectedWindow SearchWindowOf(const uint8_t* file, size_t size) {
  ExpectedWindow window;
  window.searchEnd = static_cast<long>(size);
  const size_t readable = std::min<size_t>(size, kScanSize);
  if (readable < 0x40 || file[0] != 'M' || file[1] != 'Z') return window;
  const uint64_t header = LeGet32(file + 0x3C);
  if (header + 160 > readable) return window;
  const uint8_t* pe = file + header;
  if (std::memcmp(pe, "PE\0\0", 4) != 0 || pe[24] != 0x0B || pe[25] != 0x01 ||
      LeGet32(pe + 24 + 92) < 5)
    return window;
  window.headerRead = true;
  window.tableOffset = LeGet32(pe + 24 + 128);
  window.tableSize = LeGet32(pe + 24 + 132);
  if (window.tableSize != 0 && uint64_t{window.tableOffset} + window.tableSize == size)
    window.searchEnd = static_cast<long>(window.tableOffset);
  return window;
}

ExpectedTrailer SearchTrailer(const uint8_t* file, size_t size) {
  ExpectedTrailer expected;
  expected.window = SearchWindowOf(file, size);
  const long end = expected.window.searchEnd;
  if (end < static_cast<long>(kScanSize)) return expected;
  size_t base = static_cast<size_t>(end) - kScanSize;
  for (size_t position = 0; position <= static_cast<size_t>(kLastScanPosition); ++position) {
    if (!IsSignatureAt(file + base + position)) continue;
    expected.found = true;
    expected.offset = static_cast<long>(base + position) - (kTrailerSize - kSignatureSize);
    if (expected.offset >= 0) {
      expected.engineOffset = LeGet32(file + expected.offset);
      expected.nameOffset = LeGet32(file + expected.offset + 12);
    }
    return expected;
  }
  return expected;
}

std::string StoredNameAt(const uint8_t* file, size_t fileSize, uint32_t offset) {
  std::string name;
  if (offset > 0x7FFFFFFFu) return name;
  for (size_t at = offset; at < fileSize && file[at] != 0; ++at)
    name.push_back(static_cast<char>(file[at]));
  return name;
}

const std::string& FuzzSandbox() {
  // Never destroyed, as the list of files, so that the exit handler can still use it.
  static const std::string* directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/setup-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
    std::atexit(RemoveSandbox);
    return new std::string(name.data());
  }();
  return *directory;
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  WrittenFiles().insert(path);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
}
