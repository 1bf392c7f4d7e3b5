// Version 3's packed table: the same records and lists as version 2 holds them as they are, in
// columns and compressed, read back to the same entries; and its lies refused before anything
// is allocated on their word or read past the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "kit/payload/payload_format.h"
#include "tests/payload/payload_fixture.h"
#include "tests/support/pe_builder.h"
#include "tools/payload/lzma_block.h"

namespace {

// Folders, text files, an empty one and an x86 image, whose code gives the filter list a record;
// or, with manyTinyFiles, also a table far larger than the files' one block and its dictionary.
struct MixedTree {
  explicit MixedTree(bool manyTinyFiles = false) {
    tree.AddFolder("empty");
    tree.AddFile("readme.txt", TextBytes(3000, 1));
    tree.AddFile("docs/guide.html", TextBytes(9000, 2));
    tree.AddFile("docs/none.txt", Bytes());
    tree.AddFile("bin/tool.dll", WithSecondSection(BuildPeImage(), 0x60000020, 6000));
    tree.AddFile("data/noise.bin", NoiseBytes(5000, 3));
    for (int i = 0; manyTinyFiles && i < 400; ++i)
      tree.AddFile("tiny/" + std::to_string(i) + "/f.txt", BytesOf(std::to_string(i % 10)));
  }
  ScratchTree tree;
};

Bytes Pack(const MixedTree& mixed, bool packTable) {
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  options.packTable = packTable;
  return PackTree(mixed.tree.root(), options);
}

// Where a version 2 payload's table begins.
uint32_t TableAt(const Bytes& p) {
  return SKP_FIXED_SIZE + LeGet32(p.data() + SKP_AT_FIELDS_SIZE) +
         LeGet32(p.data() + SKP_AT_BLOCK_COUNT) * SKP_BLOCK_RECORD;
}

// A version 3 payload made from a version 2 one by hand: its table put in columns, edit
// applied to them, then compressed as pack compresses it.
Bytes PackByHand(const Bytes& v2, const std::function<void(Bytes* columns)>& edit = nullptr) {
  const uint32_t at = TableAt(v2), end = LeGet32(v2.data() + SKP_AT_HEADER_SIZE);
  const uint32_t tableSize = LeGet32(v2.data() + SKP_AT_TABLE_SIZE);
  Bytes columns(end - at);
  EXPECT_EQ(SkpTableToColumns(v2.data() + at, tableSize, LeGet32(v2.data() + SKP_AT_ENTRY_COUNT),
                              columns.data()),
            1);
  std::memcpy(columns.data() + tableSize, v2.data() + at + tableSize, end - at - tableSize);
  if (edit) edit(&columns);
  setupkit::LzmaSettings settings;
  settings.encoder = setupkit::DefaultEncoder();
  settings.props = v2[SKP_AT_LZMA_PROPS];
  settings.dictionary = std::min(LeGet32(v2.data() + SKP_AT_DICTIONARY),
                                 setupkit::RoundUpToDictionarySize(columns.size()));
  std::vector<uint8_t> packed;
  std::string error;
  EXPECT_TRUE(setupkit::EncodeBlock(settings, columns.data(), columns.size(), &packed, &error))
      << error;
  Bytes v3(v2.begin(), v2.begin() + at);
  v3.insert(v3.end(), packed.begin(), packed.end());
  v3.insert(v3.end(), v2.begin() + end, v2.end());
  LePut16(v3.data() + SKP_AT_VERSION, 3);
  LePut32(v3.data() + SKP_AT_PACKED_SIZE, static_cast<uint32_t>(packed.size()));
  LePut32(v3.data() + SKP_AT_HEADER_SIZE, at + static_cast<uint32_t>(packed.size()));
  Redigest(&v3);
  return v3;
}

class PayloadPacked : public ::testing::TestWithParam<bool> {};

TEST_P(PayloadPacked, ReadsAsTheSameEntriesAsTheRecords) {
  MixedTree mixed(GetParam());
  MemorySource plain{Pack(mixed, false)}, packed{Pack(mixed, true)};
  // The writer's packed table is the records' columns, compressed: nothing else.
  EXPECT_EQ(packed.bytes, PackByHand(plain.bytes));
  EXPECT_LT(packed.bytes.size(), plain.bytes.size());
  PayloadHandle a = OpenMemory(&plain), b = OpenMemory(&packed);
  ASSERT_TRUE(a && b);
  const SetupKitPayloadInfo& ia = *SetupKitPayloadGetInfo(a.get());
  const SetupKitPayloadInfo& ib = *SetupKitPayloadGetInfo(b.get());
  EXPECT_EQ(ia.Version, 2u);
  EXPECT_EQ(ib.Version, 3u);
  ASSERT_EQ(ia.EntryCount, ib.EntryCount);
  EXPECT_EQ(ia.DirectoryCount, ib.DirectoryCount);
  EXPECT_EQ(LeGet32(packed.bytes.data() + SKP_AT_FILTER_COUNT), 1u);
  for (uint32_t i = 0; i < ia.EntryCount; ++i) {
    const SetupKitPayloadEntry* x = SetupKitPayloadGetEntry(a.get(), i);
    const SetupKitPayloadEntry* y = SetupKitPayloadGetEntry(b.get(), i);
    EXPECT_STREQ(x->Path, y->Path);
    EXPECT_EQ(x->Attributes, y->Attributes) << x->Path;
    EXPECT_EQ(x->Size, y->Size) << x->Path;
    EXPECT_EQ(x->Offset, y->Offset) << x->Path;
    EXPECT_EQ(x->ModifiedTime, y->ModifiedTime) << x->Path;
    EXPECT_EQ(std::memcmp(x->Sha256, y->Sha256, 32), 0) << x->Path;
  }
  ScratchTree out;
  SetupKitPayloadError error;
  ASSERT_EQ(SetupKitExtractPayload(b.get(), out.rootText().c_str(), nullptr, &error),
            SetupKitPayloadOk)
      << error.Message;
  EXPECT_EQ(FilesUnder(out.root()), FilesUnder(mixed.tree.root()));
}

INSTANTIATE_TEST_SUITE_P(Trees, PayloadPacked, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "a_table_past_the_dictionary"
                                                         : "mixed_files");
                         });

TEST(PayloadPackedLies, AreRefusedAtOpening) {
  MixedTree mixed;
  const Bytes plain = Pack(mixed, false), packed = Pack(mixed, true);
  const uint32_t count = LeGet32(plain.data() + SKP_AT_ENTRY_COUNT);
  const uint32_t lengths = count * (4 + 8 + 8);  // the path lengths' column
  const struct {
    const char* name;
    std::function<Bytes()> make;
    SetupKitPayloadStatus status;
  } cases[] = {
      {"no_packed_bytes",
       [&] {
         Bytes p = packed;
         LePut32(p.data() + SKP_AT_HEADER_SIZE,
                 LeGet32(p.data() + SKP_AT_HEADER_SIZE) - LeGet32(p.data() + SKP_AT_PACKED_SIZE));
         LePut32(p.data() + SKP_AT_PACKED_SIZE, 0);
         return p;
       },
       SetupKitPayloadDamaged},
      {"packed_size_past_the_header",
       [&] {
         Bytes p = packed;
         LePut32(p.data() + SKP_AT_PACKED_SIZE, LeGet32(p.data() + SKP_AT_PACKED_SIZE) + 1);
         return p;
       },
       SetupKitPayloadDamaged},
      {"a_table_larger_than_it_unpacks_to",
       [&] {
         Bytes p = packed;
         LePut32(p.data() + SKP_AT_TABLE_SIZE, LeGet32(p.data() + SKP_AT_TABLE_SIZE) + 1);
         return p;
       },
       SetupKitPayloadDamaged},
      {"lists_past_the_limit",
       [&] {
         Bytes p = packed;
         LePut32(p.data() + SKP_AT_FILTER_COUNT, SKP_PACKED_TABLE_LIMIT / SKP_FILTER_RECORD);
         return p;
       },
       SetupKitPayloadDamaged},
      {"path_lengths_past_the_table",  // past the unpacked bytes too, not only the table
       [&] {
         return PackByHand(plain, [&](Bytes* c) {
           LePut16(c->data() + lengths, LeGet16(c->data() + lengths) + 0x4000);
         });
       },
       SetupKitPayloadDamaged},
      {"path_lengths_short_of_the_table",
       [&] {
         return PackByHand(plain, [&](Bytes* c) {
           LePut16(c->data() + lengths, LeGet16(c->data() + lengths) - 1);
         });
       },
       SetupKitPayloadDamaged},
  };
  for (const auto& c : cases) {
    MemorySource source{c.make()};
    Redigest(&source.bytes);  // each lie told whole, past the digest
    SetupKitPayloadStatus status;
    SetupKitPayloadError error;
    PayloadHandle payload = OpenMemory(&source, &status, &error);
    EXPECT_EQ(status, c.status) << c.name << ": " << error.Message;
    EXPECT_FALSE(payload) << c.name;
    EXPECT_NE(error.Message[0], 0) << c.name;
    EXPECT_EQ(source.outOfBounds, 0) << c.name;
  }
  // The packed bytes are under the header's digest like the records.
  MemorySource flipped{packed};
  flipped.bytes[TableAt(packed) + 3] ^= 1;
  SetupKitPayloadStatus status;
  PayloadHandle payload = OpenMemory(&flipped, &status);
  EXPECT_EQ(status, SetupKitPayloadDamaged);
}

}  // namespace
