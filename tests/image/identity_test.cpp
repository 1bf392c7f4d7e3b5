// The built stubs given an author's icon and version resource: what a reader of its own finds
// in them, the bytes that run left as they were, the checksum true, and the stubs that cannot
// be rewritten refused by name.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/identified_stub.h"
#include "tests/support/resource_reader.h"
#include "tests/support/test_files.h"
#include "tools/pe/pe_image.h"

namespace {

enum : uint32_t { kIcon = 3, kIconGroup = 14, kVersion = 16, kManifest = 24 };
constexpr uint32_t kUsEnglish = 0x0409;

const char* const kStubs[] = {"setup.exe", "setup-user.exe", "setup-admin.exe"};

Bytes BuiltStub(const std::string& file) {
  return ReadFileBytes(std::string(SETUP_WIN32_BUILD) + "/" + file);
}

const ResourceLeaf* Find(const std::vector<ResourceLeaf>& leaves, uint32_t type, uint32_t name) {
  for (const ResourceLeaf& leaf : leaves)
    if (leaf.type == type && leaf.name == name) return &leaf;
  return nullptr;
}

size_t CountOfType(const std::vector<ResourceLeaf>& leaves, uint32_t type) {
  size_t count = 0;
  for (const ResourceLeaf& leaf : leaves) count += leaf.type == type;
  return count;
}

// Three sizes as icon editors store them: a 16-pixel bitmap whose directory entry leaves planes
// and bits at zero, a 32-pixel one, and a 256-pixel PNG (kept compressed).
std::vector<IcoImage> ThreeSizes(size_t pngSize) {
  return {{16, 16, 0, 0, 0, IconBitmap(16, 8)},
          {32, 32, 0, 1, 32, IconBitmap(32, 32, 3)},
          {0, 0, 0, 1, 32, IconPng(pngSize)}};
}

class IdentifiedStubs : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string path = std::string(SETUP_WIN32_BUILD) + "/" + GetParam();
    if (!FileExists(path)) GTEST_SKIP() << path << " is not built (cmake --build --preset win32)";
    stub_ = ReadFileBytes(path);
  }
  Bytes stub_;
};

TEST_P(IdentifiedStubs, ReadBackWithTheIconImagesTheVersionAndTheStubsOtherResources) {
  std::vector<IcoImage> images = ThreeSizes(3000);
  std::string error;
  Bytes out = IdentifiedStub(stub_, IcoFile(images), ExampleIdentity(), &error);
  ASSERT_FALSE(out.empty()) << error;
  std::vector<ResourceLeaf> leaves = ReadResourceLeaves(out), before = ReadResourceLeaves(stub_);

  for (const ResourceLeaf& leaf : leaves) EXPECT_EQ(leaf.language, kUsEnglish) << leaf.type;
  ASSERT_EQ(CountOfType(leaves, kIconGroup), 1u);
  const ResourceLeaf* group = Find(leaves, kIconGroup, 101);
  ASSERT_NE(group, nullptr) << "the group keeps the stub's id";
  ASSERT_EQ(group->data.size(), 6u + 14u * images.size());
  EXPECT_EQ(LeGet16(&group->data[2]), 1);
  EXPECT_EQ(LeGet16(&group->data[4]), images.size());
  EXPECT_EQ(CountOfType(leaves, kIcon), images.size()) << "the stub's own image is gone";
  for (size_t i = 0; i < images.size(); ++i) {
    const uint8_t* entry = &group->data[6 + 14 * i];
    EXPECT_EQ(entry[0], images[i].width);
    EXPECT_EQ(entry[1], images[i].height);
    EXPECT_EQ(LeGet16(entry + 4), 1) << "planes of image " << i;
    EXPECT_EQ(LeGet16(entry + 6), i == 0 ? 8 : 32) << "bits of image " << i;
    const ResourceLeaf* icon = Find(leaves, kIcon, LeGet16(entry + 12));
    ASSERT_NE(icon, nullptr) << "image " << i;
    EXPECT_EQ(LeGet32(entry + 8), icon->data.size());
    EXPECT_TRUE(icon->data == images[i].data) << "image " << i << " kept as stored";
  }

  const ResourceLeaf* manifest = Find(before, kManifest, 1);
  if (manifest) {
    const ResourceLeaf* kept = Find(leaves, kManifest, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->data == manifest->data);
  }

  ASSERT_EQ(CountOfType(leaves, kVersion), 1u);
  const ResourceLeaf* version = Find(leaves, kVersion, 1);
  ASSERT_NE(version, nullptr);
  VersionInfo info = ReadVersionInfo(version->data);
  ASSERT_TRUE(info.valid);
  const uint16_t numbers[4] = {2, 1, 0, 0};
  EXPECT_TRUE(std::equal(numbers, numbers + 4, info.fileVersion));
  EXPECT_TRUE(std::equal(numbers, numbers + 4, info.productVersion));
  EXPECT_EQ(info.table, "040904B0");
  EXPECT_EQ(info.strings,
            (std::map<std::string, std::string>{{"CompanyName", "Example Corp"},
                                                {"FileDescription", "Example App Setup"},
                                                {"FileVersion", "2.1.0-beta"},
                                                {"LegalCopyright", "\xC2\xA9 2027 Example Corp"},
                                                {"ProductName", "Example App"},
                                                {"ProductVersion", "2.1.0-beta"}}));
  EXPECT_EQ(info.language, kUsEnglish);
  EXPECT_EQ(info.codePage, 1200);
}

// Rewriting an identified stub again replaces its version resource instead of adding one, and
// without an icon keeps the one it has.
TEST_P(IdentifiedStubs, GivenAgainWithoutAnIconKeepItsIconAndReplaceTheVersion) {
  std::string error;
  Bytes once = IdentifiedStub(stub_, IcoFile(ThreeSizes(100)), ExampleIdentity(), &error);
  ASSERT_FALSE(once.empty()) << error;
  setupkit::ProgramIdentity other = {"Other", "", "3", ""};
  Bytes twice = IdentifiedStub(once, {}, other, &error);
  ASSERT_FALSE(twice.empty()) << error;
  std::vector<ResourceLeaf> leaves = ReadResourceLeaves(twice);
  EXPECT_EQ(CountOfType(leaves, kIcon), 3u);
  ASSERT_EQ(CountOfType(leaves, kVersion), 1u);
  VersionInfo info = ReadVersionInfo(Find(leaves, kVersion, 1)->data);
  EXPECT_EQ(info.strings, (std::map<std::string, std::string>{{"FileDescription", "Other Setup"},
                                                              {"FileVersion", "3"},
                                                              {"ProductName", "Other"},
                                                              {"ProductVersion", "3"}}));
  EXPECT_EQ(info.fileVersion[0], 3);
}

// The code, its data and the relocations keep their bytes; what lies before the resources keeps
// its addresses too. A large icon grows the resources past their page, so the relocations move
// in memory, and the directory and the image's size follow them.
TEST_P(IdentifiedStubs, KeepEveryByteThatRunsWhateverTheIconsSize) {
  struct Case {
    const char* label;
    std::vector<IcoImage> icon;
    bool relocationsMove;
  } cases[] = {{"one 32-pixel image in 16 colours", {{32, 32, 16, 1, 4, IconBitmap(32, 4)}}, false},
               {"three sizes with a large PNG", ThreeSizes(40000), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    Bytes out = IdentifiedStub(stub_, IcoFile(c.icon), ExampleIdentity(), &error);
    ASSERT_FALSE(out.empty()) << error;
    setupkit::PeImage a = setupkit::ParsePeImage(stub_), b = setupkit::ParsePeImage(out);
    ASSERT_TRUE(b.valid) << b.error;
    ASSERT_EQ(a.sections.size(), b.sections.size());
    bool afterResources = false;
    for (size_t i = 0; i < a.sections.size(); ++i) {
      const setupkit::PeSection &x = a.sections[i], &y = b.sections[i];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.characteristics, y.characteristics) << x.name;
      if (x.name == ".rsrc") {
        afterResources = true;
        EXPECT_EQ(x.virtualAddress, y.virtualAddress);
        continue;
      }
      EXPECT_EQ(x.virtualSize, y.virtualSize) << x.name;
      if (!afterResources) {
        EXPECT_EQ(x.virtualAddress, y.virtualAddress) << x.name;
      }
      ASSERT_LE(uint64_t{y.rawOffset} + y.rawSize, out.size()) << x.name;
      EXPECT_TRUE(Bytes(stub_.begin() + x.rawOffset, stub_.begin() + x.rawOffset + x.rawSize) ==
                  Bytes(out.begin() + y.rawOffset, out.begin() + y.rawOffset + y.rawSize))
          << x.name;
    }
    const setupkit::PeSection& reloc = b.sections.back();
    ASSERT_EQ(reloc.name, ".reloc");
    EXPECT_EQ(reloc.virtualAddress != a.sections.back().virtualAddress, c.relocationsMove);
    size_t optional = LeGet32(&out[0x3C]) + 24;
    EXPECT_EQ(LeGet32(&out[optional + 96 + 8 * 5]), reloc.virtualAddress);
    EXPECT_EQ(LeGet32(&out[optional + 56]),
              (reloc.virtualAddress + reloc.virtualSize + 0xFFF) & ~0xFFFu)
        << "SizeOfImage";
    EXPECT_EQ(LeGet32(&out[optional + 16]), LeGet32(&stub_[optional + 16])) << "entry point";
    EXPECT_EQ(b.importDlls, a.importDlls);
  }
}

TEST_P(IdentifiedStubs, CarryTheTrueImageChecksum) {
  std::string error;
  Bytes out = IdentifiedStub(stub_, IcoFile(ThreeSizes(777)), ExampleIdentity(), &error);
  ASSERT_FALSE(out.empty()) << error;
  EXPECT_EQ(StoredChecksum(out), ImageChecksum(out));
  EXPECT_NE(StoredChecksum(out), 0u);
}

INSTANTIATE_TEST_SUITE_P(Image, IdentifiedStubs, ::testing::ValuesIn(kStubs), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// setup.exe with its relocations laid out before its resources, in the file and in memory. Its
// resource tree is not rewritten for the new place: setup.exe's resources are all replaced.
Bytes RelocationsFirst(const Bytes& stub) {
  Bytes out = stub;
  size_t optional = LeGet32(&out[0x3C]) + 24;
  size_t table = optional + LeGet16(&out[LeGet32(&out[0x3C]) + 20]);
  size_t rsrc = table + 40 * 2, reloc = table + 40 * 3;
  uint32_t rsrcVa = LeGet32(&out[rsrc + 12]), rsrcRaw = LeGet32(&out[rsrc + 20]);
  uint32_t rsrcSize = LeGet32(&out[rsrc + 16]), relocSize = LeGet32(&out[reloc + 16]);
  uint32_t relocRaw = LeGet32(&out[reloc + 20]);
  for (size_t k = 0; k < 40; ++k) std::swap(out[rsrc + k], out[reloc + k]);
  uint32_t newRsrcVa = rsrcVa + ((LeGet32(&out[rsrc + 8]) + 0xFFF) & ~0xFFFu);
  LePut32(&out[rsrc + 12], rsrcVa);  // the relocations, now third
  LePut32(&out[rsrc + 20], rsrcRaw);
  LePut32(&out[reloc + 12], newRsrcVa);
  LePut32(&out[reloc + 20], rsrcRaw + relocSize);
  std::copy(stub.begin() + relocRaw, stub.begin() + relocRaw + relocSize, out.begin() + rsrcRaw);
  std::copy(stub.begin() + rsrcRaw, stub.begin() + rsrcRaw + rsrcSize,
            out.begin() + rsrcRaw + relocSize);
  LePut32(&out[optional + 96 + 8 * 2], newRsrcVa);
  LePut32(&out[optional + 96 + 8 * 5], rsrcVa);
  return out;
}

// Relocations that lie before the resources stay where they are when the resources grow.
TEST(IdentifiedStub, LeavesRelocationsBeforeTheResourcesWhereTheyAre) {
  Bytes stub = BuiltStub("setup.exe");
  if (stub.empty()) GTEST_SKIP() << "setup.exe is not built (cmake --build --preset win32)";
  Bytes swapped = RelocationsFirst(stub);
  std::string error;
  Bytes out = IdentifiedStub(swapped, IcoFile(ThreeSizes(40000)), ExampleIdentity(), &error);
  ASSERT_FALSE(out.empty()) << error;
  setupkit::PeImage before = setupkit::ParsePeImage(swapped), after = setupkit::ParsePeImage(out);
  ASSERT_TRUE(after.valid) << after.error;
  ASSERT_EQ(after.sections.size(), 4u);
  const setupkit::PeSection &x = before.sections[2], &y = after.sections[2];
  ASSERT_EQ(y.name, ".reloc");
  EXPECT_EQ(y.virtualAddress, x.virtualAddress);
  EXPECT_TRUE(Bytes(swapped.begin() + x.rawOffset, swapped.begin() + x.rawOffset + x.rawSize) ==
              Bytes(out.begin() + y.rawOffset, out.begin() + y.rawOffset + y.rawSize));
  size_t optional = LeGet32(&out[0x3C]) + 24;
  EXPECT_EQ(LeGet32(&out[optional + 96 + 8 * 5]), y.virtualAddress);
  EXPECT_EQ(CountOfType(ReadResourceLeaves(out), kIcon), 3u);
}

// Stubs the rewrite cannot take, each refused with the file's name and what to give instead.
TEST(IdentifiedStub, RefusesAStubItCannotRewriteSaying) {
  Bytes stub = BuiltStub("setup.exe");
  if (stub.empty()) GTEST_SKIP() << "setup.exe is not built (cmake --build --preset win32)";
  size_t optional = LeGet32(&stub[0x3C]) + 24;
  Bytes signedStub = stub;
  LePut32(&signedStub[optional + 96 + 8 * 4], static_cast<uint32_t>(stub.size()));
  LePut32(&signedStub[optional + 96 + 8 * 4 + 4], 8);
  Bytes noResources = stub;
  LePut32(&noResources[optional + 96 + 8 * 2], 0);
  Bytes overHeaders = stub;
  size_t table = optional + LeGet16(&stub[LeGet32(&stub[0x3C]) + 20]);
  LePut32(&overHeaders[table + 40 * 2 + 20], 0x100);
  struct Case {
    const char* label;
    Bytes stub;
    const char* message;
  } cases[] = {
      {"not a program", BytesOf("MZ but nothing more"), "setup.exe: not a PE image ("},
      {"a package already", Concat({stub, Filler(10)}),
       "setup.exe: holds 10 bytes after its image (is it a package already?); give the stub "
       "itself"},
      {"signed", signedStub, "setup.exe: is signed; rewrite the resources of the unsigned stub"},
      {"no resources", noResources, "setup.exe: has no resource section of its own"},
      {"resources over the headers", overHeaders,
       "setup.exe: its resources overlap its headers in the file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(IdentifiedStub(c.stub, {}, ExampleIdentity(), &error).empty()) << c.label;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.label << ": " << error;
  }
}

}  // namespace
