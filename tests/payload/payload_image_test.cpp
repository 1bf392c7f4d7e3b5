// The wizard's pictures: the one rule pack checks a file by and the reader checks the field by
// again, so that Windows, handed the header and the rows, reads nothing past the bytes.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "kit/payload/payload_format.h"
#include "tests/payload/payload_fixture.h"
#include "tests/support/bitmap_builder.h"

namespace {

void Put32(std::string* file, size_t at, uint32_t value) {
  LePut32(reinterpret_cast<unsigned char*>(&(*file)[at]), value);
}

// A 32-bit picture whose short header names its colour masks after it.
std::string WithMasks(uint32_t red) {
  std::string file = bitmap::File(4, 4, 32);
  file.insert(bitmap::kInfoEnd, std::string(12, '\0'));
  Put32(&file, bitmap::kOffBits, bitmap::kInfoEnd + 12);
  Put32(&file, bitmap::kCompression, 3);
  Put32(&file, bitmap::kInfoEnd, red);
  Put32(&file, bitmap::kInfoEnd + 4, 0xFF00);
  Put32(&file, bitmap::kInfoEnd + 8, 0xFF);
  return file;
}

TEST(PayloadImage, TheRuleTakesWhatWindowsDrawsAndRefusesTheRest) {
  struct Case {
    const char* label;
    std::function<std::string()> file;
    const char* problem;  // a part of the reason; null when the picture is fine
    uint32_t pixels;      // where the rows start, for a fine picture
  };
  const Case cases[] = {
      {"24 bits", [] { return bitmap::File(164, 300, 24); }, nullptr, 54},
      {"32 bits, top-down", [] { return bitmap::File(55, 55, 32, 0, 0, true); }, nullptr, 54},
      {"8 bits with its colour table", [] { return bitmap::File(7, 3, 8); }, nullptr, 54 + 1024},
      {"32 bits with the plain masks", [] { return WithMasks(0xFF0000); }, nullptr, 66},
      {"32 bits with other masks", [] { return WithMasks(0xF800); }, "masks", 0},
      {"a PNG", [] { return std::string("\x89PNG\r\n\x1a\n") + std::string(60, '\0'); },
       "not a Windows bitmap", 0},
      {"the header alone", [] { return bitmap::File(2, 2, 24).substr(0, 40); },
       "not a Windows bitmap", 0},
      {"a core header of 12 bytes",
       [] {
         std::string f = bitmap::File(2, 2, 24);
         Put32(&f, 14, 12);
         return f;
       },
       "header is of a kind", 0},
      {"one byte short of its rows",
       [] {
         std::string f = bitmap::File(9, 9, 24);
         f.pop_back();
         return f;
       },
       "ends before its pixels", 0},
      {"rows that start past the end",
       [] {
         std::string f = bitmap::File(2, 2, 24);
         Put32(&f, bitmap::kOffBits, 0xFFFFFFF0u);
         return f;
       },
       "ends before its pixels", 0},
      {"an image size stated past the end",
       [] {
         std::string f = bitmap::File(2, 2, 24);
         Put32(&f, bitmap::kSizeImage, 17);
         return f;
       },
       "ends before its pixels", 0},
      {"rows inside the colour table",
       [] {
         std::string f = bitmap::File(2, 2, 8);
         Put32(&f, bitmap::kOffBits, bitmap::kInfoEnd);
         return f;
       },
       "overlap", 0},
      {"a colour table of 257",
       [] {
         std::string f = bitmap::File(2, 2, 8);
         Put32(&f, bitmap::kColours, 257);
         return f;
       },
       "256 colours", 0},
      {"run-length compressed",
       [] {
         std::string f = bitmap::File(2, 2, 8);
         Put32(&f, bitmap::kCompression, 1);
         return f;
       },
       "compressed", 0},
      {"16 bits", [] { return bitmap::File(2, 2, 16); }, "8, 24 or 32 bits", 0},
      {"two planes",
       [] {
         std::string f = bitmap::File(2, 2, 24);
         f[bitmap::kPlanes] = 2;
         return f;
       },
       "8, 24 or 32 bits", 0},
      {"no width", [] { return bitmap::File(0, 2, 24); }, "empty", 0},
      {"1025 pixels wide", [] { return bitmap::File(1025, 1, 24); }, "1024 pixels", 0},
      {"the most negative height",
       [] {
         std::string f = bitmap::File(2, 2, 24);
         Put32(&f, bitmap::kHeight, 0x80000000u);
         return f;
       },
       "empty", 0},
      {"larger than 6 MB", [] { return bitmap::File(2, 2, 24) + std::string(6u << 20, '\0'); },
       "6 MB", 0},
  };
  for (const Case& c : cases) {
    const std::string file = c.file();
    SkpImage image = {0, 0, 0, 0};
    const char* problem =
        SkpImageProblem(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &image);
    if (!c.problem) {
      EXPECT_EQ(problem, nullptr) << c.label << ": " << problem;
      EXPECT_EQ(image.header, 14u) << c.label;
      EXPECT_EQ(image.pixels, c.pixels) << c.label;
      EXPECT_GT(image.width, 0) << c.label;
      EXPECT_GT(image.height, 0) << c.label;
    } else {
      ASSERT_NE(problem, nullptr) << c.label;
      EXPECT_NE(std::string(problem).find(c.problem), std::string::npos)
          << c.label << ": " << problem;
    }
  }
}

// A picture field that breaks the rule (written by something other than pack) is no picture:
// the payload opens, its other picture and its fields as they were.
TEST(PayloadImage, APictureThatBreaksTheRuleIsNoPicture) {
  ScratchTree tree;
  tree.AddFile("a.txt", TextBytes(10, 1));
  setupkit::PayloadOptions options;
  options.fields.product = "Example";
  options.fields.wizardImage = bitmap::File(4, 4, 24);
  Put32(&options.fields.wizardImage, bitmap::kOffBits, 0xFFFFFFF0u);
  options.fields.headerImage = bitmap::File(4, 4, 32);
  MemorySource source{PackTree(tree.root(), options)};
  PayloadHandle payload = OpenMemory(&source);
  ASSERT_TRUE(payload);
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload.get());
  EXPECT_STREQ(info->Product, "Example");
  EXPECT_EQ(info->WizardImage.Bitmap, nullptr);
  EXPECT_EQ(info->WizardImage.Pixels, nullptr);
  EXPECT_NE(info->HeaderImage.Bitmap, nullptr);
  EXPECT_EQ(info->HeaderImage.Width, 4);
}

}  // namespace
