// setupkit's system services on Windows (msvcrt, mingw-w64).
#include "tools/host/host_platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "setupkit/files.h"
#include "tools/host/file_error.h"
#include "tools/host/win32/wide_text.h"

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

// The errno value nearest to a system error, 0 when there is none.
int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return 0;
  }
}

// The system's error as the C library words the nearest errno value, so that messages read the
// same as those of the C library's own calls.
std::string Reason(DWORD code) {
  int value = ErrnoFor(code);
  return value ? ErrnoText(value) : "system error " + std::to_string(code);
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

// Plain paths stop at MAX_PATH (260) characters, a directory's at 248; past those the path goes
// as the full path in the long form, which the system takes as it stands, up to 32,767.
constexpr size_t kPlainPathLimit = 248;

// A full path in the long form: the kit's former, the one the engine's extraction uses too.
std::wstring LongForm(const std::wstring& full) {
  wchar_t* formed = SetupKitLongPathW(full.c_str());
  if (!formed) throw std::bad_alloc();
  std::wstring result(formed);
  free(formed);
  return result;
}

std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.size() < kPlainPathLimit || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  full.resize(length);
  if (full.size() < kPlainPathLimit || full.compare(0, 4, L"\\\\.\\") == 0) return full;
  return LongForm(full);
}

// The files an interruption removes, in the form the system takes. The handler runs on a thread
// of its own while the program goes on; the lock keeps it out while a temporary file is being
// made and named to it, so that none is left between the two.
constexpr int kHeldTemporaries = 6;
wchar_t interruptionPath[kHeldTemporaries][32768];
bool interruptionPathSet[kHeldTemporaries] = {};
SRWLOCK interruptionLock = SRWLOCK_INIT;

BOOL WINAPI OnInterruption(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // The temporary file is opened with delete sharing, so it goes once its handle closes with
  // the process.
  AcquireSRWLockExclusive(&interruptionLock);
  for (int i = 0; i < kHeldTemporaries; ++i) {
    if (interruptionPathSet[i]) DeleteFileW(interruptionPath[i]);
    interruptionPathSet[i] = false;
  }
  ReleaseSRWLockExclusive(&interruptionLock);
  if (event == CTRL_CLOSE_EVENT) return FALSE;  // the system ends the process itself
  // As the system's own handler ends it, with the same status, but at once: the program's
  // thread may hold the C library's locks, which an orderly exit would wait for.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// A stream on a file the system opened, for the C library's calls.
FILE* StreamOn(HANDLE handle, int flags, const char* mode) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (!stream) _close(fd);
  return stream;
}

}  // namespace

// mingw's start-up code parses the command line in the ANSI code page; msvcrt's own call
// gives the wide arguments.
extern "C" int __wgetmainargs(  // NOLINT(bugprone-reserved-identifier): msvcrt's own name
    int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards, int* startInfo);

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startInfo = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startInfo) != 0 || !wide)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  return arguments;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  if (std::strcmp(mode, "rb") != 0) return _wfopen(SystemPath(path).c_str(), Widen(mode).c_str());
  // Read with every sharing, delete included, as the C library's open cannot: an interrupted
  // pack must be able to remove the temporary file it is reading back.
  HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    int value = ErrnoFor(GetLastError());
    errno = value ? value : EIO;
    return nullptr;
  }
  return StreamOn(handle, _O_RDONLY | _O_BINARY, "rb");
}

bool RemoveFile(const std::string& path) { return DeleteFileW(SystemPath(path).c_str()) != 0; }

bool NamesStandardOutput(const std::string&) { return false; }

FILE* OpenStandardOutput(std::string* error) {
  int fd = _dup(_fileno(stdout));
  FILE* stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!stream) {
    *error = ErrnoText(errno);
    if (fd >= 0) _close(fd);
  }
  return stream;
}

PathKind KindOf(const std::string& path) {
  // An open for no access at all looks at the file without conflicting with how others hold it;
  // the flag lets it open a directory too. A device ("NUL", "CON") is not a disk file.
  std::wstring systemPath = SystemPath(path);
  HANDLE handle =
      CreateFileW(systemPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    bool directory = type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) return PathKind::kOther;
    return directory ? PathKind::kDirectory : PathKind::kRegular;
  }
  DWORD attributes = GetFileAttributesW(systemPath.c_str());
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

namespace {

// A new file of a unique name in directory (ending in a separator, or empty), made by the
// system's own call: the C library's open neither takes long paths nor shares delete access.
// Delete sharing lets an interruption remove the file while it is open; flags add to the
// attributes (FILE_FLAG_DELETE_ON_CLOSE for a scratch file). With interruptible, an
// interruption removes the file from the moment it exists.
FILE* CreateUnique(const std::string& directory, DWORD flags, bool interruptible, const char* mode,
                   std::string* path, std::string* error, const std::string& suffix = "") {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = directory + kTemporaryStem + UniqueSuffix();
    name += suffix;
    std::wstring systemPath = SystemPath(name);
    if (interruptible) AcquireSRWLockExclusive(&interruptionLock);
    HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    DWORD code = GetLastError();
    if (interruptible) {
      if (handle != INVALID_HANDLE_VALUE &&
          systemPath.size() < sizeof interruptionPath[0] / sizeof interruptionPath[0][0]) {
        for (int i = 0; i < kHeldTemporaries; ++i) {
          if (interruptionPathSet[i]) continue;
          std::memcpy(interruptionPath[i], systemPath.c_str(),
                      (systemPath.size() + 1) * sizeof(wchar_t));
          interruptionPathSet[i] = true;
          break;
        }
      }
      ReleaseSRWLockExclusive(&interruptionLock);
    }
    if (handle == INVALID_HANDLE_VALUE) {
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      *error = Reason(code);
      return nullptr;
    }
    FILE* stream = StreamOn(handle, _O_BINARY, mode);
    if (!stream) {
      *error = ErrnoText(errno);
      DeleteFileW(systemPath.c_str());
      if (interruptible) ForgetTemporary(name);
      return nullptr;
    }
    *path = name;
    return stream;
  }
  *error = ErrnoText(EEXIST);
  return nullptr;
}

}  // namespace

FILE* CreateTemporaryBeside(const std::string& target, std::string* tempPath, std::string* error,
                            const std::string& suffix) {
  return CreateUnique(target.substr(0, NameStart(target)), 0, true, "wb", tempPath, error, suffix);
}

FILE* CreateScratchFile(std::string* error) {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    *error = Reason(GetLastError());
    return nullptr;
  }
  std::string directory = Narrow(folder), name;
  FILE* stream = CreateUnique(directory, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                              false, "w+b", &name, error);
  if (!stream) *error += " (in " + directory + ")";
  return stream;
}

bool SyncToDisk(FILE* stream, std::string* error) {
  if (_commit(_fileno(stream)) == 0) return true;
  *error = ErrnoText(errno);
  return false;
}

void StartWriteBack(FILE*, uint64_t, uint64_t) {}

bool ReplaceByTemporary(const std::string& tempPath, const std::string& target,
                        std::string* error) {
  if (MoveFileExW(SystemPath(tempPath).c_str(), SystemPath(target).c_str(),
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

void HandleInterruptions() { SetConsoleCtrlHandler(OnInterruption, TRUE); }

void ForgetTemporary(const std::string& tempPath) {
  std::wstring systemPath = SystemPath(tempPath);
  AcquireSRWLockExclusive(&interruptionLock);
  for (int i = 0; i < kHeldTemporaries; ++i)
    if (interruptionPathSet[i] && systemPath == interruptionPath[i]) interruptionPathSet[i] = false;
  ReleaseSRWLockExclusive(&interruptionLock);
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

bool SeekToEnd(FILE* stream) { return _fseeki64(stream, 0, SEEK_END) == 0; }

int64_t PositionOf(FILE* stream) { return _ftelli64(stream); }

bool RegularFileSize(FILE* stream, uint64_t* size) {
  struct _stati64 info;
  if (_fstati64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::string ShellVariable(const std::string& name) { return "\"%" + name + "%\""; }

bool RunShellCommand(const std::string& command, const std::string& name, const std::string& value,
                     int* status, std::string* output, std::string* error) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    *error = Reason(GetLastError());
    return false;
  }
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  HANDLE empty = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = empty;
  startup.hStdOutput = write;
  startup.hStdError = write;
  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  std::wstring shell =
      length && length < MAX_PATH ? std::wstring(system) + L"\\cmd.exe" : L"cmd.exe";
  // /s: cmd takes the line between the outer quotes as it stands.
  std::wstring line = L"\"" + shell + L"\" /d /s /c \"" + Widen(command) + L"\"";
  // The child inherits the tool's variables, the one for the file among them.
  std::wstring variable = Widen(name);
  SetEnvironmentVariableW(variable.c_str(), Widen(value).c_str());
  PROCESS_INFORMATION started = {};
  BOOL ok = CreateProcessW(shell.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &started);
  DWORD code = GetLastError();
  SetEnvironmentVariableW(variable.c_str(), nullptr);
  CloseHandle(write);
  if (empty != INVALID_HANDLE_VALUE) CloseHandle(empty);
  if (!ok) {
    CloseHandle(read);
    *error = Reason(code);
    return false;
  }
  output->clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output->append(buffer, got);
  CloseHandle(read);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(started.hProcess, &exitCode);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  *status = static_cast<int>(exitCode);
  return true;
}

std::string ProgramPath() {
  // The narrow form, as every other path of this tool; a cut result names another file.
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(path, length);
}

uint64_t MachineMemory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

std::filesystem::path LongFormPath(const std::filesystem::path& path) {
  std::wstring full = std::filesystem::absolute(path).wstring();
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  return LongForm(full);
}

FILE* OpenForReading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

}  // namespace setupkit
