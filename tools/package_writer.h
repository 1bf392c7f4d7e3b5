// Writing packages and stream files. Every output goes to a temporary file beside it that is
// renamed into place only when all writes, the flush and the close have succeeded, so a failed
// run never leaves a partial output or a temporary file behind.
#ifndef SETUPKIT_PACKAGE_WRITER_H
#define SETUPKIT_PACKAGE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <memory>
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
  // True for a device or pipe written in place: it cannot be read back or rewritten.
  bool direct() const { return direct_; }
  bool Write(const void* bytes, size_t count, std::string* error);
  // Rewrites count bytes at offset of what was written so far, then goes on at the end; only
  // for an output that is not direct.
  bool Patch(uint64_t offset, const void* bytes, size_t count, std::string* error);
  // Hands the buffered bytes to the file, so that it can be read back before the commit.
  bool Flush(std::string* error);
  // After Flush: puts the file's bytes on the disk (the commit then need not). May run on
  // another thread while the file is read through another stream; nothing may be written
  // meanwhile.
  bool Sync(std::string* error);
  // Flushes, closes and renames into place; discards the output on any failure.
  bool Commit(std::string* error);
  void Discard();

 private:
  // Bytes go to the system in pieces this large, so that a few hundred calls write a large file
  // rather than one call for each 4 KiB.
  static constexpr size_t kBufferSize = size_t{1} << 20;
  void UseLargeBuffer();
  bool CloseStream(std::string* error);

  std::string path_;
  std::string target_;  // the file replaced: path_, or where the links at path_ lead
  std::string tempPath_;
  FILE* stream_ = nullptr;
  bool direct_ = false;
  bool synced_ = false;  // nothing written since the last Sync
  std::unique_ptr<char[]> buffer_;  // the stream's; outlives it
};

struct PackOptions {
  std::string stubPath;
  std::string enginePath;
  std::optional<std::string> dataPath;
  std::optional<std::string> name;  // the stored package name, without its zero byte
  uint32_t field2 = 0;
  // Refuse a stub that is not an i386 PE GUI program or that holds a package already, and an
  // engine that is not an i386 PE DLL exporting "Setup".
  bool check = true;
  bool showProgress = false;  // on a terminal, for a large package
  std::string outputPath;
};

struct PackReport {
  PackageTrailer trailer{};
  uint64_t fileSize = 0;
  uint32_t padding = 0;  // zero bytes put between the stub and the engine stream
  uint64_t engineSize = 0;
  uint64_t streamSize = 0;
  uint32_t imageChecksum = 0;
  bool checksumWritten = false;  // the stub is a PE image, so its CheckSum field was filled in
};

// Every copy of the signature other than the trailer's own is kept this far from the end of
// the package: the searched bytes, and the up to 7 zero bytes a signing tool pads with before
// it appends the certificate table.
constexpr uint64_t kSignatureKeepOut = kScanSize + 8;

// Reasons a stored name is refused, or empty when it is fine.
std::string StoredNameProblem(const std::string& name);

// Why a stored name, which the bootstrap puts after the program's folder, leads elsewhere (a
// subfolder, another drive, outside the folder), naming the path the engine will receive; empty
// when it names a file in the program's folder.
std::string StoredNameWarning(const std::string& name);

// Writes the package. Streams the stub and the data in blocks: memory is the engine, its
// stream and a constant, whatever the data's size. Every size known beforehand is checked
// before any work. The output goes through OutputFile; a regular file is read back and checked
// (trailer, engine, a digest of every byte) before it replaces the output, and a device gets
// bytes that were checked before they were written. warnings (may be null) receives what packs
// but deserves a word.
Outcome Pack(const PackOptions& options, PackReport* report,
             std::vector<std::string>* warnings = nullptr);

// The raw stream codec: inputPath compressed into one engine stream. Inputs larger than the
// largest package are refused.
Outcome CompressFile(const std::string& inputPath, const std::string& outputPath);

}  // namespace setupkit

#endif
