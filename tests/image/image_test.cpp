// What the built setup.exe must be as a file: small, a 32-bit GUI program hardened by the
// loader's flags, importing the system's DLLs alone, with one icon and no other resource.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>

#include "package/trailer.h"
#include "tests/support/test_files.h"
#include "tools/pe_image.h"

namespace {

using setupkit::PeImage;
using setupkit::PeResource;

enum : uint32_t {
  kMaximumSize = 8192,
  kSubsystemGui = 2,
  kFileExecutable = 0x0002,
  kFile32BitMachine = 0x0100,
  kDynamicBase = 0x0040,
  kNxCompatible = 0x0100,
  kSectionExecute = 0x20000000,
  kSectionWrite = 0x80000000,
  kResourceIcon = 3,
  kResourceIconGroup = 14,
  kIconGroupId = 101,
  kLanguageUsEnglish = 0x0409,
};

uint16_t ReadLittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

class SetupImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(SETUP_EXE_PATH))
      GTEST_SKIP() << SETUP_EXE_PATH << " is not built (cmake --build --preset win32)";
    bytes_ = ReadFileBytes(SETUP_EXE_PATH);
    image_ = setupkit::ParsePeImage(bytes_);
    ASSERT_TRUE(image_.valid) << image_.error;
  }

  std::vector<const PeResource*> ResourcesOfType(uint32_t type) const {
    std::vector<const PeResource*> found;
    for (const PeResource& resource : image_.resources)
      if (resource.type == type) found.push_back(&resource);
    return found;
  }

  Bytes bytes_;
  PeImage image_;
};

TEST_F(SetupImage, IsAtMost8KiB) { EXPECT_LE(bytes_.size(), kMaximumSize); }

// A package cut short brings the program's own image into the 20,480 bytes searched; a plain
// copy of the signature there would be taken for a trailer.
TEST_F(SetupImage, HoldsNoCopyOfTheSignature) {
  EXPECT_EQ(std::search(bytes_.begin(), bytes_.end(), PackageSignature, PackageSignature + kSignatureSize),
            bytes_.end());
}

TEST_F(SetupImage, IsA32BitGuiProgramWithDynamicBaseAndNx) {
  EXPECT_EQ(image_.machine, setupkit::kMachineI386);
  EXPECT_FALSE(image_.isDll);
  EXPECT_EQ(image_.characteristics & (kFileExecutable | kFile32BitMachine),
            kFileExecutable | kFile32BitMachine);
  EXPECT_EQ(image_.subsystem, kSubsystemGui);
  EXPECT_EQ(image_.dllCharacteristics & kDynamicBase, kDynamicBase);
  EXPECT_EQ(image_.dllCharacteristics & kNxCompatible, kNxCompatible);
}

TEST_F(SetupImage, ImportsOnlyKernel32User32AndMsvcrt) {
  std::vector<std::string> imports = image_.importDlls;
  for (std::string& name : imports)
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  std::sort(imports.begin(), imports.end());
  EXPECT_EQ(imports, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll", "user32.dll"}));
}

TEST_F(SetupImage, HasNoSectionBothWritableAndExecutable) {
  for (const setupkit::PeSection& section : image_.sections) {
    EXPECT_NE(section.characteristics & (kSectionWrite | kSectionExecute),
              kSectionWrite | kSectionExecute)
        << section.name;
  }
}

// One icon group 101 holding one 32 by 32 image in 16 colours, both in US English, and no
// resource of any other type: no dialog, menu, string table or version record.
TEST_F(SetupImage, HasOneIconGroupWithOne32x32SixteenColourImageAndNothingElse) {
  for (const PeResource& resource : image_.resources) {
    EXPECT_TRUE(resource.type == kResourceIcon || resource.type == kResourceIconGroup)
        << "resource of type " << resource.type;
    EXPECT_EQ(resource.language, kLanguageUsEnglish) << "resource of type " << resource.type;
  }
  auto groups = ResourcesOfType(kResourceIconGroup);
  auto icons = ResourcesOfType(kResourceIcon);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(groups[0]->name, static_cast<uint32_t>(kIconGroupId));

  // The group: reserved, type 1 (icon), count, then 14-byte entries.
  const Bytes& group = groups[0]->data;
  ASSERT_EQ(group.size(), 6u + 14u);
  EXPECT_EQ(ReadLittleEndian16(&group[2]), 1);
  EXPECT_EQ(ReadLittleEndian16(&group[4]), 1);
  const uint8_t* entry = &group[6];
  EXPECT_EQ(entry[0], 32) << "width";
  EXPECT_EQ(entry[1], 32) << "height";
  EXPECT_EQ(entry[2], 16) << "colours";
  EXPECT_EQ(ReadLittleEndian32(entry + 8), icons[0]->data.size()) << "image size";
  EXPECT_EQ(ReadLittleEndian16(entry + 12), icons[0]->name) << "image id";

  // The image: a bitmap header whose height counts the colour and the mask rows.
  const Bytes& icon = icons[0]->data;
  ASSERT_GE(icon.size(), 40u);
  EXPECT_EQ(ReadLittleEndian32(&icon[0]), 40u);
  EXPECT_EQ(ReadLittleEndian32(&icon[4]), 32u);
  EXPECT_EQ(ReadLittleEndian32(&icon[8]), 64u);
  EXPECT_EQ(ReadLittleEndian16(&icon[14]), 4) << "bits per pixel";
}

}  // namespace
