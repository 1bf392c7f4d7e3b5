// setupkit's system services on POSIX with glibc.
#include "tools/host/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

namespace setupkit {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit for one lookup
constexpr char kTemporaryPattern[] = ".setupkit-XXXXXX";

std::string Reason(int code) { return std::strerror(code); }

}  // namespace

PathKind KindOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return PathKind::kMissing;
  if (S_ISREG(info.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

size_t NameStart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string DirectoryOf(const std::string& path) {
  size_t start = NameStart(path);
  if (start == 0) return ".";
  if (start == 1) return "/";
  return path.substr(0, start - 1);
}

std::string OutputTarget(const std::string& path, std::string* error) {
  std::string target = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::vector<char> text(PATH_MAX + 1);
    ssize_t length = readlink(target.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<size_t>(length) >= text.size()) {
      *error = length < 0 ? Reason(errno) : Reason(ENAMETOOLONG);
      return std::string();
    }
    std::string next(text.data(), static_cast<size_t>(length));
    // A relative link is relative to the directory that holds it.
    if (next[0] == '/') {
      target = next;
    } else {
      target.erase(NameStart(target));
      target += next;
    }
  }
  *error = Reason(ELOOP);
  return std::string();
}

FILE* CreateTemporaryBeside(const std::string& target, std::string* tempPath, std::string* error) {
  std::string pattern = target.substr(0, NameStart(target)) + kTemporaryPattern;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = Reason(errno);
    return nullptr;
  }
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    *error = Reason(errno);
    close(fd);
    unlink(name.data());
    return nullptr;
  }
  *tempPath = name.data();
  return stream;
}

bool SyncToDisk(FILE* stream, std::string* error) {
  if (fsync(fileno(stream)) == 0) return true;
  *error = Reason(errno);
  return false;
}

void StartWriteBack(FILE* stream, uint64_t offset, uint64_t count) {
#if defined(__linux__)
  sync_file_range(fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(count),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)stream;
  (void)offset;
  (void)count;
#endif
}

bool ReplaceByTemporary(const std::string& tempPath, const std::string& target,
                        std::string* error) {
  // mkstemp made the file private, which also kept it readable for the check after writing.
  // Now it takes the permissions of the file it replaces, or the usual ones for a new file;
  // only the permission bits: a set-user-ID bit is not carried over to new contents.
  struct stat info;
  mode_t mode;
  if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    mode = info.st_mode & 0777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (chmod(tempPath.c_str(), mode) == 0 && std::rename(tempPath.c_str(), target.c_str()) == 0)
    return true;
  *error = Reason(errno);
  return false;
}

void UseBinaryStandardStreams() {}

namespace {

struct SinkCookie {
  const std::function<void(const char*, size_t)>* consume;
  std::exception_ptr failure;
};

// The C library calls this from the producer's writes, in the producer's thread. An exception
// must not unwind through the C library, so it is kept until produce has returned.
ssize_t CookieWrite(void* cookie, const char* bytes, size_t count) {
  SinkCookie* sink = static_cast<SinkCookie*>(cookie);
  if (!sink->failure) {
    try {
      (*sink->consume)(bytes, count);
    } catch (...) {
      sink->failure = std::current_exception();
    }
  }
  return static_cast<ssize_t>(count);
}

}  // namespace

bool RunWithSink(const std::function<void(FILE* stream)>& produce,
                 const std::function<void(const char* bytes, size_t count)>& consume) {
  SinkCookie sink{&consume, nullptr};
  cookie_io_functions_t functions{};
  functions.write = CookieWrite;
  FILE* stream = fopencookie(&sink, "wb", functions);
  if (!stream) return false;
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  try {
    produce(stream);
  } catch (...) {
    std::fclose(stream);
    throw;
  }
  std::fclose(stream);  // hands the last buffered bytes to consume
  if (sink.failure) std::rethrow_exception(sink.failure);
  return true;
}

void StopInput(FILE* input) {
  if (std::fseek(input, 0, SEEK_END) == 0) return;
  // A pipe cannot be moved to its end: its descriptor reads /dev/null from now on.
  int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty < 0) return;
  dup2(empty, fileno(input));
  close(empty);
}

bool SeekTo(FILE* stream, uint64_t offset) {
  return offset <= static_cast<uint64_t>(INT64_MAX) &&
         fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool RegularFileSize(FILE* stream, uint64_t* size) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace setupkit
