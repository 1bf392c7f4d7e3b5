// Shared pieces of the fuzz targets: a property check that stops the run, and streams over the
// fuzz input for the code that reads through FILE*.
#ifndef SETUP_TESTS_FUZZ_SUPPORT_H
#define SETUP_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bootstrap/core/engine_digest.h"

// Stops the run when a property does not hold, naming it, so libFuzzer keeps the input as a
// crash. Used for properties, not for sanitizer faults, which stop the run by themselves.
#define FUZZ_CHECK(condition)                                          \
  do {                                                                 \
    if (!(condition)) FuzzCheckFailed(#condition, __FILE__, __LINE__); \
  } while (0)

[[noreturn]] void FuzzCheckFailed(const char* condition, const char* file, int line);

// A read-only stream over bytes (fmemopen, or an empty stream for no bytes), positioned at 0.
// The bytes must outlive the stream. Never null. For code that only reads forward: a memory
// stream refuses a seek past its end, which a file stream allows.
FILE* OpenInputStream(const uint8_t* data, size_t size);

// The bytes written to the file of that name in the sandbox, opened for reading. Never null.
FILE* OpenFileStream(const std::string& name, const uint8_t* data, size_t size);

// A stream that collects what is written to it; Take closes it and returns the bytes.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  FILE* stream() const { return stream_; }
  std::vector<uint8_t> Take();

 private:
  FILE* stream_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
};

// The certificate table a program file's PE32 header names, and where the searched bytes end:
// at the table's start when it ends exactly at the end of the file, else at the end of the
// file. The header counts only when it lies whole in the file's first 20,480 bytes.
struct ExpectedWindow {
  bool headerRead = false;  // "MZ", "PE\0\0", magic 0x10B and five data directories or more
  uint32_t tableOffset = 0;
  uint32_t tableSize = 0;
  long searchEnd = 0;
};
ExpectedWindow SearchWindowOf(const uint8_t* file, size_t size);

// Where the layout rules put the trailer of a program file: the first signature at positions
// 0 to 20,472 of the 20,480 bytes that end at the search end, if that many precede it. A
// trailer that would begin before the file's first byte reads as all zero.
struct ExpectedTrailer {
  bool found = false;
  long offset = 0;  // negative for a signature among the file's first 16 bytes
  uint32_t engineOffset = 0;
  uint32_t nameOffset = 0;
  ExpectedWindow window;
};
ExpectedTrailer SearchTrailer(const uint8_t* file, size_t size);

// The stored name that a file holds at offset, as the locate steps read it: up to the first zero
// byte or the end of the file. An offset past the end, or beyond any position a package can
// have (2^31 and above), gives an empty name.
std::string StoredNameAt(const uint8_t* file, size_t fileSize, uint32_t offset);

struct CoreExpansion {
  std::vector<uint8_t> output;
  EngineDigest digest;
  long endPosition;  // where the input stream stands afterwards
};

// Expands the stream with the core's ExpandEngine, through a BitReader on a memory stream.
CoreExpansion ExpandThroughCore(const uint8_t* data, size_t size);

// A directory of its own under the temporary directory for this process, made on first use and
// kept for the process's life; the fuzz targets write the files they need there.
const std::string& FuzzSandbox();

// Writes bytes into a file, replacing it. Stops the run when the file cannot be written, since
// every later result would be meaningless.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

#endif
