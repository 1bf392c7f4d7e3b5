// Damaged payloads: each lie or cut is refused, at opening or while extracting, and leaves no
// file that is not exactly the packed one, and no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "kit/payload/payload_format.h"
#include "tests/payload/payload_fixture.h"

namespace {

struct Layout {
  uint32_t fields, blocks, table, header;
  explicit Layout(const Bytes& p)
      : fields(SKP_FIXED_SIZE),
        blocks(fields + LeGet32(p.data() + SKP_AT_FIELDS_SIZE)),
        table(blocks + LeGet32(p.data() + SKP_AT_BLOCK_COUNT) * SKP_BLOCK_RECORD),
        header(LeGet32(p.data() + SKP_AT_HEADER_SIZE)) {}
};

// Entry i's place in the table.
uint32_t EntryAt(const Bytes& p, int index) {
  uint32_t at = Layout(p).table;
  for (int i = 0; i < index; ++i) at += SKP_ENTRY_HEAD + LeGet16(p.data() + at + 52);
  return at;
}

// Adds delta to the little-endian field at the given place, as a lie told in one field.
void Add32(Bytes* p, uint32_t at, int32_t delta) {
  LePut32(p->data() + at, LeGet32(p->data() + at) + static_cast<uint32_t>(delta));
}
void Add64(Bytes* p, uint32_t at, int64_t delta) {
  LePut64(p->data() + at, LeGet64(p->data() + at) + static_cast<uint64_t>(delta));
}

struct DamageCase {
  const char* name;
  std::function<void(Bytes*)> damage;
  SetupKitPayloadStatus atOpen;     // Ok when opening passes
  SetupKitPayloadStatus atExtract;  // what extracting gives when opening passed
};

std::vector<DamageCase> DamageCases() {
  const auto Ok = SetupKitPayloadOk;
  return {
      {"cut_inside_the_last_block", [](Bytes* p) { p->resize(p->size() - 10); },
       SetupKitPayloadDamaged, Ok},
      {"cut_out_of_a_middle_block",
       [](Bytes* p) {
         p->erase(p->begin() + Layout(*p).header + 50, p->begin() + Layout(*p).header + 90);
       },
       SetupKitPayloadDamaged, Ok},
      {"flipped_byte_in_a_block", [](Bytes* p) { (*p)[Layout(*p).header + 300] ^= 0x40; }, Ok,
       SetupKitPayloadDamaged},
      {"flipped_byte_in_the_table", [](Bytes* p) { (*p)[EntryAt(*p, 1) + 4] ^= 1; },
       SetupKitPayloadDamaged, Ok},
      {"table_moves_a_byte_between_two_files",
       [](Bytes* p) {
         Add64(p, EntryAt(*p, 0) + 4, 1);
         Add64(p, EntryAt(*p, 1) + 4, -1);
         Redigest(p);
       },
       Ok, SetupKitPayloadDigestMismatch},
      {"table_claims_more_than_the_blocks_hold",
       [](Bytes* p) {
         Add64(p, EntryAt(*p, 2) + 4, 5000);
         Redigest(p);
       },
       SetupKitPayloadDamaged, Ok},
      {"header_and_table_claim_more_than_the_blocks_hold",
       [](Bytes* p) {
         Add64(p, EntryAt(*p, 2) + 4, 5000);
         Add64(p, SKP_AT_TOTAL_SIZE, 5000);
         Redigest(p);
       },
       SetupKitPayloadDamaged, Ok},
      {"block_list_and_header_lie_about_a_stored_size",
       [](Bytes* p) {
         Add32(p, Layout(*p).blocks, 1);
         Add64(p, SKP_AT_COMPRESSED, 1);
         Redigest(p);
       },
       SetupKitPayloadDamaged, Ok},
      {"block_list_moves_a_byte_between_two_blocks",
       [](Bytes* p) {
         Add32(p, Layout(*p).blocks, 1);
         Add32(p, Layout(*p).blocks + SKP_BLOCK_RECORD, -1);
         Redigest(p);
       },
       Ok, SetupKitPayloadDamaged},
      {"an_lzma_block_called_stored",
       [](Bytes* p) {
         LePut32(p->data() + Layout(*p).blocks + 4, SKP_METHOD_STORED);
         Redigest(p);
       },
       SetupKitPayloadDamaged, Ok},
      {"a_path_climbing_out",
       [](Bytes* p) {
         std::memcpy(p->data() + EntryAt(*p, 0) + SKP_ENTRY_HEAD, "../", 3);
         Redigest(p);
       },
       SetupKitPayloadBadPath, Ok},
      {"a_drive_path",
       [](Bytes* p) {
         std::memcpy(p->data() + EntryAt(*p, 0) + SKP_ENTRY_HEAD, "C:", 2);
         Redigest(p);
       },
       SetupKitPayloadBadPath, Ok},
      {"two_entries_in_one_place",
       [](Bytes* p) {
         uint32_t first = EntryAt(*p, 0), second = EntryAt(*p, 1);
         std::memcpy(p->data() + second + SKP_ENTRY_HEAD, p->data() + first + SKP_ENTRY_HEAD, 5);
         Redigest(p);
       },
       SetupKitPayloadBadPath, Ok},
      {"more_entries_than_the_table_holds", [](Bytes* p) { Add32(p, SKP_AT_ENTRY_COUNT, 1); },
       SetupKitPayloadDamaged, Ok},
      {"decoder_memory_understated",
       [](Bytes* p) { LePut64(p->data() + SKP_AT_DECODER_MEMORY, 4096); }, SetupKitPayloadDamaged,
       Ok},
      {"a_newer_version",
       [](Bytes* p) { LePut16(p->data() + SKP_AT_VERSION, SETUPKIT_PAYLOAD_VERSION + 1); },
       SetupKitPayloadUnsupported, Ok},
      {"no_magic", [](Bytes* p) { (*p)[0] = 'X'; }, SetupKitPayloadNone, Ok},
      {"cut_inside_the_fixed_header", [](Bytes* p) { p->resize(60); }, SetupKitPayloadDamaged, Ok},
      {"cut_inside_the_magic", [](Bytes* p) { p->resize(5); }, SetupKitPayloadDamaged, Ok},
      {"twins_past_ascii",
       [](Bytes* p) {
         std::memcpy(p->data() + EntryAt(*p, 0) + SKP_ENTRY_HEAD, "\xc3\xa1.tx", 5);  // á.tx
         std::memcpy(p->data() + EntryAt(*p, 1) + SKP_ENTRY_HEAD, "\xc3\x81.tx", 5);  // Á.tx
         Redigest(p);
       },
       SetupKitPayloadBadPath, Ok},

  };
}

class PayloadDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PayloadDamage, IsRefusedAndLeavesNoWrongFile) {
  const DamageCase& c = GetParam();
  ScratchTree tree;
  // Same-sized names, so that one path can be copied over another.
  tree.AddFile("a.txt", TextBytes(6000, 1));
  tree.AddFile("b.txt", TextBytes(7000, 2));
  tree.AddFile("c.txt", TextBytes(8000, 3));
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  // The table's records as they are (version 2), so that a case can edit them in place; the
  // packed form unpacks into these same records (payload_packed_test.cpp).
  options.packTable = false;
  MemorySource source{PackTree(tree.root(), options)};
  ASSERT_GT(LeGet32(source.bytes.data() + SKP_AT_BLOCK_COUNT), 3u);
  c.damage(&source.bytes);

  SetupKitPayloadStatus status;
  SetupKitPayloadError error;
  PayloadHandle payload = OpenMemory(&source, &status, &error);
  EXPECT_EQ(status, c.atOpen) << error.Message;
  EXPECT_EQ(source.outOfBounds, 0);
  if (status != SetupKitPayloadOk) {
    EXPECT_FALSE(payload);
    EXPECT_NE(error.Message[0], 0);
    return;
  }
  ScratchTree out;
  EXPECT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), nullptr, &error),
            c.atExtract)
      << error.Message;
  EXPECT_EQ(source.outOfBounds, 0);
  auto original = FilesUnder(tree.root());
  for (const auto& placed : FilesUnder(out.root())) {
    auto match = std::find_if(original.begin(), original.end(),
                              [&](const auto& file) { return file.first == placed.first; });
    ASSERT_NE(match, original.end()) << "unexpected file " << placed.first;
    EXPECT_EQ(match->second, placed.second) << placed.first << " was placed with wrong bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PayloadDamage, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A file whose bytes do not match its digest, found by the thread that decoded its block or by
// the calling thread for a file across blocks: the files before it are in place, it and the
// ones after are not, and the message names it, whatever the thread count.
struct MismatchCase {
  const char* name;
  bool acrossBlocks;  // else wholly inside a block after the first
  unsigned threads;
};

class PayloadMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(PayloadMismatch, NamesTheFileAndKeepsOnlyTheOnesBefore) {
  const MismatchCase& c = GetParam();
  ScratchTree tree;
  for (int i = 0; i < 12; ++i)
    tree.AddFile("f" + std::to_string(10 + i) + ".txt", TextBytes(1500, 20 + i));
  setupkit::PayloadOptions options;
  options.blockSize = 4096;
  options.packTable = false;  // a digest edited in the records
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  const SetupKitPayloadInfo& info = *SetupKitPayloadGetInfo(payload.get());
  ASSERT_GE(info.BlockCount, 3u);
  // The first file past the first block that lies across a block edge, or wholly inside one.
  int target = -1;
  for (uint32_t i = 0; i < info.EntryCount && target < 0; ++i) {
    const SetupKitPayloadEntry* entry = SetupKitPayloadGetEntry(payload.get(), i);
    uint64_t first = entry->Offset / 4096, last = (entry->Offset + entry->Size - 1) / 4096;
    if (first >= 1 && (last != first) == c.acrossBlocks) target = static_cast<int>(i);
  }
  ASSERT_GE(target, 0);
  std::string path = SetupKitPayloadGetEntry(payload.get(), static_cast<uint32_t>(target))->Path;
  payload.reset();
  source.bytes[EntryAt(source.bytes, target) + 20] ^= 1;
  Redigest(&source.bytes);
  payload = OpenMemory(&source);
  ASSERT_TRUE(payload);

  ScratchTree out;
  SetupKitExtractOptions extract;
  SetupKitInitExtractOptions(&extract);
  extract.Threads = c.threads;
  SetupKitPayloadError error;
  EXPECT_EQ(SetupKitExtractPayload(payload.get(), out.rootText().c_str(), &extract, &error),
            SetupKitPayloadDigestMismatch);
  EXPECT_NE(std::strstr(error.Message, ("\"" + path + "\"").c_str()), nullptr) << error.Message;
  auto original = FilesUnder(tree.root());
  std::vector<std::string> expected;
  for (int i = 0; i < target; ++i)
    expected.push_back(SetupKitPayloadGetEntry(payload.get(), static_cast<uint32_t>(i))->Path);
  std::vector<std::string> placed;
  for (const auto& file : FilesUnder(out.root())) {
    placed.push_back(file.first);
    auto match = std::find_if(original.begin(), original.end(),
                              [&](const auto& o) { return o.first == file.first; });
    ASSERT_NE(match, original.end()) << "unexpected file " << file.first;
    EXPECT_EQ(match->second, file.second) << file.first << " was placed with wrong bytes";
  }
  std::sort(expected.begin(), expected.end());
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PayloadMismatch,
                         ::testing::Values(MismatchCase{"inside_a_block_one_thread", false, 1},
                                           MismatchCase{"inside_a_block_four_threads", false, 4},
                                           MismatchCase{"across_blocks_four_threads", true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader holds the product fields to pack's rule, so that a crafted one never reaches the
// registry or an uninstaller's record: a control character, an id that would nest keys. The
// licence is a document, whose tabs and line breaks pass, but no other control character.
TEST(PayloadFields, AreRefusedWhenCrafted) {
  struct Case {
    const char* found;
    const char* planted;
    const char* says;
  } cases[] = {{"Demo App", "Demo\nApp", "product field"},
               {"Demo.App", "Demo\\App", "nested registry keys"},
               {"Demo.App", "Demo\tApp", "control character"},
               {"of use", "of\x1buse", "license field"}};
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(100, 1));
  setupkit::PayloadOptions options;
  options.fields.product = "Demo App";
  options.fields.version = "1.0";
  options.fields.id = "Demo.App";
  options.fields.license = "Terms\r\n\tof use";
  const Bytes packed = PackTree(tree.root(), options);
  for (const Case& c : cases) {
    MemorySource source{packed};
    auto at = std::search(source.bytes.begin(), source.bytes.end(), c.found,
                          c.found + std::strlen(c.found));
    ASSERT_NE(at, source.bytes.end()) << c.found;
    std::memcpy(&*at, c.planted, std::strlen(c.planted));
    Redigest(&source.bytes);
    SetupKitPayloadStatus status;
    SetupKitPayloadError error;
    PayloadHandle payload = OpenMemory(&source, &status, &error);
    EXPECT_EQ(status, SetupKitPayloadDamaged) << c.planted;
    EXPECT_NE(std::strstr(error.Message, c.says), nullptr) << error.Message;
  }
}
