// Writing packages and stream files. Every output goes to a temporary file beside it that is
// renamed into place only when all writes, the flush and the close have succeeded, so a failed
// run never leaves a partial output or a temporary file behind.
#ifndef SETUPKIT_PACKAGE_WRITER_H
#define SETUPKIT_PACKAGE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/package_reader.h"

namespace setupkit {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards the output unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // An existing output that is not a regular file (a device such as /dev/full, a pipe) is
  // written directly: there is no file to rename over it. A symbolic link is written through:
  // the file it leads to is replaced and the link stays. A replaced file keeps its permissions.
  bool Open(const std::string& path, std::string* error);
  FILE* stream() const { return stream_; }
  // Where the bytes are being written, for reading them back before the commit.
  const std::string& writePath() const { return direct_ ? path_ : tempPath_; }
  bool Write(const void* bytes, size_t count, std::string* error);
  // Flushes, closes and renames into place; discards the output on any failure.
  bool Commit(std::string* error);
  void Discard();

 private:
  bool CloseStream(std::string* error);

  std::string path_;
  std::string target_;  // the file replaced: path_, or where the links at path_ lead
  std::string tempPath_;
  FILE* stream_ = nullptr;
  bool direct_ = false;
};

struct PackOptions {
  std::string stubPath;
  std::string enginePath;
  std::optional<std::string> dataPath;
  std::optional<std::string> name;  // the stored package name, without its zero byte
  uint32_t field2 = 0;
  bool checkEngine = true;  // refuse an engine that is not an i386 PE DLL exporting "Setup"
  std::string outputPath;
};

struct PackReport {
  PackageTrailer trailer{};
  uint64_t fileSize = 0;
  uint32_t padding = 0;  // zero bytes put between the stub and the engine stream
  uint64_t engineSize = 0;
  uint64_t streamSize = 0;
};

// Reasons a stored name is refused, or empty when it is fine.
std::string StoredNameProblem(const std::string& name);

Outcome Pack(const PackOptions& options, PackReport* report);

// The raw stream codec: inputPath compressed into one engine stream.
Outcome CompressFile(const std::string& inputPath, const std::string& outputPath);

}  // namespace setupkit

#endif
