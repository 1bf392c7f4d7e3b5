// The writer: a hashing pass over the files on every thread, then the blocks compressed on a
// pool of threads and written in order, the header last, in front of them.
#include "tools/payload/payload_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "kit/payload/payload_format.h"
#include "setupkit/payload.h"
#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/package/outcome.h"
#include "tools/package/package_reader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace setupkit {

namespace {

// By the system's own form of the path, which the walk gave: on Windows the wide one, so that a
// name UTF-8 cannot carry still opens.
InputFile OpenSource(const std::filesystem::path& path) {
#ifdef _WIN32
  return InputFile(_wfopen(path.c_str(), L"rb"));
#else
  return InputFile(std::fopen(path.c_str(), "rb"));
#endif
}

// Runs work(worker) on count threads and waits for them.
template <typename Work>
void OnThreads(unsigned count, Work work) {
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; ++i) threads.emplace_back(work, i);
  work(0u);
  for (std::thread& thread : threads) thread.join();
}

// The first error any thread met, kept once.
class FirstError {
 public:
  void Set(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text_.empty()) text_ = text;
    failed_ = true;
  }
  bool failed() const { return failed_; }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::atomic<bool> failed_{false};
};

bool HashFiles(const std::vector<const TreeEntry*>& files, unsigned threads,
               std::vector<std::array<unsigned char, 32>>* digests, std::string* error) {
  digests->assign(files.size(), {});
  std::atomic<size_t> next{0};
  FirstError failure;
  OnThreads(threads, [&](unsigned) {
    std::vector<unsigned char> buffer(1u << 20);
    for (size_t i; !failure.failed() && (i = next++) < files.size();) {
      const TreeEntry& entry = *files[i];
      InputFile source = OpenSource(entry.source);
      SkpSha256 sha;
      if (!source || !SkpSha256Start(&sha)) {
        failure.Set(entry.source.u8string() + ": cannot open it for reading: " + ErrnoText(errno));
        return;
      }
      uint64_t total = 0;
      for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), source.get())) > 0;
           total += got)
        SkpSha256Add(&sha, buffer.data(), got);
      SkpSha256End(&sha, (*digests)[i].data());
      if (std::ferror(source.get()) || total != entry.size) {
        failure.Set(entry.source.u8string() +
                    ": cannot read it whole (it changed while packing?); pack again");
        return;
      }
    }
  });
  if (failure.failed()) *error = failure.text();
  return !failure.failed();
}

// Reads the files' bytes from start to start + size (of the stream of all files in order).
bool ReadSlice(const std::vector<const TreeEntry*>& files, const std::vector<uint64_t>& offsets,
               uint64_t start, uint32_t size, unsigned char* into, std::string* error) {
  size_t index = static_cast<size_t>(std::upper_bound(offsets.begin(), offsets.end(), start) -
                                     offsets.begin()) -
                 1;
  uint64_t at = start;
  const uint64_t end = start + size;
  for (; at < end && index < files.size(); ++index) {
    const TreeEntry& entry = *files[index];
    uint64_t from = at - offsets[index];
    uint64_t take = std::min<uint64_t>(entry.size - from, end - at);
    if (take == 0) continue;
    InputFile source = OpenSource(entry.source);
    if (!source || !SeekTo(source.get(), from) ||
        std::fread(into + (at - start), 1, static_cast<size_t>(take), source.get()) != take) {
      *error = entry.source.u8string() + ": cannot read it (it changed while packing?); pack again";
      return false;
    }
    at += take;
  }
  return true;
}

void AddField(std::vector<unsigned char>* fields, uint16_t tag, const std::string& text) {
  if (text.empty()) return;
  size_t at = fields->size();
  fields->resize(at + SKP_FIELD_HEAD + text.size());
  LePut16(fields->data() + at + SKP_FIELD_AT_TAG, tag);
  LePut16(fields->data() + at + SKP_FIELD_AT_ZERO, 0);
  LePut32(fields->data() + at + SKP_FIELD_AT_LENGTH, static_cast<uint32_t>(text.size()));
  std::copy(text.begin(), text.end(),
            fields->begin() + static_cast<std::ptrdiff_t>(at + SKP_FIELD_HEAD));
}

struct Encoded {
  std::vector<uint8_t> bytes;
  bool stored = false;
};

}  // namespace

uint32_t DefaultBlockSize(int level) {
  return std::max<uint32_t>(16u << 20, DictionaryFor(level, 64u << 20));
}

uint64_t MachineMemory() {
  uint64_t memory = 0;
#ifdef _WIN32
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) memory = status.ullTotalPhys;
#else
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
#endif
  return memory;
}

std::string FieldsProblem(const PayloadFields& fields) {
  const std::pair<const char*, const std::string*> named[] = {{"--product", &fields.product},
                                                              {"--version", &fields.version},
                                                              {"--publisher", &fields.publisher},
                                                              {"--id", &fields.id},
                                                              {"--scope", &fields.scope},
                                                              {"--arch", &fields.arch},
                                                              {"--run", &fields.run}};
  for (const auto& [name, text] : named)
    if (text->find('\0') != std::string::npos || text->size() > 4096)
      return std::string(name) + ": at most 4,096 bytes and no zero byte";
  for (const std::string& shortcut : fields.shortcuts)
    if (shortcut.find('\0') != std::string::npos || shortcut.size() > 4096)
      return "--shortcut: at most 4,096 bytes and no zero byte";
  return std::string();
}

bool WritePayload(const std::vector<TreeEntry>& entries, const PayloadOptions& options, FILE* out,
                  PayloadReport* report, std::string* error) {
  *report = PayloadReport();
  std::string problem = FieldsProblem(options.fields);
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  if (!HasEncoder(options.encoder)) {
    *error = "this build of setupkit has no liblzma; use the reference encoder";
    return false;
  }
  std::vector<const TreeEntry*> files;
  std::vector<uint64_t> offsets;
  uint64_t total = 0;
  for (const TreeEntry& entry : entries) {
    if (entry.directory) {
      ++report->directories;
      continue;
    }
    files.push_back(&entry);
    offsets.push_back(total);
    total += entry.size;
  }
  report->files = static_cast<uint32_t>(files.size());
  report->totalSize = total;

  LzmaSettings settings;
  settings.level = std::clamp(options.level, 0, 9);
  settings.encoder = options.encoder;
  // A tree smaller than a block is one block of its own size: the dictionary and the memory
  // follow the data.
  const uint32_t blockSize = static_cast<uint32_t>(
      std::min<uint64_t>(options.blockSize ? options.blockSize : DefaultBlockSize(settings.level),
                         std::max<uint64_t>(total, 4096)));
  settings.dictionary = DictionaryFor(settings.level, blockSize);
  const uint64_t blockCount64 = (total + blockSize - 1) / blockSize;
  if (blockCount64 > UINT32_MAX / SKP_BLOCK_RECORD) {
    *error =
        "the files' " + std::to_string(total) + " bytes need too many blocks; raise the block size";
    return false;
  }
  const uint32_t blockCount = static_cast<uint32_t>(blockCount64);

  // Threads: as asked (or one per processor); the hashing takes them all, the encoders no more
  // than blocks, within the memory budget.
  const unsigned asked =
      options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  unsigned threads = asked;
  const uint64_t perEncoder = EncoderMemory(settings, blockSize);
  uint64_t budget = options.memory ? options.memory : MachineMemory() / 4;
  // A 32-bit program has 2 GiB to address, whatever the machine holds.
  if (sizeof(void*) == 4) budget = std::min<uint64_t>(budget ? budget : (1536u << 20), 1536u << 20);
  if (budget && perEncoder > budget) {
    *error = "one encoder at level " + std::to_string(settings.level) + " needs " +
             std::to_string(perEncoder >> 20) + " MiB, more than the " +
             std::to_string(budget >> 20) + " MiB allowed; raise --memory or lower --level";
    return false;
  }
  if (budget) threads = static_cast<unsigned>(std::min<uint64_t>(threads, budget / perEncoder));
  threads = std::max(1u, std::min<unsigned>(threads, std::max(1u, blockCount)));
  report->threads = threads;
  report->encoderMemory = perEncoder;
  report->blockSize = blockSize;
  report->dictionary = settings.dictionary;
  report->blocks = blockCount;

  std::vector<std::array<unsigned char, 32>> digests;
  if (!HashFiles(files, asked, &digests, error)) return false;

  // The table and the fields are known now; the block list is filled in as blocks are written.
  std::vector<unsigned char> fields;
  const PayloadFields& f = options.fields;
  AddField(&fields, SKP_FIELD_PRODUCT, f.product);
  AddField(&fields, SKP_FIELD_VERSION, f.version);
  AddField(&fields, SKP_FIELD_PUBLISHER, f.publisher);
  AddField(&fields, SKP_FIELD_ID, f.id);
  AddField(&fields, SKP_FIELD_SCOPE, f.scope);
  AddField(&fields, SKP_FIELD_ARCH, f.arch);
  AddField(&fields, SKP_FIELD_RUN, f.run);
  for (const std::string& shortcut : f.shortcuts) AddField(&fields, SKP_FIELD_SHORTCUT, shortcut);
  std::vector<unsigned char> table;
  size_t fileIndex = 0;
  for (const TreeEntry& entry : entries) {
    size_t at = table.size();
    table.resize(at + SKP_ENTRY_HEAD + entry.path.size());
    unsigned char* p = table.data() + at;
    LePut32(p + SKP_ENTRY_AT_ATTRIBUTES, entry.attributes);
    LePut64(p + SKP_ENTRY_AT_SIZE, entry.directory ? 0 : entry.size);
    LePut64(p + SKP_ENTRY_AT_TIME, entry.modifiedTime);
    if (!entry.directory) std::memcpy(p + SKP_ENTRY_AT_SHA256, digests[fileIndex++].data(), 32);
    LePut16(p + SKP_ENTRY_AT_PATH_SIZE, static_cast<uint16_t>(entry.path.size()));
    std::copy(entry.path.begin(), entry.path.end(), p + SKP_ENTRY_HEAD);
  }
  std::vector<unsigned char> blockList(size_t{blockCount} * SKP_BLOCK_RECORD);
  const uint64_t headerSize64 = SKP_FIXED_SIZE + fields.size() + blockList.size() + table.size();
  if (headerSize64 > UINT32_MAX / 2 || entries.size() > UINT32_MAX) {
    *error =
        "the table of " + std::to_string(entries.size()) + " entries is too large for a package";
    return false;
  }
  const uint32_t headerSize = static_cast<uint32_t>(headerSize64);
  std::vector<unsigned char> placeholder(headerSize);
  if (std::fwrite(placeholder.data(), 1, headerSize, out) != headerSize) {
    *error = "cannot write the payload: " + ErrnoText(errno);
    return false;
  }

  // The pool: workers take the next block; this thread writes them in order. At most two
  // blocks per thread wait, so memory stays at the encoders and their buffers.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::optional<Encoded>> ready;  // blocks from `written` on
  uint32_t written = 0;
  uint32_t next = 0;
  FirstError failure;
  uint64_t compressed = 0;
  uint32_t largestStored = 0;
  const uint32_t window = threads * 2;
  auto worker = [&](unsigned) {
    std::vector<unsigned char> input;
    for (;;) {
      uint32_t block;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] {
          return failure.failed() || next >= blockCount || next < written + window;
        });
        if (failure.failed() || next >= blockCount) return;
        block = next++;
      }
      const uint64_t start = uint64_t{block} * blockSize;
      const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(blockSize, total - start));
      input.resize(size);
      Encoded encoded;
      std::string reason;
      if (!ReadSlice(files, offsets, start, size, input.data(), &reason) ||
          !EncodeBlock(settings, input.data(), size, &encoded.bytes, &reason)) {
        failure.Set(reason);
        changed.notify_all();
        return;
      }
      if (encoded.bytes.size() >= size) {
        encoded.bytes.assign(input.begin(), input.end());
        encoded.stored = true;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (ready.size() <= block - written) ready.resize(block - written + 1);
      ready[block - written] = std::move(encoded);
      changed.notify_all();
    }
  };
  std::thread writer([&] {
    for (uint32_t block = 0; block < blockCount; ++block) {
      Encoded encoded;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return failure.failed() || (!ready.empty() && ready.front()); });
        if (failure.failed()) return;
        encoded = std::move(*ready.front());
        ready.pop_front();
        ++written;
        changed.notify_all();
      }
      const uint32_t stored = static_cast<uint32_t>(encoded.bytes.size());
      LePut32(blockList.data() + size_t{block} * SKP_BLOCK_RECORD + SKP_BLOCK_AT_STORED, stored);
      LePut32(blockList.data() + size_t{block} * SKP_BLOCK_RECORD + SKP_BLOCK_AT_METHOD,
              encoded.stored ? SKP_METHOD_STORED : SKP_METHOD_LZMA);
      report->storedBlocks += encoded.stored;
      compressed += stored;
      largestStored = std::max(largestStored, stored);
      // A package past the bootstrap's limit is refused as soon as the payload alone passes it.
      if (headerSize + compressed >= kMaxPackageSize) {
        failure.Set("the payload passes " + std::string(kMaxPackageSizeText) +
                    ", the largest package; pack fewer files or raise --level");
        changed.notify_all();
        return;
      }
      if (std::fwrite(encoded.bytes.data(), 1, stored, out) != stored) {
        failure.Set("cannot write the payload: " + ErrnoText(errno) +
                    "; free some space and try again");
        changed.notify_all();
        return;
      }
    }
  });
  OnThreads(threads, worker);
  writer.join();
  if (failure.failed()) {
    *error = failure.text();
    return false;
  }

  std::vector<unsigned char> header(SKP_FIXED_SIZE, 0);
  unsigned char* h = header.data();
  std::memcpy(h + SKP_AT_MAGIC, SKP_MAGIC, SKP_MAGIC_SIZE);
  LePut16(h + SKP_AT_VERSION, SETUPKIT_PAYLOAD_VERSION);
  LePut16(h + SKP_AT_KIND, options.kind);
  LePut32(h + SKP_AT_HEADER_SIZE, headerSize);
  LePut32(h + SKP_AT_FIELDS_SIZE, static_cast<uint32_t>(fields.size()));
  LePut32(h + SKP_AT_ENTRY_COUNT, static_cast<uint32_t>(entries.size()));
  LePut32(h + SKP_AT_TABLE_SIZE, static_cast<uint32_t>(table.size()));
  LePut32(h + SKP_AT_BLOCK_COUNT, blockCount);
  LePut32(h + SKP_AT_BLOCK_SIZE, blockSize);
  LePut64(h + SKP_AT_TOTAL_SIZE, total);
  LePut64(h + SKP_AT_COMPRESSED, compressed);
  LePut32(h + SKP_AT_DICTIONARY, settings.dictionary);
  h[SKP_AT_LZMA_PROPS] = LzmaSettings::kPropsByte;
  const uint64_t decoderMemory =
      SkpDecoderMemoryPerThread(blockSize, largestStored, LzmaSettings::kPropsByte);
  LePut64(h + SKP_AT_DECODER_MEMORY, decoderMemory);
  header.insert(header.end(), fields.begin(), fields.end());
  header.insert(header.end(), blockList.begin(), blockList.end());
  header.insert(header.end(), table.begin(), table.end());
  SkpSha256 sha;
  if (!SkpSha256Start(&sha)) {
    *error = "SHA-256 is not available";
    return false;
  }
  SkpSha256Add(&sha, header.data() + SKP_FIXED_SIZE, header.size() - SKP_FIXED_SIZE);
  SkpSha256End(&sha, header.data() + SKP_AT_DIGEST);
  if (!SeekTo(out, 0) || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
      std::fflush(out) != 0) {
    *error = "cannot write the payload's header: " + ErrnoText(errno);
    return false;
  }
  report->compressedSize = compressed;
  report->payloadSize = headerSize + compressed;
  report->decoderMemory = decoderMemory;
  return true;
}

}  // namespace setupkit
