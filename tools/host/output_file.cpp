#include "tools/host/output_file.h"

#include <cerrno>
#include <cstring>

#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"

namespace setupkit {

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  synced_ = false;
  std::string reason;
  // Standard output is written where it stands, whatever is behind it: a pipe has no file to
  // replace, and a file it appends to keeps what it holds.
  if (NamesStandardOutput(path)) {
    direct_ = true;
    stream_ = OpenStandardOutput(&reason);
    if (!stream_) {
      *error = FileError(path, "cannot write to standard output: " + reason);
      return false;
    }
    UseLargeBuffer();
    return true;
  }
  target_ = OutputTarget(path, &reason);
  if (!reason.empty()) {
    *error = FileError(path, "cannot follow the link: " + reason);
    return false;
  }
  PathKind kind = KindOf(target_);
  if (kind == PathKind::kDirectory) {
    *error = FileError(path, "is a directory");
    return false;
  }
  direct_ = kind == PathKind::kOther;
  if (direct_) {
    stream_ = OpenFile(path, "wb");
    if (!stream_) {
      *error = FileError(path, "cannot open for writing: " + ErrnoText(errno));
      return false;
    }
  } else {
    stream_ = CreateTemporaryBeside(target_, &tempPath_, &reason);
    if (!stream_) {
      *error = FileError(path, "cannot create in " + DirectoryOf(target_) + ": " + reason);
      return false;
    }
  }
  UseLargeBuffer();
  return true;
}

void OutputFile::UseLargeBuffer() {
  // A buffer of the stream's own: without one the C library takes the size it likes (4 KiB).
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferSize);
}

bool OutputFile::Write(const void* bytes, size_t count, std::string* error) {
  if (count == 0) return true;
  synced_ = false;
  if (std::fwrite(bytes, 1, count, stream_) == count) return true;
  *error = FileError(path_, "cannot write: " + ErrnoText(errno));
  return false;
}

bool OutputFile::Patch(uint64_t offset, const void* bytes, size_t count, std::string* error) {
  synced_ = false;
  if (direct_ || std::fflush(stream_) != 0 || !SeekTo(stream_, offset) ||
      std::fwrite(bytes, 1, count, stream_) != count || std::fflush(stream_) != 0 ||
      !SeekToEnd(stream_)) {
    *error = FileError(path_, "cannot write: " + ErrnoText(errno));
    return false;
  }
  return true;
}

bool OutputFile::Flush(std::string* error) {
  if (std::fflush(stream_) == 0) return true;
  *error = FileError(path_, "cannot write: " + ErrnoText(errno));
  return false;
}

bool OutputFile::Sync(std::string* error) {
  if (direct_ || synced_) return true;
  std::string reason;
  if (!SyncToDisk(stream_, &reason)) {
    *error = FileError(path_, "cannot write: " + reason);
    return false;
  }
  synced_ = true;
  return true;
}

bool OutputFile::CloseStream(std::string* error) {
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  std::string reason = ok ? std::string() : ErrnoText(errno);
  if (ok && !direct_ && !synced_ && !SyncToDisk(stream_, &reason)) ok = false;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    reason = ErrnoText(errno);
  }
  stream_ = nullptr;
  if (!ok) *error = FileError(path_, "cannot write: " + reason);
  return ok;
}

bool OutputFile::Commit(std::string* error) {
  if (!stream_) {
    *error = FileError(path_, "not open");
    return false;
  }
  if (!CloseStream(error)) {
    Discard();
    return false;
  }
  std::string reason;
  if (!direct_ && !ReplaceByTemporary(tempPath_, target_, &reason)) {
    *error = FileError(path_, "cannot replace: " + reason);
    Discard();
    return false;
  }
  // Only now: an interruption before the rename still finds the file to remove.
  if (!tempPath_.empty()) ForgetTemporary(tempPath_);
  tempPath_.clear();
  return true;
}

void OutputFile::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!tempPath_.empty()) RemoveTemporary(tempPath_);
  tempPath_.clear();
}

void RemoveTemporary(const std::string& tempPath) {
  RemoveFile(tempPath);
  ForgetTemporary(tempPath);
}

}  // namespace setupkit
