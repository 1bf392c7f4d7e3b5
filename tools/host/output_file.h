// An output written through a temporary file beside it that is renamed into place only when all
// writes, the flush and the close have succeeded, so a failed run never leaves a partial output
// or a temporary file behind.
#ifndef SETUPKIT_OUTPUT_FILE_H
#define SETUPKIT_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace setupkit {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards the output unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // An existing output that is not a regular file (a device such as /dev/full, a pipe) is
  // written directly: there is no file to rename over it, and so is standard output, where it
  // stands (a pipe, a file it appends to). A symbolic link is written through: the file it
  // leads to is replaced and the link stays. A replaced file keeps its permissions. Until the
  // commit or the discard, an interruption removes the temporary file.
  bool Open(const std::string& path, std::string* error);
  FILE* stream() const { return stream_; }
  // Where the bytes are being written, for reading them back before the commit.
  const std::string& writePath() const { return direct_ ? path_ : tempPath_; }
  // True for a device, a pipe or standard output written in place: it cannot be read back or
  // rewritten.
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
  bool synced_ = false;             // nothing written since the last Sync
  std::unique_ptr<char[]> buffer_;  // the stream's; outlives it
};

// Removes a file that CreateTemporaryBeside made and that is not renamed into place, and leaves
// its name to interruptions no more.
void RemoveTemporary(const std::string& tempPath);

}  // namespace setupkit

#endif
