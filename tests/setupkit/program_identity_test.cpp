// An author's icon file and product texts as the version resource and the icon group take them:
// what is read, and each file or text refused with what is wrong and the fix.
#include <gtest/gtest.h>

#include "tests/support/identified_stub.h"
#include "tests/support/resource_reader.h"
#include "tools/pe/icon_file.h"
#include "tools/pe/version_resource.h"

namespace {

using setupkit::IconImage;
using setupkit::ProgramIdentity;

TEST(IconFile, ReadsEveryImageAsStoredAndFillsInWhatTheDirectoryLeavesOut) {
  Bytes bitmap = IconBitmap(16, 4), png = IconPng(500);
  std::vector<IconImage> icon;
  std::string error;
  ASSERT_TRUE(setupkit::ReadIconFile(
      "icon.ico", IcoFile({{16, 16, 16, 0, 0, bitmap}, {0, 0, 0, 1, 32, png}}), &icon, &error))
      << error;
  ASSERT_EQ(icon.size(), 2u);
  EXPECT_EQ(icon[0].planes, 1);
  EXPECT_EQ(icon[0].bitCount, 4) << "taken from the bitmap's header";
  EXPECT_EQ(icon[0].colours, 16);
  EXPECT_TRUE(icon[0].data == bitmap);
  EXPECT_EQ(icon[1].width, 0);
  EXPECT_TRUE(icon[1].data == png);

  Bytes group = setupkit::IconGroupResource(icon, 1);
  ASSERT_EQ(group.size(), 6u + 2 * 14u);
  EXPECT_EQ(LeGet16(&group[6 + 12]), 1);
  EXPECT_EQ(LeGet16(&group[6 + 14 + 12]), 2);
  EXPECT_EQ(LeGet32(&group[6 + 14 + 8]), png.size());
}

TEST(IconFile, RefusesWhatIsNoIconOrTooLargeSaying) {
  Bytes one = IcoFile({{32, 32, 0, 1, 32, IconBitmap(32, 32)}});
  Bytes outside = one;
  LePut32(&outside[6 + 12], 4000);
  std::vector<IcoImage> many(setupkit::kMaxIconImages + 1, {16, 16, 0, 1, 4, IconBitmap(16, 4)});
  struct Case {
    const char* label;
    Bytes file;
    const char* message;
  } cases[] = {
      {"empty",
       {},
       "icon.ico: not an icon file (no icon header); save the icon again as an .ico file"},
      {"a bitmap file", BytesOf("BM6\x0c\0\0\0\0\0\0"),
       "icon.ico: not an icon file (no icon header)"},
      {"a cursor", IcoFile({{32, 32, 0, 1, 32, IconBitmap(32, 32)}}, 2),
       "icon.ico: a cursor, not an icon"},
      {"another type", IcoFile({}, 7), "icon.ico: not an icon file (type 7)"},
      {"no image", IcoFile({}), "icon.ico: holds no image"},
      {"directory cut", Bytes(one.begin(), one.begin() + 12),
       "icon.ico: cut short: its directory lists 1 images but the file ends within it"},
      {"image outside", outside,
       "icon.ico: image 1 (32x32) lies outside the file (4264 bytes at 4000 of 4286); save the "
       "icon again as an .ico file"},
      {"neither bitmap nor PNG", IcoFile({{0, 0, 0, 1, 32, Filler(300)}}),
       "icon.ico: image 1 (256x256) is neither a bitmap nor a PNG"},
      {"too many images", IcoFile(many),
       "icon.ico: holds 33 images, more than the 32 an installer's icon may; keep the sizes "
       "Windows "
       "shows (16 to 256 pixels)"},
      {"too many bytes", IcoFile({{0, 0, 0, 1, 32, IconPng(setupkit::kMaxIconBytes + 1)}}),
       "icon.ico: its images take more than the 1024 KiB an installer's icon may; store the large "
       "sizes as PNG and drop the sizes Windows does not show"},
  };
  for (const Case& c : cases) {
    std::vector<IconImage> icon;
    std::string error;
    EXPECT_FALSE(setupkit::ReadIconFile("icon.ico", c.file, &icon, &error)) << c.label;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.label << ": " << error;
    EXPECT_TRUE(icon.empty()) << c.label;
  }
}

TEST(VersionResource, TakesTheNumbersFromTheDottedNumericPrefix) {
  struct Case {
    const char* version;
    uint16_t numbers[4];
  } cases[] = {
      {"1", {1, 0, 0, 0}},         {"2.1.0-beta", {2, 1, 0, 0}},
      {"1.2.3.4.5", {1, 2, 3, 4}}, {"10.0.19041.65535", {10, 0, 19041, 65535}},
      {"v1.2", {0, 0, 0, 0}},      {"3..4", {3, 0, 0, 0}},
      {"7.x", {7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint16_t numbers[4];
    std::string error;
    ASSERT_TRUE(setupkit::VersionNumbers(c.version, numbers, &error)) << c.version << error;
    EXPECT_TRUE(std::equal(numbers, numbers + 4, c.numbers)) << c.version;
  }
  uint16_t numbers[4];
  std::string error;
  EXPECT_FALSE(setupkit::VersionNumbers("1.65536", numbers, &error));
  EXPECT_EQ(error,
            "version 1.65536: part 2 is above 65535, the largest a Windows file version holds");
}

TEST(VersionResource, WritesTheTextsInUtf16AndLeavesOutTheEmptyOptionalOnes) {
  std::string error;
  ProgramIdentity identity = {"Łódź \xF0\x9F\x93\xA6", "", "1.0", ""};
  VersionInfo info = ReadVersionInfo(setupkit::VersionResource(identity, &error));
  ASSERT_TRUE(info.valid) << error;
  EXPECT_EQ(info.strings,
            (std::map<std::string, std::string>{{"FileDescription", "Łódź \xF0\x9F\x93\xA6 Setup"},
                                                {"FileVersion", "1.0"},
                                                {"ProductName", "Łódź \xF0\x9F\x93\xA6"},
                                                {"ProductVersion", "1.0"}}));
}

TEST(VersionResource, RefusesATextItCannotHoldSaying) {
  struct Case {
    const char* label;
    ProgramIdentity identity;
    std::string message;
  } cases[] = {
      {"no product", {"", "Corp", "1.0", ""}, "the product is empty; give the installer's product"},
      {"no version", {"App", "Corp", "", ""}, "the version is empty; give the installer's version"},
      {"too long",
       {"App", std::string(setupkit::kMaxIdentityText + 1, 'c'), "1.0", ""},
       "the company is 1025 characters long, more than the 1024 a version resource keeps; "
       "shorten it"},
      {"number too large",
       {"App", "", "99999", ""},
       "version 99999: part 1 is above 65535, the largest a Windows file version holds"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(setupkit::VersionResource(c.identity, &error).empty()) << c.label;
    EXPECT_EQ(error, c.message) << c.label;
  }
}

}  // namespace
