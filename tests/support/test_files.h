// Scratch files for tests, in the working directory: the same code runs on glibc and on msvcrt
// (no fmemopen there), and every stream the core sees is a real file stream.
#ifndef SETUP_TESTS_TEST_FILES_H
#define SETUP_TESTS_TEST_FILES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

struct EngineDigest;

// A file with a unique name that is removed again when the object goes.
class ScratchFile {
 public:
  explicit ScratchFile(const Bytes& content = {}, const std::string& suffix = ".bin");
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  // A new stream on the file, or null; the caller closes it.
  FILE* Open(const char* mode) const;
  Bytes Read() const;
  void Write(const Bytes& content) const;

 private:
  std::string path_;
};

// The whole file, empty when it cannot be opened; the text form for logs and reports.
Bytes ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& content);
bool FileExists(const std::string& path);
// A name for a scratch file or folder, unique among the tests running at once.
std::string UniqueName(const std::string& stem);

// Expands stream with the core's ExpandEngine through real file streams. When endPosition is
// not null it receives where the input stream stands afterwards; when digest is not null, the
// engine's digest of what it wrote. prepareOutput, when given, sees the output stream before
// anything is written to it (to set its buffering, say).
Bytes ExpandWithCore(const Bytes& stream, long* endPosition = nullptr,
                     EngineDigest* digest = nullptr,
                     const std::function<void(FILE*)>& prepareOutput = nullptr);

#endif
