// The stored-name splice over an arbitrary path, buffer size, name offset and file. The path
// sits in a heap block of exactly the buffer size, so a write past it is an AddressSanitizer
// fault; the result must be terminated within the buffer, keep the directory part, and be
// the directory followed by the stored name, whole when it fits and cut when it does not.
//
// Input: byte 0 the buffer size (1 to 256), bytes 1-4 the name offset (little-endian), byte 5
// the path length (cut to fit the buffer), then the path's bytes, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bootstrap/core/little_endian.h"
#include "bootstrap/core/trailer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kHeaderSize = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return -1;
  size_t capacity = static_cast<size_t>(data[0]) + 1;
  uint32_t nameOffset = LeGet32(data + 1);
  size_t pathLength = data[5];
  if (pathLength > size - kHeaderSize) pathLength = size - kHeaderSize;
  if (pathLength > capacity - 1) pathLength = capacity - 1;
  const uint8_t* pathBytes = data + kHeaderSize;
  const uint8_t* file = pathBytes + pathLength;
  size_t fileSize = size - kHeaderSize - pathLength;

  std::vector<char> path(capacity);  // exactly capacity bytes, no slack for a stray write
  std::memcpy(path.data(), pathBytes, pathLength);
  path[pathLength] = 0;
  const std::string original(path.data());
  const size_t lastSeparator = original.rfind('\\');

  FILE* stream = OpenFileStream("package", file, fileSize);
  int fits = SpliceStoredName(stream, nameOffset, path.data(), capacity);
  long position = std::ftell(stream);
  std::fclose(stream);

  FUZZ_CHECK(fits == 0 || fits == 1);
  FUZZ_CHECK(std::memchr(path.data(), 0, capacity) != nullptr);
  const std::string result(path.data());

  if (lastSeparator == std::string::npos) {
    FUZZ_CHECK(fits == 1);
    FUZZ_CHECK(result == original);
    FUZZ_CHECK(position == 0);  // nothing read
    return 0;
  }
  const std::string directory = original.substr(0, lastSeparator + 1);
  FUZZ_CHECK(result.compare(0, directory.size(), directory) == 0);
  const std::string name = StoredNameAt(file, fileSize, nameOffset);
  const size_t room = capacity - directory.size();  // for the name and its terminator
  if (name.size() + 1 <= room) {
    FUZZ_CHECK(fits == 1);
    FUZZ_CHECK(result == directory + name);
  } else {
    FUZZ_CHECK(fits == 0);
    FUZZ_CHECK(result == directory + name.substr(0, room - 1));
  }
  return 0;
}
