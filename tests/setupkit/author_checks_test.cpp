// What pack and inspect tell an author before a user meets it: stored names outside ASCII, and
// engines that import DLLs Windows does not have.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/package/stored_name.h"
#include "tools/pe/imports.h"

namespace {

struct NameCase {
  const char* name;
  std::string text;  // as the command line gives it: UTF-8
  std::optional<uint32_t> codePage;
  std::string stored;   // the bytes stored, when accepted
  const char* refusal;  // part of the reason, or nullptr when accepted
};

class SetupkitStoredName : public testing::TestWithParam<NameCase> {};

TEST_P(SetupkitStoredName, IsAsciiOrConvertedExactlyIntoTheCodePageGiven) {
  std::string bytes = "untouched";
  std::string refusal = setupkit::EncodeStoredName(GetParam().text, GetParam().codePage, &bytes);
  if (GetParam().refusal) {
    EXPECT_TRUE(Contains(refusal, GetParam().refusal)) << refusal;
  } else {
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(bytes, GetParam().stored);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupkitStoredName,
    testing::Values(
        NameCase{"Ascii", "data.pkg", std::nullopt, "data.pkg", nullptr},
        NameCase{"AsciiWithACodePage", "data.pkg", 932, "data.pkg", nullptr},
        NameCase{"NonAsciiWithoutACodePage",
                 "donn\xC3\xA9"
                 "es.pkg",
                 std::nullopt, "",
                 "holds characters outside ASCII. setup.exe hands the engine the stored bytes as a "
                 "path in the ANSI code page of the user's Windows, so name that code page with "
                 "--name-codepage"},
        NameCase{"WesternEuropean",
                 "donn\xC3\xA9"
                 "es.pkg",
                 1252,
                 "donn\xE9"
                 "es.pkg",
                 nullptr},
        NameCase{"Cyrillic", "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.pkg", 1251,
                 "\xE4\xE0\xED\xED\xFB\xE5.pkg", nullptr},
        NameCase{"Japanese", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.pkg", 932,
                 "\x83\x66\x81\x5B\x83\x5E.pkg", nullptr},
        NameCase{"Utf8CodePage",
                 "donn\xC3\xA9"
                 "es.pkg",
                 65001,
                 "donn\xC3\xA9"
                 "es.pkg",
                 nullptr},
        // No best fit: "é" is not stored as "e" or "?" in a code page that lacks it.
        NameCase{"CharacterTheCodePageLacks",
                 "donn\xC3\xA9"
                 "es.pkg",
                 1251, "",
                 "\"donn\xC3\xA9"
                 "es.pkg\" cannot be written in code page 1251: \"\xC3\xA9\" (U+00E9) "
                 "has no character of its own there"},
        NameCase{"EmojiInAnAnsiCodePage", "\xF0\x9F\x93\xA6.pkg", 1252, "", "(U+1F4E6)"},
        NameCase{"NotAnAnsiCodePage",
                 "donn\xC3\xA9"
                 "es.pkg",
                 437, "", "--name-codepage takes an ANSI code page of Windows (874, 932"},
        NameCase{"NotUtf8",
                 "donn\xE9"
                 "es.pkg",
                 1252, "", "is not UTF-8 text"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(SetupkitStoredName, TellsWellFormedUtf8AndShowsBytesInHex) {
  for (const char* good :
       {"", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xA6", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(setupkit::IsValidUtf8(good)) << setupkit::HexBytes(good);
  // A lone continuation, an overlong form, a surrogate, past U+10FFFF, a cut sequence.
  for (const char* bad :
       {"\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"})
    EXPECT_FALSE(setupkit::IsValidUtf8(bad)) << setupkit::HexBytes(bad);
  EXPECT_EQ(setupkit::HexBytes("d\xE9\x00!"), "64E9");
  EXPECT_EQ(setupkit::HexBytes(std::string("d\xE9\x00!", 4)), "64E90021");
}

TEST(SetupkitImports, FlagsEveryDllThatWindowsDoesNotHaveOnce) {
  PeSpec spec;
  spec.imports = {"KERNEL32.dll",       "libstdc++-6.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
                  "libgcc_s_dw2-1.dll", "msvcrt.dll",      "ext-ms-win-ntuser-window-l1-1-0.dll",
                  "LIBSTDC++-6.DLL",    "MSVCR120.dll",    "libwinpthread-1.dll",
                  "USER32.dll"};
  EXPECT_EQ(setupkit::ForeignImports(setupkit::ParsePeImage(BuildPeImage(spec))),
            (std::vector<std::string>{"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "MSVCR120.dll",
                                      "libwinpthread-1.dll"}));
  std::string text = setupkit::ForeignImportText("libstdc++-6.dll");
  EXPECT_TRUE(Contains(text, "libstdc++-6.dll, which is not one of Windows' own DLLs")) << text;
  EXPECT_TRUE(Contains(text, "Link the engine statically")) << text;
}

}  // namespace
