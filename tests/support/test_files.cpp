#include "tests/support/test_files.h"

#include <atomic>
#include <chrono>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "bootstrap/core/expand.h"

// CTest runs the cases of one suite as processes side by side in one folder: the process id
// keeps their names apart (the clock alone did not), the time keeps a later process that gets
// the same id off a crashed one's leftovers.
std::string UniqueName(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  long long process = _getpid();
#else
  long long process = getpid();
#endif
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return stem + "-" + std::to_string(process) + "-" +
         std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL) + "-" +
         std::to_string(counter++);
}

ScratchFile::ScratchFile(const Bytes& content, const std::string& suffix)
    : path_(UniqueName("scratch") + suffix) {
  Write(content);
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

FILE* ScratchFile::Open(const char* mode) const { return std::fopen(path_.c_str(), mode); }

Bytes ScratchFile::Read() const { return ReadFileBytes(path_); }

void ScratchFile::Write(const Bytes& content) const { WriteFileBytes(path_, content); }

Bytes ReadFileBytes(const std::string& path) {
  Bytes content;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return content;
  // In blocks: Wine's relay traces read through here run to megabytes.
  uint8_t block[16384];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0)
    content.insert(content.end(), block, block + count);
  std::fclose(file);
  return content;
}

std::string ReadFileText(const std::string& path) {
  Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const Bytes& content) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

bool FileExists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

Bytes ExpandWithCore(const Bytes& stream, long* endPosition, EngineDigest* digest,
                     const std::function<void(FILE*)>& prepareOutput) {
  ScratchFile input(stream);
  ScratchFile output;
  FILE* in = input.Open("rb");
  FILE* out = output.Open("wb");
  if (prepareOutput) prepareOutput(out);
  BitReader* reader = CreateBitReader(in);
  ExpandEngine(reader, out, digest);
  ReleaseBitReader(reader, 0);
  if (endPosition) *endPosition = std::ftell(in);
  std::fclose(in);
  std::fclose(out);
  return output.Read();
}
