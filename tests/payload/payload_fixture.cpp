#include "tests/payload/payload_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

#include "kit/payload/payload_format.h"

namespace fs = std::filesystem;

ScratchTree::ScratchTree() : root_(fs::absolute(fs::u8path(UniqueName("payload-tree")))) {
  fs::create_directories(root_);
}

ScratchTree::~ScratchTree() {
  std::error_code code;
#ifdef _WIN32
  // The C library's folder functions stop at 260 characters: the tree's own walk lists it.
  std::vector<setupkit::TreeEntry> entries;
  std::string error;
  if (setupkit::ReadTree(rootText(), {}, &entries, &error)) {
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path.size() > b.path.size(); });
    for (const setupkit::TreeEntry& entry : entries) {
      SetFileAttributesW(entry.source.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.directory)
        RemoveDirectoryW(entry.source.c_str());
      else
        DeleteFileW(entry.source.c_str());
    }
  }
#endif
  // Read-only files and folders are made writable first, so that Windows lets them go.
  for (fs::recursive_directory_iterator it(root_, code), end; !code && it != end;
       it.increment(code))
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, code);
  fs::remove_all(root_, code);
}

void ScratchTree::AddFile(const std::string& path, const Bytes& content) const {
  fs::path at = At(path);
  fs::create_directories(at.parent_path());
#ifdef _WIN32
  FILE* file = _wfopen(at.c_str(), L"wb");
#else
  FILE* file = std::fopen(at.c_str(), "wb");
#endif
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
  ASSERT_EQ(std::fclose(file), 0);
}

void ScratchTree::AddFolder(const std::string& path) const { fs::create_directories(At(path)); }

Bytes TextBytes(size_t size, unsigned seed) {
  static const char* const kWords[] = {"setup ", "engine ",  "payload ", "block ",
                                       "file ",  "folder\n", "data "};
  Bytes bytes;
  uint32_t state = seed * 2654435761u + 1;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 7];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
  }
  bytes.resize(size);
  return bytes;
}

Bytes NoiseBytes(size_t size, unsigned seed) {
  Bytes bytes(size);
  uint64_t state = seed * 0x9e3779b97f4a7c15ull + 7;
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

Bytes PackTree(const fs::path& root, setupkit::PayloadOptions options,
               const setupkit::TreeOptions& tree) {
  if (!setupkit::HasEncoder(options.encoder)) options.encoder = setupkit::LzmaEncoder::kReference;
  std::vector<setupkit::TreeEntry> entries;
  std::string error;
  EXPECT_TRUE(setupkit::ReadTree(root.u8string(), tree, &entries, &error)) << error;
  ScratchFile out;
  FILE* stream = out.Open("w+b");
  EXPECT_NE(stream, nullptr);
  if (!stream) return {};
  setupkit::PayloadReport report;
  EXPECT_TRUE(setupkit::WritePayload(entries, options, stream, &report, &error)) << error;
  std::fclose(stream);
  return out.Read();
}

size_t MemorySource::Read(void* context, uint64_t position, void* buffer, size_t size) {
  MemorySource* source = static_cast<MemorySource*>(context);
  if (position > source->bytes.size() || size > source->bytes.size() - position) {
    ++source->outOfBounds;
    return 0;
  }
  std::memcpy(buffer, source->bytes.data() + position, size);
  return size;
}

PayloadHandle OpenMemory(MemorySource* source, SetupKitPayloadStatus* status,
                         SetupKitPayloadError* error) {
  SetupKitPayload* payload = nullptr;
  SetupKitPayloadError local;
  SetupKitPayloadStatus result = SetupKitOpenPayloadSource(
      MemorySource::Read, source, source->bytes.size(), "test", &payload, error ? error : &local);
  if (status) *status = result;
  return PayloadHandle(payload);
}

void Redigest(Bytes* payload) {
  uint32_t headerSize = LeGet32(payload->data() + SKP_AT_HEADER_SIZE);
  SkpSha256 sha;
  ASSERT_TRUE(SkpSha256Start(&sha));
  SkpSha256Add(&sha, payload->data() + SKP_FIXED_SIZE, headerSize - SKP_FIXED_SIZE);
  SkpSha256End(&sha, payload->data() + SKP_AT_DIGEST);
}

std::vector<std::pair<std::string, Bytes>> FilesUnder(const fs::path& folder) {
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<setupkit::TreeEntry> entries;
  std::string error;
  EXPECT_TRUE(setupkit::ReadTree(folder.u8string(), {}, &entries, &error)) << error;
  for (const setupkit::TreeEntry& entry : entries) {
    if (entry.directory) continue;
#ifdef _WIN32
    FILE* file = _wfopen(entry.source.c_str(), L"rb");
#else
    FILE* file = std::fopen(entry.source.c_str(), "rb");
#endif
    Bytes bytes;
    if (file) {
      unsigned char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
      std::fclose(file);
    }
    files.emplace_back(entry.path, bytes);
  }
  std::sort(files.begin(), files.end());
  return files;
}
