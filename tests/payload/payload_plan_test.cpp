// The plan of a payload: which files are x86 code for the branch converter, the order of the
// files' bytes, and the blocks' sizes and dictionary for a tree of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/pe_builder.h"
#include "tests/support/test_files.h"
#include "tools/payload/lzma_block.h"
#include "tools/payload/payload_plan.h"

namespace setupkit {
namespace {

// The builder's image has one data section: marked as code here, as a compiler's .text is.
Bytes WithCode(const PeSpec& spec) {
  Bytes image = BuildPeImage(spec);
  // Finds the last section header: the optional header starts at 0x58 and takes 224 bytes, or 240
  // in PE32+, and each section header takes 40. For PE32 without extra sections that is 0x138.
  size_t table = 0x58 + (spec.pe32Plus ? 240 : 224) + 40 * spec.extraSections;
  // The section's flags are the four little-endian bytes at 36. Setting the lowest to 0x20 and the
  // highest to 0x60 marks it as code that may be executed and read.
  image[table + 36] = 0x20;
  image[table + 39] = 0x60;
  return image;
}

// The machine and the header format are separate fields, so a caller must pass a pair that belongs
// together, such as 0x8664 with PE32+.
PeSpec Machine(uint16_t machine, bool pe32Plus) {
  PeSpec spec;
  spec.machine = machine;
  spec.pe32Plus = pe32Plus;
  return spec;
}

TEST(PayloadPlan, X86CodeIsFoundInPeImages) {
  Bytes i386 = WithCode(PeSpec());
  const uint64_t code = i386.size() - 0x200;  // the one section, after 0x200 bytes of headers
  // The literal is split because E is a hex digit, which the escape \x7f would otherwise take in.
  Bytes elf = BytesOf(
      "\x7f"
      "ELF\x01\x01\x01");
  // Padded so that the file is not refused merely for being short.
  elf.resize(512, 0);
  struct Case {
    const char* name;
    // The bytes the search sees, which may be just the file's start: 0x200 bytes of headers are
    // enough, as the span comes from the section table. A cut at 0x150 falls inside the one
    // section header, and nothing is found.
    Bytes head;
    // The whole file's size, which limits the span: at 0x210 bytes a section starting at 0x200
    // keeps 0x10.
    uint64_t fileSize;
    // One span covers neighbouring code sections together, and {} stands for no x86 code, with
    // offset and size both 0.
    CodeSpan span;
  } cases[] = {
      {"i386_image", i386, i386.size(), {0x200, code}},
      {"amd64_image", WithCode(Machine(0x8664, true)), i386.size(), {0x200, code}},
      {"head_of_a_longer_file", Bytes(i386.begin(), i386.begin() + 0x200), 1u << 20, {0x200, code}},
      {"file_shorter_than_its_section", i386, 0x210, {0x200, 0x10}},
      {"code_then_data",
       WithSecondSection(i386, 0x40000040, 0x400),
       i386.size() + 0x400,
       {0x200, code}},
      {"two_code_sections",
       WithSecondSection(i386, 0x60000020, 0x400),
       i386.size() + 0x400,
       {0x200, code + 0x400}},
      {"data_then_code",
       WithSecondSection(BuildPeImage(), 0x60000020, 0x400),
       BuildPeImage().size() + 0x400,
       {BuildPeImage().size(), 0x400}},
      {"resource_only_dll", BuildPeImage(), BuildPeImage().size(), {}},
      {"arm64_image", WithCode(Machine(0xAA64, true)), i386.size(), {}},
      {"cut_in_the_section_table", Bytes(i386.begin(), i386.begin() + 0x150), i386.size(), {}},
      {"elf_program", elf, elf.size(), {}},
      {"text", BytesOf("MZ is how this text begins, and nothing else."), 45, {}},
      {"empty", {}, 0, {}},
  };
  for (const Case& c : cases) {
    CodeSpan span = X86CodeSpan(c.head, c.fileSize);
    EXPECT_EQ(span.offset, c.span.offset) << c.name;
    EXPECT_EQ(span.size, c.span.size) << c.name;
  }
}

TreeEntry File(const std::string& path) {
  TreeEntry entry;
  entry.path = path;
  return entry;
}

TEST(PayloadPlan, FilesGoInOrderOfKindFromAnyTreeOrder) {
  const std::vector<std::string> expected = {
      ".gitignore",    // a leading dot starts no extension
      "README",        // no extension before any
      "lib.d/README",  // a dot in a folder's name is not the file's extension
      "bin/b.DLL",     // extensions compared with their case folded
      "bin/c.dll",     //
      "a/x.dll",       // then the name, before the folder
      "bin/x.dll",     //
      "data/archive.tar.gz",
      "data/z.txt",
  };
  std::vector<TreeEntry> entries;
  for (const std::string& path : expected) entries.push_back(File(path));
  // A folder among the files must be left out of the order, since the expected list does not name
  // it.
  TreeEntry folder = File("bin");
  folder.directory = true;
  entries.push_back(folder);
  // The seed is fixed, so a failing round can be repeated with the same standard library.
  std::mt19937 random(5);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(entries.begin(), entries.end(), random);
    // The result holds indexes into entries as this round shuffled them, so the paths are looked
    // up before the next shuffle.
    std::vector<uint32_t> order = SolidOrder(entries);
    std::vector<std::string> paths;
    for (uint32_t i : order) paths.push_back(entries[i].path);
    EXPECT_EQ(paths, expected) << "round " << round;
  }
}

TEST(PayloadPlan, DictionarySizes) {
  // Sizes go up to the next power of two or one and a half times one: 4097 gives 4096 + 2048 =
  // 6144, and 6145 gives 8192. Nothing is below 4096, and 3 GiB is the ceiling even for a far
  // larger input.
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, 4096},
      {4096, 4096},
      {4097, 6144},
      {6145, 8192},
      {3u << 20, 3u << 20},
      {(3u << 20) + 1, 4u << 20},
      {(2ull << 30) + 1, 3u << 30},
      {3ull << 30, 3u << 30},
      {1ull << 40, 3u << 30},
  };
  for (const auto& [size, dictionary] : cases)
    EXPECT_EQ(RoundUpToDictionarySize(size), dictionary) << size;
}

TEST(PayloadPlan, BlocksForTheTree) {
  const uint64_t kMiB = 1u << 20;
  struct Case {
    const char* name;
    uint64_t total;
    int level;
    // The block size the package's author asks for, or 0 to let the plan choose. A size beyond the
    // tree is cut to the tree's: 100 MiB for 57000000 bytes gives one block of 57000000.
    uint32_t author;
    // At level 9 a tree of up to 64 MiB stays in one block; one byte more and blocks of 56 MiB are
    // used, so 575000000 bytes take 10. The dictionary can be smaller than the block, as at level
    // 6.
    uint32_t blockSize, blockCount, dictionary;
  } cases[] = {
      {"no_bytes", 0, 9, 0, 4096, 0, 4096},
      {"tiny_tree", 1000, 9, 0, 4096, 1, 4096},
      {"small_tree_one_block", 3 * kMiB, 9, 0, 3 * kMiB, 1, 3u << 20},
      {"57_MB_one_block", 57000000, 9, 0, 57000000, 1, 64u << 20},
      {"one_level_block_exactly", 64 * kMiB, 9, 0, 64u << 20, 1, 64u << 20},
      {"a_byte_past_one_block", 64 * kMiB + 1, 9, 0, 56u << 20, 2, 64u << 20},
      {"575_MB_in_planned_blocks", 575000000, 9, 0, 56u << 20, 10, 64u << 20},
      {"one_huge_file", 1900 * kMiB, 9, 0, 56u << 20, 34, 64u << 20},
      {"level_8_its_own_block", 57000000, 8, 0, 32u << 20, 2, 32u << 20},
      {"lower_level_smaller_block", 575000000, 6, 0, 16u << 20, 35, 8u << 20},
      {"author's_size", 57000000, 9, 1u << 20, 1u << 20, 55, 1u << 20},
      {"author's_odd_size", 10 * kMiB, 9, 3000000, 3000000, 4, 3u << 20},
      {"author's_size_beyond_the_tree", 57000000, 9, 100u << 20, 57000000, 1, 64u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockPlan plan;
    ASSERT_TRUE(PlanBlocks(c.total, c.level, c.author, &plan));
    EXPECT_EQ(plan.blockSize, c.blockSize);
    EXPECT_EQ(plan.blockCount, c.blockCount);
    EXPECT_EQ(plan.dictionary, c.dictionary);
    // The blocks must hold the whole tree; the product is taken in 64 bits so that it cannot wrap.
    EXPECT_GE(uint64_t{plan.blockSize} * plan.blockCount, c.total);
  }
  BlockPlan plan;
  // 2^45 bytes in blocks of 4096 would need 2^33 blocks, more than a 32-bit count can hold.
  EXPECT_FALSE(PlanBlocks(1ull << 45, 9, 4096, &plan)) << "too many blocks for the format";
}

// The properties follow where the bytes are: a tree mostly of programs takes the code's, any
// other the text's, whatever its count of files.
TEST(PayloadPlan, PropsFollowTheShareOfProgramBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, bool>> files;  // size, whether it has x86 code
    unsigned props;
  } cases[] = {
      {"no_files", {}, LzmaSettings::kTextProps},
      {"text_alone", {{5000, false}, {300, false}}, LzmaSettings::kTextProps},
      {"programs_alone", {{5000, true}}, LzmaSettings::kCodeProps},
      {"few_large_programs_among_many_texts",
       {{9000, true}, {100, false}, {100, false}, {100, false}},
       LzmaSettings::kCodeProps},
      {"programs_exactly_half", {{500, true}, {500, false}}, LzmaSettings::kTextProps},
      {"many_small_programs_beside_a_large_text",
       {{100, true}, {100, true}, {100, true}, {9000, false}},
       LzmaSettings::kTextProps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized at once, because files keeps pointers into it that growth would leave dangling.
    std::vector<TreeEntry> entries(c.files.size());
    std::vector<const TreeEntry*> files;
    std::vector<CodeSpan> spans;
    for (size_t k = 0; k < c.files.size(); ++k) {
      entries[k].size = c.files[k].first;
      files.push_back(&entries[k]);
      // The span is ten bytes whatever the file's size, so the 9000-byte program wins over 300
      // bytes of text just because its whole size is counted.
      spans.push_back(c.files[k].second ? CodeSpan{0, 10} : CodeSpan());
    }
    // The two lists go by the same index. Code must hold more than half the bytes: 500 against 500
    // still takes the text's properties.
    EXPECT_EQ(PropsFor(files, spans), c.props);
  }
}

}  // namespace
}  // namespace setupkit
