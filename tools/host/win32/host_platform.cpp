// setupkit's system services on Windows (msvcrt, mingw-w64).
#include "tools/host/host_platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace setupkit {
namespace {

constexpr char kTemporaryStem[] = ".setupkit-";
constexpr int kTemporaryAttempts = 100;
constexpr unsigned kPipeSize = 1u << 16;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The system's error as the C library words the nearest errno value, so that messages read the
// same as those of the C library's own calls.
std::string Reason(DWORD code) {
  int value;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      value = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      value = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      value = ENOSPC;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      value = EEXIST;
      break;
    case ERROR_NOT_SAME_DEVICE:
      value = EXDEV;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      value = ENAMETOOLONG;
      break;
    default:
      return "system error " + std::to_string(code);
  }
  return std::strerror(value);
}

// Six letters or digits, different on every call and in every process.
std::string UniqueSuffix() {
  static unsigned counter = 0;
  unsigned value = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ (++counter * 2654435761u);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[value % 36]);
    value = value / 36 + counter * 7919u;
  }
  return suffix;
}

}  // namespace

PathKind KindOf(const std::string& path) {
  // An open for no access at all looks at the file without conflicting with how others hold it;
  // the flag lets it open a directory too. A device ("NUL", "CON") is not a disk file.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    bool directory = type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) return PathKind::kOther;
    return directory ? PathKind::kDirectory : PathKind::kRegular;
  }
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kRegular;
}

size_t NameStart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return IsDrive(path) ? 2 : 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t start = NameStart(path);
  if (start == 0) return ".";
  std::string directory = path.substr(0, start);
  bool root = directory.size() == 1 || (directory.size() == 3 && IsDrive(directory));
  if (IsSeparator(directory.back()) && !root) directory.pop_back();
  return directory;
}

std::string OutputTarget(const std::string& path, std::string*) { return path; }

FILE* CreateTemporaryBeside(const std::string& target, std::string* tempPath, std::string* error) {
  std::string directory = target.substr(0, NameStart(target));
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = directory + kTemporaryStem + UniqueSuffix();
    int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = std::strerror(errno);
      return nullptr;
    }
    FILE* stream = _fdopen(fd, "wb");
    if (!stream) {
      *error = std::strerror(errno);
      _close(fd);
      DeleteFileA(name.c_str());
      return nullptr;
    }
    *tempPath = name;
    return stream;
  }
  *error = std::strerror(EEXIST);
  return nullptr;
}

bool SyncToDisk(FILE* stream, std::string* error) {
  if (_commit(_fileno(stream)) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

void StartWriteBack(FILE*, uint64_t, uint64_t) {}

bool ReplaceByTemporary(const std::string& tempPath, const std::string& target,
                        std::string* error) {
  if (MoveFileExA(tempPath.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = Reason(GetLastError());
  return false;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// msvcrt has no stream over functions. The stream is the write end of a pipe instead, and a
// thread reads the other end and hands the bytes to consume; it reads to the end whatever
// happens, so produce never waits on a full pipe for ever.
bool RunWithSink(const std::function<void(FILE* stream)>& produce,
                 const std::function<void(const char* bytes, size_t count)>& consume) {
  int ends[2];
  if (_pipe(ends, kPipeSize, _O_BINARY | _O_NOINHERIT) != 0) return false;
  FILE* stream = _fdopen(ends[1], "wb");
  if (!stream) {
    _close(ends[0]);
    _close(ends[1]);
    return false;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kPipeSize);
  std::exception_ptr failure;
  std::thread drain;
  try {
    drain = std::thread([&] {
      std::vector<char> buffer(kPipeSize);
      int count;
      while ((count = _read(ends[0], buffer.data(), kPipeSize)) > 0) {
        if (failure) continue;
        try {
          consume(buffer.data(), static_cast<size_t>(count));
        } catch (...) {
          failure = std::current_exception();
        }
      }
    });
  } catch (const std::system_error&) {
    std::fclose(stream);
    _close(ends[0]);
    return false;
  }
  std::exception_ptr produceFailure;
  try {
    produce(stream);
  } catch (...) {
    produceFailure = std::current_exception();
  }
  std::fclose(stream);  // the last bytes go into the pipe, and the thread meets its end
  drain.join();
  _close(ends[0]);
  if (produceFailure) std::rethrow_exception(produceFailure);
  if (failure) std::rethrow_exception(failure);
  return true;
}

// The position moves at the descriptor, under the C library's own lock of it, so it is safe
// while the producer's thread reads: its next refill reads at the end and gets nothing.
void StopInput(FILE* input) { _lseeki64(_fileno(input), 0, SEEK_END); }

bool SeekTo(FILE* stream, uint64_t offset) {
  return offset <= static_cast<uint64_t>(INT64_MAX) &&
         _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool RegularFileSize(FILE* stream, uint64_t* size) {
  struct _stati64 info;
  if (_fstati64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace setupkit
