// The kit's payload reader over any bytes. Properties: nothing is read outside the bytes; every
// path of a payload that opens is safe; a file comes out whole and matching its SHA-256 or not
// at all; extraction writes nothing outside its target and leaves no temporary file.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit/payload/payload_format.h"
#include "setupkit/payload.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
};

size_t Read(void* context, uint64_t position, void* buffer, size_t size) {
  const Source* source = static_cast<const Source*>(context);
  FUZZ_CHECK(position <= source->size && size <= source->size - position);
  std::memcpy(buffer, source->data + position, size);
  return size;
}

struct Sink {
  uint64_t bytes = 0;
  SkpSha256 sha;
  static int Take(void* context, const void* data, size_t size) {
    Sink* sink = static_cast<Sink*>(context);
    sink->bytes += size;
    SkpSha256Add(&sink->sha, data, size);
    return 1;
  }
};

// Files and bytes kept small, so that each input runs in milliseconds.
constexpr uint64_t kExtractLimit = 1u << 20;

void CheckPayload(const uint8_t* data, size_t size) {
  Source source{data, size};
  SetupKitPayload* payload = nullptr;
  SetupKitPayloadError error;
  if (SetupKitOpenPayloadSource(Read, &source, size, "fuzz", &payload, &error) !=
      SetupKitPayloadOk) {
    FUZZ_CHECK(payload == nullptr && error.Message[0] != 0);
    return;
  }
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload);
  uint64_t total = 0;
  for (uint32_t i = 0; i < info->EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(payload, i);
    FUZZ_CHECK(SkpPathProblem(entry->Path, std::strlen(entry->Path)) == nullptr);
    total += entry->Size;
  }
  FUZZ_CHECK(total == info->TotalSize);
  if (info->TotalSize > kExtractLimit) {
    SetupKitClosePayload(payload);
    return;
  }
  for (uint32_t i = 0; i < info->EntryCount && i < 64; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(payload, i);
    Sink sink;
    FUZZ_CHECK(SkpSha256Start(&sink.sha));
    SetupKitPayloadStatus status = SetupKitExtractEntry(payload, i, Sink::Take, &sink, &error);
    unsigned char digest[32];
    SkpSha256End(&sink.sha, digest);
    if (status == SetupKitPayloadOk && !(entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY))
      FUZZ_CHECK(sink.bytes == entry->Size && std::memcmp(digest, entry->Sha256, 32) == 0);
  }
  if (info->EntryCount <= 32) {
    const fs::path sandbox = "payload-fuzz-out";
    std::error_code code;
    fs::remove_all(sandbox, code);
    fs::create_directories(sandbox / "target");
    SetupKitPayloadStatus status =
        SetupKitExtractPayload(payload, (sandbox / "target").c_str(), nullptr, &error);
    // What may be there: the entries and the folders above them, nothing else (no temporary
    // file, nothing outside the target).
    std::set<std::string> allowed{"target"};
    for (uint32_t i = 0; i < info->EntryCount; ++i) {
      std::string path = std::string("target/") + SetupKitPayloadGetEntry(payload, i)->Path;
      for (size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1))
        allowed.insert(path.substr(0, slash));
      allowed.insert(path);
    }
    for (fs::recursive_directory_iterator it(sandbox, code), end; !code && it != end;
         it.increment(code))
      FUZZ_CHECK(allowed.count(fs::relative(it->path(), sandbox).generic_string()) == 1);
    if (status == SetupKitPayloadOk)
      for (uint32_t i = 0; i < info->EntryCount; ++i)
        FUZZ_CHECK(fs::exists(sandbox / "target" / SetupKitPayloadGetEntry(payload, i)->Path));
    fs::remove_all(sandbox, code);
  }
  SetupKitClosePayload(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPayload(data, size);
  // Again with the header's digest made to fit, so that the mutations reach the table, the
  // block list and the blocks instead of stopping at the digest.
  if (size >= SKP_FIXED_SIZE) {
    std::vector<uint8_t> fixed(data, data + size);
    uint32_t headerSize = LeGet32(fixed.data() + SKP_AT_HEADER_SIZE);
    SkpSha256 sha;
    if (headerSize >= SKP_FIXED_SIZE && headerSize <= size && SkpSha256Start(&sha)) {
      SkpSha256Add(&sha, fixed.data() + SKP_FIXED_SIZE, headerSize - SKP_FIXED_SIZE);
      SkpSha256End(&sha, fixed.data() + SKP_AT_DIGEST);
      CheckPayload(fixed.data(), fixed.size());
    }
  }
  return 0;
}
