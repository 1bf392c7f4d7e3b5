// Helpers of the payload tests: a scratch tree on disk, packing it into bytes, and reading a
// payload from memory through a source that notes any read outside it.
#ifndef SETUP_TESTS_PAYLOAD_FIXTURE_H
#define SETUP_TESTS_PAYLOAD_FIXTURE_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "setupkit/payload.h"
#include "tests/support/test_files.h"
#include "tools/payload/payload_writer.h"

// A folder under the working directory, removed with all it holds when the object goes.
class ScratchTree {
 public:
  ScratchTree();
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string rootText() const { return root_.u8string(); }
  // path: relative, UTF-8, '/' between names; parents are made.
  void AddFile(const std::string& path, const Bytes& content) const;
  void AddFolder(const std::string& path) const;
  std::filesystem::path At(const std::string& path) const {
    return root_ / std::filesystem::u8path(path);
  }

 private:
  std::filesystem::path root_;
};

// Bytes that compress (text-like) and bytes that do not, of a given size, from a seed.
Bytes TextBytes(size_t size, unsigned seed);
Bytes NoiseBytes(size_t size, unsigned seed);

// The payload of the tree under root, written with options (the reference encoder where the
// build has no other). Fails the test on an error.
Bytes PackTree(const std::filesystem::path& root, setupkit::PayloadOptions options = {},
               const setupkit::TreeOptions& tree = {});

// A payload in memory as a reader's source; outOfBounds counts reads past its end.
struct MemorySource {
  Bytes bytes;
  int outOfBounds = 0;
  static size_t Read(void* context, uint64_t position, void* buffer, size_t size);
};

struct PayloadCloser {
  void operator()(SetupKitPayload* payload) const { SetupKitClosePayload(payload); }
};
using PayloadHandle = std::unique_ptr<SetupKitPayload, PayloadCloser>;

// Opens source's bytes; *status (may be null) gets the result, *error its message.
PayloadHandle OpenMemory(MemorySource* source, SetupKitPayloadStatus* status = nullptr,
                         SetupKitPayloadError* error = nullptr);

// Puts a fresh SHA-256 of the header's parts into the fixed header, after a test edited them
// to tell a lie that the digest alone would have caught.
void Redigest(Bytes* payload);

// Every regular file under folder, as relative UTF-8 paths with their bytes.
std::vector<std::pair<std::string, Bytes>> FilesUnder(const std::filesystem::path& folder);

#endif
