// The engine's own finding of the tail in the wide command line: the same tail setup.exe hands
// over, with the letters its code page lacks.
#include "engines/install/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WideTailCase {
  const char* name;
  std::wstring line;
  std::wstring tail;
};

class WideTail : public testing::TestWithParam<WideTailCase> {};

TEST_P(WideTail, PassesOverTheProgramNameAndTheBlanks) {
  const WideTailCase& c = GetParam();
  const wchar_t* line = c.line.c_str();
  const wchar_t* tail = FindCommandTailW(line);
  ASSERT_GE(tail, line);
  ASSERT_LE(tail, line + c.line.size()) << "never past the terminator";
  EXPECT_EQ(std::wstring(tail), c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, WideTail,
    testing::Values(
        WideTailCase{"NoTail", L"setup.exe", L""},
        WideTailCase{"NoTailButBlanks", L"setup.exe \t ", L""},
        WideTailCase{"OneSwitch", L"setup.exe /S", L"/S"},
        WideTailCase{"TabsAndATrailingBlank", L"setup.exe\t\t/S /D=C:\\a b ", L"/S /D=C:\\a b "},
        WideTailCase{"QuotedNameWithSpaces", L"\"C:\\Disk 1\\setup.exe\" /S", L"/S"},
        WideTailCase{"QuotedNameThenSwitchDirectly", L"\"C:\\Disk 1\\setup.exe\"/S", L"/S"},
        WideTailCase{"QuotesInTheTailStay", L"setup.exe /LOG=\"C:\\a b\\x.log\"",
                     L"/LOG=\"C:\\a b\\x.log\""},
        WideTailCase{"MissingClosingQuote", L"\"C:\\Disk 1\\setup.exe /S", L""},
        WideTailCase{"LeadingBlankMeansAnEmptyName", L"  setup.exe /S", L"setup.exe /S"},
        WideTailCase{"QuoteInsideAnUnquotedName", L"set\"up.exe /S \"x\"", L"/S \"x\""},
        WideTailCase{"ControlCharactersAreBlanks", L"setup.exe\x01\x1F /S", L"/S"},
        // A letter that is two bytes in a double-byte code page is one unit here.
        WideTailCase{"NonAsciiNameAndTail", L"\"C:\\\x30A2\x30D7\x30EA\\setup.exe\" /D=C:\\\x30A2",
                     L"/D=C:\\\x30A2"},
        WideTailCase{"NonAsciiUnquotedName", L"\x0141\x00F3d\x017A.exe\x00A0x /S", L"/S"},
        WideTailCase{"EmptyLine", L"", L""}, WideTailCase{"OnlyAQuote", L"\"", L""}),
    [](const testing::TestParamInfo<WideTailCase>& info) { return info.param.name; });

}  // namespace
