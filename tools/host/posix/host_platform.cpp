// setupkit's system services on POSIX with glibc.
#include "tools/host/host_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "tools/host/file_error.h"

namespace setupkit {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit for one lookup
constexpr char kTemporaryPattern[] = ".setupkit-XXXXXX";

// The files an interruption removes. The handler may run on any thread at any moment, so it reads
// fixed buffers, each published by its flag once it is whole.
constexpr int kHeldTemporaries = 6;
char interruptionPath[kHeldTemporaries][PATH_MAX];
std::atomic<bool> interruptionPathSet[kHeldTemporaries];
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t Interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kInterruptions) sigaddset(&set, number);
  return set;
}

void OnInterruption(int number) {
  // Only async-signal-safe calls: unlink, sigaction, raise.
  for (int i = 0; i < kHeldTemporaries; ++i)
    if (interruptionPathSet[i].load()) unlink(interruptionPath[i]);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool NamesStandardOutput(const std::string& path) {
  struct stat named, standard;
  return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
         named.st_dev == standard.st_dev && named.st_ino == standard.st_ino;
}

FILE* OpenStandardOutput(std::string* error) {
  // A stream of its own on a copy of the descriptor: it shares the descriptor's offset and its
  // append mode, and closing it closes only the copy.
  int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return nullptr;
  }
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    *error = ErrnoText(errno);
    close(fd);
  }
  return stream;
}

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
      *error = length < 0 ? ErrnoText(errno) : ErrnoText(ENAMETOOLONG);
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
  *error = ErrnoText(ELOOP);
  return std::string();
}

FILE* CreateTemporaryBeside(const std::string& target, std::string* tempPath, std::string* error,
                            const std::string& suffix) {
  std::string pattern = target.substr(0, NameStart(target)) + kTemporaryPattern + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // An interruption between the file's creation and its naming to the handler would leave it
  // behind: it waits until both are done. No other thread of the tool runs while an output is
  // opened, so it is this thread the signal comes to.
  sigset_t interruptions = Interruptions(), previous;
  pthread_sigmask(SIG_BLOCK, &interruptions, &previous);
  int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  int reason = errno;
  if (fd >= 0 && std::strlen(name.data()) < sizeof interruptionPath[0]) {
    for (int i = 0; i < kHeldTemporaries; ++i) {
      if (interruptionPathSet[i].load()) continue;
      std::memcpy(interruptionPath[i], name.data(), std::strlen(name.data()) + 1);
      interruptionPathSet[i].store(true);
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    *error = ErrnoText(reason);
    return nullptr;
  }
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    *error = ErrnoText(errno);
    close(fd);
    unlink(name.data());
    ForgetTemporary(name.data());
    return nullptr;
  }
  *tempPath = name.data();
  return stream;
}

FILE* CreateScratchFile(std::string* error) {
  const char* variable = std::getenv("TMPDIR");
  std::string directory = variable && *variable ? variable : "/tmp";
  // Without a name from the start where the file system allows it, else named for no longer
  // than it takes to remove the name.
  int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string pattern = directory + "/" + kTemporaryPattern;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    fd = mkstemp(name.data());
    if (fd >= 0) unlink(name.data());
  }
  FILE* stream = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (!stream) {
    *error = ErrnoText(errno) + " (in " + directory + ")";
    if (fd >= 0) close(fd);
  }
  return stream;
}

bool SyncToDisk(FILE* stream, std::string* error) {
  if (fsync(fileno(stream)) == 0) return true;
  *error = ErrnoText(errno);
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
  *error = ErrnoText(errno);
  return false;
}

void UseBinaryStandardStreams() {}

void HandleInterruptions() {
  struct sigaction action {};
  action.sa_handler = OnInterruption;
  action.sa_mask = Interruptions();
  for (int number : kInterruptions) {
    struct sigaction old {};
    // A signal ignored by whoever started the tool (nohup) stays ignored.
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

void ForgetTemporary(const std::string& tempPath) {
  for (int i = 0; i < kHeldTemporaries; ++i)
    if (interruptionPathSet[i].load() && tempPath == interruptionPath[i])
      interruptionPathSet[i].store(false);
}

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
  if (SeekToEnd(input)) return;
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

bool SeekToEnd(FILE* stream) { return fseeko(stream, 0, SEEK_END) == 0; }

int64_t PositionOf(FILE* stream) { return static_cast<int64_t>(ftello(stream)); }

bool RegularFileSize(FILE* stream, uint64_t* size) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string ShellVariable(const std::string& name) { return "\"$" + name + "\""; }

bool RunShellCommand(const std::string& command, const std::string& name, const std::string& value,
                     int* status, std::string* output, std::string* error) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    *error = ErrnoText(errno);
    return false;
  }
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v)
    if (std::strncmp(*v, (name + "=").c_str(), name.size() + 1) != 0) variables.push_back(*v);
  variables.push_back(name + "=" + value);
  std::vector<char*> environment;
  environment.reserve(variables.size() + 1);
  for (std::string& v : variables) environment.push_back(&v[0]);
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  std::string line = command;
  char shell[] = "/bin/sh", dash[] = "-c";
  char* argv[] = {shell, dash, &line[0], nullptr};
  pid_t child = 0;
  int started = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  if (started != 0) {
    close(pipe[0]);
    *error = ErrnoText(started);
    return false;
  }
  output->clear();
  char buffer[4096];
  for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    output->append(buffer, static_cast<size_t>(got));
  }
  close(pipe[0]);
  int waited = 0;
  while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
  }
  *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
  return true;
}

std::string ProgramPath() {
  char* path = realpath("/proc/self/exe", nullptr);
  if (!path) return std::string();
  std::string result(path);
  std::free(path);
  return result;
}

uint64_t MachineMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

std::filesystem::path LongFormPath(const std::filesystem::path& path) { return path; }

FILE* OpenForReading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace setupkit
