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

#include "bootstrap/core/little_endian.h"
#include "kit/payload/payload_format.h"
#include "setupkit/payload.h"
#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/package/outcome.h"
#include "tools/package/package_reader.h"
#include "tools/payload/payload_plan.h"
#include "tools/payload/payload_table.h"
#include "tools/payload/product_fields.h"

namespace setupkit {

namespace {

// By the system's own form of the path, which the walk gave.
InputFile OpenSource(const std::filesystem::path& path) { return InputFile(OpenForReading(path)); }

// Runs work(worker) on count threads and waits for them.
template <typename Work>
void OnThreads(unsigned count, Work work) {
  // The calling thread is worker 0, so a count of 1 starts no thread. Callers pass lambdas that
  // capture their locals by reference, so the threads must be joined before this returns.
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
    // Later errors are dropped, since they often follow from the first. The text is set before the
    // flag, so a thread that sees failed() can get the reason from text().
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

// Each file's digest, and the span of its x86 code from its first bytes.
bool HashFiles(const std::vector<const TreeEntry*>& files, unsigned threads,
               std::vector<std::array<unsigned char, 32>>* digests, std::vector<CodeSpan>* spans,
               std::string* error) {
  // Both vectors get their full size before the threads start. Each thread then writes only the
  // elements of the files it took, which needs no lock as nothing is moved.
  digests->assign(files.size(), {});
  spans->assign(files.size(), CodeSpan());
  std::atomic<size_t> next{0};
  FirstError failure;
  OnThreads(threads, [&](unsigned) {
    std::vector<unsigned char> buffer(1u << 20);
    // next++ gives each index to one thread. The failure flag is tested first, so after an error
    // no thread takes another file, though a file already begun is still finished.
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
           total += got) {
        // True for the first chunk alone, since each read in the loop adds at least one byte. An
        // empty file never gets here and keeps its empty span.
        if (total == 0)
          (*spans)[i] = FilteredSpan(
              std::vector<uint8_t>(
                  buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(std::min(got, kX86CodeHeadSize))),
              entry.size);
        SkpSha256Add(&sha, buffer.data(), got);
      }
      SkpSha256End(&sha, (*digests)[i].data());
      // The plan's offsets and block count already rest on the size found by the walk. A file that
      // has since grown or shrunk would shift the bytes of all files after it, so it ends the
      // packing.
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
               const std::vector<CodeSpan>& spans, uint64_t start, uint32_t size,
               unsigned char* into, std::string* error) {
  // Finds the last file that starts at or before start. Sizes 10, 0 and 20 have offsets 0, 10 and
  // 10: start 5 gives file 0, and start 10 gives file 2, passing over the empty one.
  size_t index = static_cast<size_t>(std::upper_bound(offsets.begin(), offsets.end(), start) -
                                     offsets.begin()) -
                 1;
  uint64_t at = start;
  const uint64_t end = start + size;
  for (; at < end && index < files.size(); ++index) {
    const TreeEntry& entry = *files[index];
    uint64_t from = at - offsets[index];
    // Limited by what is left of the file and of the slice. With files of 10 and 20 bytes, a slice
    // of 10 from 5 takes 5 from the first at offset 5, then 5 from the second at offset 0.
    uint64_t take = std::min<uint64_t>(entry.size - from, end - at);
    // Empty files inside the slice are passed over without being opened.
    if (take == 0) continue;
    InputFile source = OpenSource(entry.source);
    // The plain bytes must be read first: ReadFilteredSlice then overwrites just those inside the
    // span and leaves the rest of the slice as it finds it.
    if (!source || !SeekTo(source.get(), from) ||
        std::fread(into + (at - start), 1, static_cast<size_t>(take), source.get()) != take ||
        (spans[index].size &&
         !ReadFilteredSlice(source.get(), spans[index], from, take, into + (at - start)))) {
      *error = entry.source.u8string() + ": cannot read it (it changed while packing?); pack again";
      return false;
    }
    at += take;
  }
  return true;
}

// Appends one record: the tag, a zero, the length and the text without a terminator. An empty text
// adds no record at all, so an option left out and an empty one look the same in the payload.
void AddField(std::vector<unsigned char>* fields, uint16_t tag, const std::string& text) {
  if (text.empty()) return;
  size_t at = fields->size();
  fields->resize(at + SKP_FIELD_HEAD + text.size());
  // The address is taken anew after the resize, which may have moved the vector's storage.
  LePut16(fields->data() + at + SKP_FIELD_AT_TAG, tag);
  LePut16(fields->data() + at + SKP_FIELD_AT_ZERO, 0);
  LePut32(fields->data() + at + SKP_FIELD_AT_LENGTH, static_cast<uint32_t>(text.size()));
  std::copy(text.begin(), text.end(),
            fields->begin() + static_cast<std::ptrdiff_t>(at + SKP_FIELD_HEAD));
}

// One finished block on its way from an encoder to the writer. When stored is set, bytes is the
// block's input as it was, with the x86 spans already filtered, so the filter has to be undone for
// stored blocks too.
struct Encoded {
  std::vector<uint8_t> bytes;
  bool stored = false;
};

// What the writing follows, all known before the first byte: the files in order, their places
// in the stream of all files, the blocks and the threads.
struct Plan {
  std::vector<const TreeEntry*> files;  // in the order of their bytes (SolidOrder)
  std::vector<uint32_t> entryOf;        // each file's index among the entries
  std::vector<uint64_t> offsets;        // of each file in the stream of all files
  std::vector<CodeSpan> spans;          // of each file, through the x86 filter
  uint64_t total = 0;
  LzmaSettings settings;
  uint32_t blockSize = 0, blockCount = 0;
  unsigned hashThreads = 1, threads = 1;  // the hashing takes all asked for, the encoders fewer
};

// Needs plan->total. The properties byte is not set here, because it depends on the spans, which
// HashFiles finds later.
bool PlanTheBlocks(const PayloadOptions& options, Plan* plan, std::string* error) {
  LzmaSettings& settings = plan->settings;
  settings.level = std::clamp(options.level, 0, 9);
  settings.encoder = options.encoder;
  BlockPlan blocks;
  if (!PlanBlocks(plan->total, settings.level, options.blockSize, &blocks)) {
    *error = "the files' " + std::to_string(plan->total) +
             " bytes need too many blocks; raise the block size";
    return false;
  }
  plan->blockSize = blocks.blockSize;
  plan->blockCount = blocks.blockCount;
  settings.dictionary = blocks.dictionary;
  return true;
}

// Threads: as asked (or one per processor); the hashing takes them all, the encoders no more
// than blocks, within the memory budget.
bool PlanThreads(const PayloadOptions& options, Plan* plan, PayloadReport* report,
                 std::string* error) {
  // hardware_concurrency may return 0 when the number is not known, hence the floor of 1.
  plan->hashThreads =
      options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  unsigned threads = plan->hashThreads;
  const uint64_t perEncoder = EncoderMemory(plan->settings, plan->blockSize);
  // A budget of 0 after this means no limit is known, and both tests on it below are skipped.
  uint64_t budget = options.memory ? options.memory : MachineMemory() / 4;
  // A 32-bit program has 2 GiB to address, whatever the machine holds.
  if (sizeof(void*) == 4) budget = std::min<uint64_t>(budget ? budget : (1536u << 20), 1536u << 20);
  // Refusing here also keeps budget / perEncoder at 1 or more in the division that follows.
  if (budget && perEncoder > budget) {
    *error = "one encoder at level " + std::to_string(plan->settings.level) + " needs " +
             std::to_string(perEncoder >> 20) + " MiB, more than the " +
             std::to_string(budget >> 20) + " MiB allowed; raise --memory or lower --level";
    return false;
  }
  // With 16 threads, a budget of 4096 MiB and 700 MiB per encoder, 4096 / 700 leaves 5 threads;
  // the next line lowers that to 3 if there are only 3 blocks.
  if (budget) threads = static_cast<unsigned>(std::min<uint64_t>(threads, budget / perEncoder));
  // A payload without blocks still gets one thread, which finds nothing to do and returns.
  plan->threads = std::max(1u, std::min<unsigned>(threads, std::max(1u, plan->blockCount)));
  report->encoderMemory = perEncoder;
  return true;
}

// Fills the plan except for the spans and the properties. The plan points into entries, so the
// vector must outlive it and must not change meanwhile.
bool MakePlan(const std::vector<TreeEntry>& entries, const PayloadOptions& options, Plan* plan,
              PayloadReport* report, std::string* error) {
  for (const TreeEntry& entry : entries) report->directories += entry.directory;
  plan->entryOf = SolidOrder(entries);
  for (uint32_t index : plan->entryOf) {
    plan->files.push_back(&entries[index]);
    // Pushed before the size is added, so each offset is the sum of the sizes before it, and an
    // empty file shares its offset with the next one.
    plan->offsets.push_back(plan->total);
    plan->total += entries[index].size;
  }
  // The order matters: PlanThreads takes the block size, the block count and the dictionary that
  // PlanTheBlocks has just set.
  if (!PlanTheBlocks(options, plan, error) || !PlanThreads(options, plan, report, error))
    return false;
  report->files = static_cast<uint32_t>(plan->files.size());
  report->totalSize = plan->total;
  report->threads = plan->threads;
  report->blockSize = plan->blockSize;
  report->dictionary = plan->settings.dictionary;
  report->blocks = plan->blockCount;
  return true;
}

// The fields come in a fixed order, so equal options give equal bytes. Lists such as the shortcuts
// become one record per item under the same tag, in the caller's order.
std::vector<unsigned char> FieldBytes(const PayloadFields& f) {
  std::vector<unsigned char> fields;
  AddField(&fields, SKP_FIELD_PRODUCT, f.product);
  AddField(&fields, SKP_FIELD_VERSION, f.version);
  AddField(&fields, SKP_FIELD_PUBLISHER, f.publisher);
  AddField(&fields, SKP_FIELD_ID, f.id);
  AddField(&fields, SKP_FIELD_SCOPE, f.scope);
  AddField(&fields, SKP_FIELD_ARCH, f.arch);
  AddField(&fields, SKP_FIELD_RUN, f.run);
  for (const std::string& shortcut : f.shortcuts) AddField(&fields, SKP_FIELD_SHORTCUT, shortcut);
  AddField(&fields, SKP_FIELD_LICENSE, f.license);
  AddField(&fields, SKP_FIELD_README, f.readme);
  AddField(&fields, SKP_FIELD_WIZARD_IMAGE, f.wizardImage);
  AddField(&fields, SKP_FIELD_HEADER_IMAGE, f.headerImage);
  for (const auto& [tag, list] : TaskLists(f))
    for (const std::string& text : *list) AddField(&fields, tag, text);
  AddField(&fields, SKP_FIELD_TEXTS, f.texts);
  return fields;
}

// The uninstaller's field: its size and SHA-256, under the header's digest like the files'.
bool AddUninstallerField(std::vector<unsigned char>* fields, const std::vector<uint8_t>& program,
                         std::string* error) {
  static const char kHex[] = "0123456789abcdef";
  SkpSha256 sha;
  if (!SkpSha256Start(&sha)) {
    *error = "SHA-256 is not available";
    return false;
  }
  // Taken over the program as given. WritePayload appends it with every bit flipped, so a reader
  // has to flip it back before comparing the digest.
  SkpSha256Add(&sha, program.data(), program.size());
  unsigned char digest[32];
  SkpSha256End(&sha, digest);
  SkpSha256Free(&sha);
  // The text is the size in decimal, a space and 64 lowercase hex digits, the high half of each
  // byte first: 0x3f becomes "3f".
  std::string text = std::to_string(program.size()) + " ";
  for (unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  AddField(fields, SKP_FIELD_UNINSTALLER, text);
  return true;
}

// The blocks compressed on a pool of threads and written in order by a thread of their own,
// after the header's place. At most two blocks per thread wait, so memory stays at the encoders
// and their buffers.
class BlockPool {
 public:
  // Keeps references, so plan and blockList must outlive the pool. blockList must already have
  // room for every block's record, and out must stand just after the header's place, because the
  // blocks are written from wherever it is.
  BlockPool(const Plan& plan, uint32_t headerSize, FILE* out, std::vector<unsigned char>* blockList)
      : plan_(plan), headerSize_(headerSize), out_(out), blockList_(*blockList) {}

  bool Run(PayloadReport* report, std::string* error) {
    // Started before the encoders, because they stop at the window's edge until the writer takes
    // blocks away. The calling thread is itself one of the encoders.
    std::thread writer([&] { WriteInOrder(report); });
    OnThreads(plan_.threads, [&](unsigned) { Encode(); });
    writer.join();
    if (failure_.failed()) *error = failure_.text();
    return !failure_.failed();
  }
  // This and largestStored are changed by the writer thread without a lock, so they may be read
  // only after Run has returned.
  uint64_t compressed() const { return compressed_; }
  uint32_t largestStored() const { return largestStored_; }

 private:
  void Fail(const std::string& reason) {
    failure_.Set(reason);
    changed_.notify_all();
  }

  // What each encoder thread runs: take the next block number, read and compress that block
  // without the lock, then leave the result for the writer.
  void Encode() {
    std::vector<unsigned char> input;
    const uint32_t window = plan_.threads * 2;
    for (;;) {
      uint32_t block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // With 4 threads the window is 8, so when written_ is 3 the blocks up to 10 may be taken.
        // This bounds the finished blocks kept in memory when an early one is slow.
        changed_.wait(lock, [&] {
          return failure_.failed() || next_ >= plan_.blockCount || next_ < written_ + window;
        });
        if (failure_.failed() || next_ >= plan_.blockCount) return;
        // Numbers are handed out in rising order under the lock, so the block the writer waits for
        // is either already with an encoder or the next to be taken. The window therefore cannot
        // shut it out.
        block = next_++;
      }
      // Widened before multiplying, since the product can pass 32 bits. The last block may be
      // short: a total of 30 in blocks of 12 makes the third start at 24 with 6 bytes.
      const uint64_t start = uint64_t{block} * plan_.blockSize;
      const uint32_t size =
          static_cast<uint32_t>(std::min<uint64_t>(plan_.blockSize, plan_.total - start));
      input.resize(size);
      Encoded encoded;
      std::string reason;
      if (!ReadSlice(plan_.files, plan_.offsets, plan_.spans, start, size, input.data(), &reason) ||
          !EncodeBlock(plan_.settings, input.data(), size, &encoded.bytes, &reason))
        return Fail(reason);
      // A block that does not shrink goes in uncompressed, so no block takes more room than its
      // input.
      if (encoded.bytes.size() >= size) {
        encoded.bytes.assign(input.begin(), input.end());
        encoded.stored = true;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      // Slot 0 belongs to block written_. If block 5 is done first while written_ is 3, the queue
      // grows to 3 slots and the first two stay empty until blocks 3 and 4 arrive. written_ moves,
      // so the slot must be worked out under the lock.
      if (ready_.size() <= block - written_) ready_.resize(block - written_ + 1);
      ready_[block - written_] = std::move(encoded);
      // Encoders and the writer wait on the same condition variable, so waking a single thread
      // could wake one that has nothing to do.
      changed_.notify_all();
    }
  }

  // The single writer takes blocks strictly by number, whatever order they were finished in.
  void WriteInOrder(PayloadReport* report) {
    for (uint32_t block = 0; block < plan_.blockCount; ++block) {
      Encoded encoded;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // An empty front slot means this block is still being compressed, even if later ones are
        // ready.
        changed_.wait(lock,
                      [&] { return failure_.failed() || (!ready_.empty() && ready_.front()); });
        if (failure_.failed()) return;
        encoded = std::move(*ready_.front());
        // Removing the slot and raising written_ must happen under one lock, or an encoder would
        // put its block in the wrong slot. Since written_ rises before the bytes reach the file,
        // encoders can go on while this block is being written.
        ready_.pop_front();
        ++written_;
        changed_.notify_all();
      }
      const uint32_t stored = static_cast<uint32_t>(encoded.bytes.size());
      const size_t record = size_t{block} * SKP_BLOCK_RECORD;
      // From here on no lock is needed: during the run only this thread touches the block list,
      // the totals and out_.
      LePut32(&blockList_[record + SKP_BLOCK_AT_STORED], stored);
      LePut32(&blockList_[record + SKP_BLOCK_AT_METHOD],
              encoded.stored ? SKP_METHOD_STORED : SKP_METHOD_LZMA);
      report->storedBlocks += encoded.stored;
      compressed_ += stored;
      // WritePayload works out the decoder's memory from this.
      largestStored_ = std::max(largestStored_, stored);
      // A package past the bootstrap's limit is refused as soon as the payload alone passes it.
      if (headerSize_ + compressed_ >= kMaxPackageSize)
        return Fail("the payload passes " + std::string(kMaxPackageSizeText) +
                    ", the largest package; pack fewer files or raise --level");
      if (std::fwrite(encoded.bytes.data(), 1, stored, out_) != stored)
        return Fail("cannot write the payload: " + ErrnoText(errno) +
                    "; free some space and try again");
    }
  }

  const Plan& plan_;
  const uint32_t headerSize_;
  FILE* const out_;
  std::vector<unsigned char>& blockList_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::optional<Encoded>> ready_;  // blocks from written_ on
  // Guarded by mutex_ together with ready_. written_ never passes next_, as a block has to be
  // taken before it can be ready.
  uint32_t written_ = 0, next_ = 0;
  FirstError failure_;
  uint64_t compressed_ = 0;
  uint32_t largestStored_ = 0;
};

// The header's parts as they are known once the blocks are written.
struct HeaderParts {
  uint16_t kind = 0;
  uint32_t headerSize = 0, entryCount = 0;
  // The pointers have no default, so all five must be set before WriteHeader, which follows each
  // of them.
  const std::vector<unsigned char>* fields;
  const std::vector<unsigned char>* blockList;
  const std::vector<unsigned char>* table;
  const std::vector<unsigned char>* lists;   // the order and filter lists
  const std::vector<unsigned char>* packed;  // the two packed (version 3), or empty
  // tableSize is the size of the plain table, also when the packed form is what gets written.
  uint32_t tableSize = 0, orderCount = 0, filterCount = 0;
  uint64_t compressed = 0, decoderMemory = 0;
};

// The fixed header, the fields, the block list and the table, with the digest over all but the
// fixed part, written in front of the blocks.
bool WriteHeader(const Plan& plan, const HeaderParts& parts, FILE* out, std::string* error) {
  // Starts as zeros, so any byte of the fixed part that is not set below is written as 0.
  std::vector<unsigned char> header(SKP_FIXED_SIZE, 0);
  // Good only until the first insert, which may move the storage; that is why the digest goes in
  // through header.data() and not through h.
  unsigned char* h = header.data();
  std::memcpy(h + SKP_AT_MAGIC, SKP_MAGIC, SKP_MAGIC_SIZE);
  // A table left as it is makes a version 2 payload, which older readers read.
  LePut16(h + SKP_AT_VERSION, parts.packed->empty() ? 2 : SETUPKIT_PAYLOAD_VERSION);
  LePut16(h + SKP_AT_KIND, parts.kind);
  LePut32(h + SKP_AT_HEADER_SIZE, parts.headerSize);
  LePut32(h + SKP_AT_FIELDS_SIZE, static_cast<uint32_t>(parts.fields->size()));
  LePut32(h + SKP_AT_ENTRY_COUNT, parts.entryCount);
  LePut32(h + SKP_AT_TABLE_SIZE, parts.tableSize);
  LePut32(h + SKP_AT_BLOCK_COUNT, plan.blockCount);
  LePut32(h + SKP_AT_BLOCK_SIZE, plan.blockSize);
  LePut64(h + SKP_AT_TOTAL_SIZE, plan.total);
  LePut64(h + SKP_AT_COMPRESSED, parts.compressed);
  LePut32(h + SKP_AT_DICTIONARY, plan.settings.dictionary);
  h[SKP_AT_LZMA_PROPS] = static_cast<unsigned char>(plan.settings.props);
  LePut64(h + SKP_AT_DECODER_MEMORY, parts.decoderMemory);
  LePut32(h + SKP_AT_ORDER_COUNT, parts.orderCount);
  LePut32(h + SKP_AT_FILTER_COUNT, parts.filterCount);
  // 0 here goes with the plain table and lists, any other size with the packed form in their
  // place.
  LePut32(h + SKP_AT_PACKED_SIZE, static_cast<uint32_t>(parts.packed->size()));
  // The parts follow the fixed header in this order, and their sum must equal the headerSize that
  // WritePayload reserved, or the header would run into the first block or leave a gap before it.
  for (const std::vector<unsigned char>* part : {parts.fields, parts.blockList})
    header.insert(header.end(), part->begin(), part->end());
  for (const std::vector<unsigned char>* part : {parts.table, parts.lists})
    if (parts.packed->empty()) header.insert(header.end(), part->begin(), part->end());
  header.insert(header.end(), parts.packed->begin(), parts.packed->end());
  SkpSha256 sha;
  if (!SkpSha256Start(&sha)) {
    *error = "SHA-256 is not available";
    return false;
  }
  SkpSha256Add(&sha, header.data() + SKP_FIXED_SIZE, header.size() - SKP_FIXED_SIZE);
  SkpSha256End(&sha, header.data() + SKP_AT_DIGEST);
  // Goes back over the zeros that held the header's place. The flush brings out an error, such as
  // a full disk, that buffering would otherwise hide until later.
  if (!SeekTo(out, 0) || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
      std::fflush(out) != 0) {
    *error = "cannot write the payload's header: " + ErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace

uint32_t DefaultBlockSize(int level) {
  // The dictionary the level would use for a block of 64 MiB, but never less than 16 MiB.
  return std::max<uint32_t>(16u << 20, DictionaryFor(level, 64u << 20));
}

bool WritePayload(const std::vector<TreeEntry>& entries, const PayloadOptions& options, FILE* out,
                  PayloadReport* report, std::string* error) {
  *report = PayloadReport();
  *error = FieldsProblem(options.fields);
  if (!error->empty()) return false;
  if (!HasEncoder(options.encoder)) {
    *error = "this build of setupkit has no liblzma; use the reference encoder";
    return false;
  }
  // The steps below depend on each other: the plan gives HashFiles its files, hashing gives the
  // digests and spans, the spans give the properties, and both PackTable and the encoders use
  // those settings.
  Plan plan;
  if (!MakePlan(entries, options, &plan, report, error)) return false;
  std::vector<std::array<unsigned char, 32>> digests;
  if (!HashFiles(plan.files, plan.hashThreads, &digests, &plan.spans, error)) return false;
  plan.settings.props = PropsFor(plan.files, plan.spans);

  // The table and the fields are known now; the block list is filled in as blocks are written.
  std::vector<unsigned char> fields = FieldBytes(options.fields);
  if (!options.uninstaller.empty() && !AddUninstallerField(&fields, options.uninstaller, error))
    return false;
  // Keeps the caller's order of entries, while plan.entryOf gives the order of the bytes. The
  // order list in the payload connects the two.
  const std::vector<unsigned char> table = TableBytes(entries, plan.entryOf, digests);
  uint32_t filterCount = 0;
  const std::vector<unsigned char> lists = ListBytes(plan.entryOf, plan.spans, &filterCount);
  std::vector<unsigned char> packed;
  if (options.packTable && !PackTable(table, static_cast<uint32_t>(entries.size()), lists,
                                      plan.settings, &packed, error))
    return false;
  // Its size is fixed by the block count, so the header's size is known before any block is
  // compressed. Its contents come later, which is why it stays out of the packed part.
  std::vector<unsigned char> blockList(size_t{plan.blockCount} * SKP_BLOCK_RECORD);
  const uint64_t headerSize = SKP_FIXED_SIZE + fields.size() + blockList.size() +
                              (packed.empty() ? table.size() + lists.size() : packed.size());
  // Keeps the casts of the header's size and of its parts' sizes to 32 bits exact.
  if (headerSize > UINT32_MAX / 2 || entries.size() > UINT32_MAX) {
    *error =
        "the table of " + std::to_string(entries.size()) + " entries is too large for a package";
    return false;
  }
  // Zeros hold the header's place so that the blocks can be written straight to their final
  // position. out must be at its beginning here, since WriteHeader later seeks to 0.
  std::vector<unsigned char> placeholder(headerSize);
  if (std::fwrite(placeholder.data(), 1, placeholder.size(), out) != placeholder.size()) {
    *error = "cannot write the payload: " + ErrnoText(errno);
    return false;
  }
  BlockPool pool(plan, static_cast<uint32_t>(headerSize), out, &blockList);
  if (!pool.Run(report, error)) return false;

  std::vector<uint8_t> inverted(options.uninstaller);
  // Flips every bit of a copy, so 0x4D is written as 0xB2; options.uninstaller itself stays as it
  // was.
  for (uint8_t& byte : inverted) byte = static_cast<uint8_t>(~byte);
  if (!inverted.empty() && (!SeekToEnd(out) || std::fwrite(inverted.data(), 1, inverted.size(),
                                                           out) != inverted.size())) {
    *error = "cannot write the payload: " + ErrnoText(errno);
    return false;
  }
  HeaderParts parts;
  parts.kind = options.kind;
  parts.headerSize = static_cast<uint32_t>(headerSize);
  parts.entryCount = static_cast<uint32_t>(entries.size());
  parts.fields = &fields;
  parts.blockList = &blockList;
  parts.table = &table;
  parts.lists = &lists;
  parts.packed = &packed;
  parts.tableSize = static_cast<uint32_t>(table.size());
  parts.orderCount = static_cast<uint32_t>(plan.files.size());
  parts.filterCount = filterCount;
  // Counts the blocks alone. The uninstaller's bytes after them are described by their own field.
  parts.compressed = pool.compressed();
  // Depends on the largest block as stored, which is known only after the run; this is one more
  // reason the header is written last.
  parts.decoderMemory =
      SkpDecoderMemoryPerThread(plan.blockSize, pool.largestStored(), plan.settings.props);
  if (!WriteHeader(plan, parts, out, error)) return false;
  report->compressedSize = parts.compressed;
  report->payloadSize = headerSize + parts.compressed;
  report->decoderMemory = parts.decoderMemory;
  return true;
}

}  // namespace setupkit
