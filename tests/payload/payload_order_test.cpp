// The layout of version 2 payloads (version 3's packs the same table and lists): the table in the
// tree's order while the files' bytes follow their kinds, the code of x86 programs through the
// branch filter and back on every path the reader has (a decoding thread, the calling thread across
// a block's end, one file into a sink), the lists' lies refused, and a version 1 payload still
// read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "kit/payload/payload_format.h"
#include "tests/payload/payload_fixture.h"
#include "tests/support/pe_builder.h"
#include "tools/payload/payload_plan.h"

namespace {

// Packs a tree of x86 images and texts in memory, then checks the result from two sides: through
// the reader's calls and by reading the header's little-endian fields straight from the bytes.
// CodeTree supplies the input except for the version 1 test, which opens the array below. The
// tests that read or edit the lists turn packTable off, so that the order list and then the filter
// list lie uncompressed at the header's end and can be found by counting back from its size.
// Damage is done to copies of one payload, and the digest is recomputed before each copy is
// opened.
const unsigned char kVersion1Payload[] = {
#include "tests/payload/payload_v1.inc"
};

// An i386 DLL whose code section (codeSize bytes at the file's end) is full of near calls, as
// a compiler's is, among bytes of other instructions.
Bytes CodeImage(uint32_t codeSize, unsigned seed) {
  // The flags 0x60000020 mark a PE section that holds code and may be executed and read.
  Bytes image = WithSecondSection(BuildPeImage(), 0x60000020, codeSize);
  // The added section's bytes come last, so the loop rewrites just these and leaves the headers
  // and the first section alone.
  const size_t start = image.size() - codeSize;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t at = start; at < image.size(); ++at) {
    state = state * 1103515245u + 12345u;
    image[at] = static_cast<uint8_t>(state >> 24);
    // About one position in seven becomes a call, and the bound keeps its five bytes inside the
    // image: in an image of 100 bytes the last call can start at 95.
    if ((state >> 8) % 7 == 0 && at + 5 <= image.size()) {
      // Targets run from -2048 to 2047, the negative ones wrapped in 32 bits: a remainder of 0
      // gives 0xFFFFF800.
      const uint32_t target = static_cast<uint32_t>((state >> 4) % 4096) - 2048;
      image[at] = 0xE8;
      // The operand is relative, so one target gives different bytes at each place: target 100 is
      // stored as 90 at position 10 and as 80 at 20. Adding the position back gives the same value
      // again, which is what makes filtered code compress better.
      LePut32(image.data() + at + 1, target - static_cast<uint32_t>(at));
      // With the loop's own step this passes the whole call, so its operand is not overwritten by
      // later bytes.
      at += 4;
    }
  }
  return image;
}

// The filter list's records, by entry path.
struct Filtered {
  std::string path;
  // Offsets within the file itself, not within the stream of all files' bytes.
  uint32_t start, size;
  bool operator==(const Filtered& o) const {
    return path == o.path && start == o.start && size == o.size;
  }
};

// Reads the raw bytes and asks the payload just for paths, so both must come from the same payload
// and its table must not be packed. Records keep their stored order, which lets a caller check
// that too.
std::vector<Filtered> FilterList(const Bytes& p, SetupKitPayload* payload) {
  const uint32_t count = LeGet32(p.data() + SKP_AT_FILTER_COUNT);
  // The filter list ends where the header ends: three records of 16 bytes begin 48 bytes before
  // that point.
  const uint32_t at = LeGet32(p.data() + SKP_AT_HEADER_SIZE) - count * SKP_FILTER_RECORD;
  std::vector<Filtered> list;
  for (uint32_t k = 0; k < count; ++k) {
    const unsigned char* r = p.data() + at + k * SKP_FILTER_RECORD;
    EXPECT_EQ(LeGet32(r + SKP_FILTER_AT_METHOD), uint32_t{SKP_FILTER_X86});
    list.push_back({SetupKitPayloadGetEntry(payload, LeGet32(r + SKP_FILTER_AT_ENTRY))->Path,
                    LeGet32(r + SKP_FILTER_AT_START), LeGet32(r + SKP_FILTER_AT_SIZE)});
  }
  return list;
}

// Programs across block edges and wholly inside blocks, among text of other kinds.
class CodeTree {
 public:
  CodeTree() {
    // At more than 30000 bytes this image must cross several blocks of 4096.
    tree.AddFile("z/big.dll", CodeImage(30000, 1));
    tree.AddFile("a/small.dll", CodeImage(1500, 2));
    tree.AddFile("m/tool.EXE", CodeImage(9000, 3));
    tree.AddFile("a/notes.txt", TextBytes(7000, 4));
    tree.AddFile("z/readme.txt", TextBytes(3000, 5));
    // Its extension sorts it among the programs, yet it must get no filter record, since there is
    // no code in it.
    tree.AddFile("a/fake.dll", BytesOf("MZ, and no program after it"));
    tree.AddFolder("empty");
  }
  ScratchTree tree;
};

TEST(PayloadLayout, TableInTreeOrderBytesInKindOrderFiltersWhereCodeIs) {
  CodeTree code;
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  options.packTable = false;  // the filter list read where version 2 keeps it
  MemorySource source{PackTree(code.tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  const SetupKitPayloadInfo& info = *SetupKitPayloadGetInfo(payload.get());
  EXPECT_EQ(info.Version, 2u);
  std::vector<std::string> table;
  // The offset comes first in the pair, so sorting puts the files where their bytes lie.
  std::vector<std::pair<uint64_t, std::string>> stream;
  for (uint32_t i = 0; i < info.EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(payload.get(), i);
    table.push_back(entry->Path);
    if (!(entry->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY))
      stream.emplace_back(entry->Offset, entry->Path);
  }
  // Folders by path, then files by path; extensions play no part here.
  EXPECT_EQ(table,
            (std::vector<std::string>{"a", "empty", "m", "z", "a/fake.dll", "a/notes.txt",
                                      "a/small.dll", "m/tool.EXE", "z/big.dll", "z/readme.txt"}));
  std::sort(stream.begin(), stream.end());
  std::vector<std::string> byKind;
  for (const auto& file : stream) byKind.push_back(file.second);
  // The same files by extension, then by name: big, fake and small stand together though they come
  // from two folders.
  EXPECT_EQ(byKind, (std::vector<std::string>{"z/big.dll", "a/fake.dll", "a/small.dll",
                                              "m/tool.EXE", "a/notes.txt", "z/readme.txt"}));
  // The expected span comes from the planner's own search of the file on disk, so the stored list
  // is held to the plan.
  auto span = [&](const char* path) {
    Bytes bytes = ReadFileBytes(code.tree.At(path).string());
    setupkit::CodeSpan s = setupkit::X86CodeSpan(bytes, bytes.size());
    return Filtered{path, static_cast<uint32_t>(s.offset), static_cast<uint32_t>(s.size)};
  };
  // Records follow the table's order, not the bytes': z/big.dll is last here though its bytes come
  // first.
  EXPECT_EQ(FilterList(source.bytes, payload.get()),
            (std::vector<Filtered>{span("a/small.dll"), span("m/tool.EXE"), span("z/big.dll")}));
}

TEST(PayloadLayout, FilteredFilesComeBackOnEveryPath) {
  CodeTree code;
  const auto original = FilesUnder(code.tree.root());
  // Small blocks cut the larger files into pieces; a block of 1 MiB has room for the whole tree.
  for (uint32_t blockSize : {4096u, 1u << 20}) {
    setupkit::PayloadOptions options;
    options.blockSize = blockSize;
    MemorySource source{PackTree(code.tree.root(), options)};
    PayloadHandle payload = OpenMemory(&source);
    ASSERT_TRUE(payload);
    for (unsigned threads : {1u, 7u}) {
      // A new folder for each run, so a file one run fails to write cannot be supplied by the run
      // before.
      ScratchTree out;
      SetupKitExtractOptions extract;
      SetupKitInitExtractOptions(&extract);
      extract.Threads = threads;
      SetupKitPayloadError error;
      ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, &error),
                SetupKitPayloadOk)
          << error.Message;
      EXPECT_EQ(FilesUnder(out.root()), original) << blockSize << " " << threads;
    }
    for (const auto& [path, bytes] : original) {
      // The search has no end of its own: it relies on each path being in the table, as the
      // payload was packed from this same tree.
      uint32_t index = 0;
      while (SetupKitPayloadGetEntry(payload.get(), index)->Path != path) ++index;
      Bytes taken;
      // Without captures the lambda converts to a plain function pointer, so the buffer travels
      // through context. It appends because a file may arrive in several pieces, and returns 1 to
      // go on.
      auto sink = [](void* context, const void* data, size_t size) {
        auto* into = static_cast<Bytes*>(context);
        into->insert(into->end(), static_cast<const uint8_t*>(data),
                     static_cast<const uint8_t*>(data) + size);
        return 1;
      };
      SetupKitPayloadError error;
      ASSERT_EQ(SetupKitExtractEntry(payload.get(), index, sink, &taken, &error), SetupKitPayloadOk)
          << path << ": " << error.Message;
      EXPECT_EQ(taken, bytes) << path;
    }
  }
}

TEST(PayloadLayout, SameBytesWhateverTheThreadCount) {
  CodeTree code;
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  options.threads = 1;
  const Bytes one = PackTree(code.tree.root(), options);
  options.threads = 8;
  EXPECT_EQ(PackTree(code.tree.root(), options), one);
}

TEST(PayloadLayout, AVersion1PayloadIsStillRead) {
  MemorySource source{Bytes(std::begin(kVersion1Payload), std::end(kVersion1Payload))};
  SetupKitPayloadError error;
  SetupKitPayloadStatus status;
  PayloadHandle payload = OpenMemory(&source, &status, &error);
  ASSERT_EQ(status, SetupKitPayloadOk) << error.Message;
  const SetupKitPayloadInfo& info = *SetupKitPayloadGetInfo(payload.get());
  EXPECT_EQ(info.Version, 1u);
  EXPECT_EQ(info.BlockCount, 2u);
  EXPECT_STREQ(info.Product, "Old");
  // Its bytes in the table's order.
  uint64_t offset = 0;
  // Files follow the folders, so each offset must be the sum of the sizes before it: sizes 6 and
  // 10 would put the third file at 16.
  for (uint32_t i = info.DirectoryCount; i < info.EntryCount; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(payload.get(), i);
    EXPECT_EQ(entry->Offset, offset) << entry->Path;
    offset += entry->Size;
  }
  ScratchTree out;
  ASSERT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), nullptr, &error),
            SetupKitPayloadOk)
      << error.Message;
  const auto files = FilesUnder(out.root());
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(ReadFileBytes(out.At("readme.txt").string()), BytesOf("hello\n"));
  EXPECT_EQ(ReadFileBytes(out.At("docs/numbers.txt").string()).size(), 13893u);
}

// Lies in the order and filter lists, each refused when the payload is opened.
TEST(PayloadLayout, ListsThatLieAreRefused) {
  CodeTree code;
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  options.packTable = false;  // the lists edited where version 2 keeps them
  const Bytes packed = PackTree(code.tree.root(), options);
  const uint32_t filters = LeGet32(packed.data() + SKP_AT_FILTER_COUNT);
  // With six files and three filters, the filter list starts 48 bytes before the header's end and
  // the order list 24 bytes before that.
  const uint32_t filterList = LeGet32(packed.data() + SKP_AT_HEADER_SIZE) - filters * 16;
  const uint32_t orderList = filterList - LeGet32(packed.data() + SKP_AT_ORDER_COUNT) * 4;
  ASSERT_EQ(filters, 3u);
  // In this tree entry 0 is the folder "a" and the table has ten entries, so 0 and 99 are both
  // wrong in the order list.
  const struct {
    const char* name;
    std::function<void(Bytes*)> damage;
    // An unknown filter method is told apart from damage, as the payload may be sound but beyond
    // this reader.
    SetupKitPayloadStatus status;
  } cases[] = {
      {"a_file_named_twice",
       [&](Bytes* p) { LePut32(p->data() + orderList + 4, LeGet32(p->data() + orderList)); },
       SetupKitPayloadDamaged},
      {"a_folder_in_the_order", [&](Bytes* p) { LePut32(p->data() + orderList, 0); },
       SetupKitPayloadDamaged},
      {"an_entry_past_the_table", [&](Bytes* p) { LePut32(p->data() + orderList, 99); },
       SetupKitPayloadDamaged},
      {"fewer_files_in_the_order", [&](Bytes* p) { LePut32(p->data() + SKP_AT_ORDER_COUNT, 5); },
       SetupKitPayloadDamaged},
      {"a_span_past_the_file",
       [&](Bytes* p) { LePut32(p->data() + filterList + SKP_FILTER_AT_SIZE, 1u << 30); },
       SetupKitPayloadDamaged},
      {"an_empty_span", [&](Bytes* p) { LePut32(p->data() + filterList + SKP_FILTER_AT_SIZE, 0); },
       SetupKitPayloadDamaged},
      {"filters_out_of_entry_order",
       [&](Bytes* p) {
         // Gives the second record the first one's entry, so a repeated entry counts as out of
         // order too.
         LePut32(p->data() + filterList + 16 + SKP_FILTER_AT_ENTRY,
                 LeGet32(p->data() + filterList + SKP_FILTER_AT_ENTRY));
       },
       SetupKitPayloadDamaged},
      {"a_filter_this_reader_lacks",
       [&](Bytes* p) { LePut32(p->data() + filterList + SKP_FILTER_AT_METHOD, 2); },
       SetupKitPayloadUnsupported},
  };
  for (const auto& c : cases) {
    MemorySource source{packed};
    c.damage(&source.bytes);
    // Without a new digest each case would be refused for its digest, and the list checks would
    // never be reached.
    Redigest(&source.bytes);
    SetupKitPayloadStatus status;
    SetupKitPayloadError error;
    PayloadHandle payload = OpenMemory(&source, &status, &error);
    EXPECT_EQ(status, c.status) << c.name << ": " << error.Message;
    EXPECT_FALSE(payload) << c.name;
    EXPECT_EQ(source.outOfBounds, 0) << c.name;
  }
}

}  // namespace
