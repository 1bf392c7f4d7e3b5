// FindTrailer and the locate steps over an arbitrary program file, through the scripted
// platform. The input is the program file's content. Each outcome is compared with the layout
// rules stated once more here: where the signature is searched, which copy wins, where the
// trailer is read from, what PackagePath becomes and where the stream is left.
//
// A file with a stored name is also located under two more program paths: one without any
// backslash (no name is read) and one whose directory leaves little room for the name. A file
// whose certificate table ends it is searched once more with the table's bytes replaced by
// trailers of its own: the outcome must not change, since the search never reads the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bootstrap/core/trailer.h"
#include "bootstrap/run/locate.h"
#include "bootstrap/run/messages.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_platform.h"

namespace {

void CheckFindTrailer(const std::string& hostPath, const ExpectedTrailer& expected) {
  FILE* stream = std::fopen(hostPath.c_str(), "rb");
  FUZZ_CHECK(stream != nullptr);
  PackageTrailer trailer;
  std::memset(&trailer, 0xA5, sizeof trailer);
  PackageTrailer untouched = trailer;
  long offset = -12345;
  int found = FindTrailer(stream, &trailer, &offset);
  std::fclose(stream);
  FUZZ_CHECK(found == (expected.found ? 1 : 0));
  if (!found) {
    FUZZ_CHECK(std::memcmp(&trailer, &untouched, sizeof trailer) == 0);
    FUZZ_CHECK(offset == -12345);
    return;
  }
  FUZZ_CHECK(offset == expected.offset);
  FUZZ_CHECK(trailer.EngineOffset == expected.engineOffset);
  FUZZ_CHECK(trailer.PackageNameOffset == expected.nameOffset);
}

void CheckSearchEnd(const std::string& hostPath, const ExpectedTrailer& expected) {
  FILE* stream = std::fopen(hostPath.c_str(), "rb");
  FUZZ_CHECK(stream != nullptr);
  CertificateTable table = {0xA5A5A5A5u, 0xA5A5A5A5u};
  long end = FindSearchEnd(stream, &table);
  std::fclose(stream);
  FUZZ_CHECK(end == expected.window.searchEnd);
  if (expected.window.headerRead) {
    FUZZ_CHECK(table.Offset == expected.window.tableOffset &&
               table.Size == expected.window.tableSize);
  } else {
    FUZZ_CHECK(table.Offset == 0xA5A5A5A5u && table.Size == 0xA5A5A5A5u);
  }
}

// The table's bytes replaced by trailers that name another engine; the header, which lies in
// the first kScanSize bytes, is kept out of the way.
void CheckTableIsNeverRead(const uint8_t* file, size_t size, const ExpectedTrailer& expected) {
  const ExpectedWindow& window = expected.window;
  if (static_cast<size_t>(window.searchEnd) == size || window.tableOffset < kScanSize) return;
  std::vector<uint8_t> planted(file, file + size);
  PackageTrailer decoy{};
  decoy.EngineOffset = 0xBADu;
  for (size_t at = window.tableOffset; at < size; at += kTrailerSize) {
    unsigned char bytes[kTrailerSize];
    FormatTrailer(&decoy, bytes);
    std::memcpy(&planted[at], bytes, std::min<size_t>(kTrailerSize, size - at));
  }
  const std::string path = FuzzSandbox() + "/planted.exe";
  WriteWholeFile(path, planted.data(), planted.size());
  CheckFindTrailer(path, expected);
}

std::string ExpectedPackagePath(const std::string& modulePath, const uint8_t* file, size_t size,
                                uint32_t nameOffset, bool* fits) {
  *fits = true;
  size_t lastSeparator = modulePath.rfind('\\');
  if (nameOffset == 0 || lastSeparator == std::string::npos) return modulePath;
  std::string path = modulePath.substr(0, lastSeparator + 1) + StoredNameAt(file, size, nameOffset);
  *fits = path.size() < static_cast<size_t>(kPathCapacity);
  return *fits ? path : std::string();
}

void CheckLocate(const std::string& modulePath, const uint8_t* file, size_t size,
                 const ExpectedTrailer& expected) {
  ResetFake(FuzzSandbox());
  Fake().modulePath = modulePath;
  WriteWholeFile(HostPath(modulePath), file, size);

  std::memset(PackagePath, 0, sizeof PackagePath);
  FILE* program = nullptr;
  int located = LocatePackage(nullptr, &program);
  FUZZ_CHECK(located == 0 || located == 1);
  FUZZ_CHECK(std::memchr(PackagePath, 0, sizeof PackagePath) != nullptr);

  bool fits = true;
  std::string path =
      expected.found ? ExpectedPackagePath(modulePath, file, size, expected.nameOffset, &fits) : "";
  bool shouldLocate = expected.found && fits;
  FUZZ_CHECK(located == (shouldLocate ? 1 : 0));
  FUZZ_CHECK(PackagePath == path);
  if (!located) {
    FUZZ_CHECK(Fake().boxes.size() == 1 && Fake().boxes[0] == MESSAGE_DAMAGED);
    FUZZ_CHECK(Fake().openStreams == 0);
    return;
  }
  FUZZ_CHECK(Fake().boxes.empty());
  FUZZ_CHECK(Fake().openStreams == 1);
  FUZZ_CHECK(LoadedTrailer.EngineOffset == expected.engineOffset);
  // Offsets of 2^31 and above are no position in any package: the stream goes to the end.
  long position = std::ftell(program);
  if (expected.engineOffset <= 0x7FFFFFFFu)
    FUZZ_CHECK(position == static_cast<long>(expected.engineOffset));
  else
    FUZZ_CHECK(position == static_cast<long>(size));
  std::fclose(program);
}

// A program path of exactly 250 characters: the directory leaves room for a name of 15.
std::string CrowdedModulePath() {
  std::string path = "C:\\";
  path += std::string(250 - path.size() - std::strlen("\\setup.exe"), 'd');
  return path + "\\setup.exe";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string crowded = CrowdedModulePath();
  const ExpectedTrailer expected = SearchTrailer(data, size);
  const std::string ordinary = "C:\\Disk1\\setup.exe";
  CheckLocate(ordinary, data, size, expected);
  CheckFindTrailer(HostPath(ordinary), expected);
  CheckSearchEnd(HostPath(ordinary), expected);
  CheckTableIsNeverRead(data, size, expected);
  // The program path matters only to a stored name; the other paths would repeat the above.
  if (expected.found && expected.nameOffset != 0) {
    CheckLocate("setup.exe", data, size, expected);
    CheckLocate(crowded, data, size, expected);
  }
  return 0;
}
