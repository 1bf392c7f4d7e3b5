#include "bootstrap/core/command_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A double-byte code page's lead bytes (0x81 to 0x9F and 0xE0 to 0xFC).
int DoubleByteLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
int NoLeadBytes(unsigned char) { return 0; }

struct TailCase {
  const char* name;
  std::string line;
  std::string tail;
  LeadBytePredicate lead = NoLeadBytes;
};

class CommandTailCases : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailCases, PassesOverTheProgramNameAndTheBlanks) {
  const TailCase& c = GetParam();
  const char* line = c.line.c_str();
  const char* tail = FindCommandTail(line, c.lead);
  ASSERT_GE(tail, line);
  ASSERT_LE(tail, line + c.line.size()) << "never past the terminator";
  EXPECT_EQ(std::string(tail), c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, CommandTailCases,
    testing::Values(TailCase{"NoArguments", "setup.exe", ""},
                    TailCase{"OneArgument", "setup.exe /s", "/s"},
                    TailCase{"TabsAndATrailingBlank", "setup.exe\t\t-x y ", "-x y "},
                    TailCase{"QuotedNameThenBlank", "\"C:\\Disk 1\\setup.exe\" /s", "/s"},
                    TailCase{"QuotedNameThenArgumentDirectly", "\"C:\\Disk 1\\setup.exe\"/s", "/s"},
                    TailCase{"MissingClosingQuote", "\"C:\\Disk 1\\setup.exe /s", ""},
                    TailCase{"LeadingBlankMeansAnEmptyName", "  setup.exe /s", "setup.exe /s"},
                    TailCase{"QuoteInsideAnUnquotedName", "set\"up.exe /s \"x\"", "/s \"x\""},
                    TailCase{"HighBytesBelongToTheName", "se\xE9tup.exe\xA0 /s", "/s"},
                    TailCase{"ControlBytesAreBlanks", "setup.exe\x01\x1F\x20/s", "/s"},
                    TailCase{"TrailByteOfQuoteDoesNotEndTheName", "\"C:\\\x81\"\\setup.exe\" /s",
                             "/s", DoubleByteLead},
                    TailCase{"WithoutLeadBytesTheTrailByteEndsIt", "\"C:\\\x81\"\\setup.exe\" /s",
                             "\\setup.exe\" /s"},
                    TailCase{"LeadByteBeforeTheTerminator", "\"C:\\\x81", "", DoubleByteLead},
                    TailCase{"EmptyLine", "", ""}, TailCase{"OnlyAQuote", "\"", ""}),
    [](const testing::TestParamInfo<TailCase>& info) { return info.param.name; });

}  // namespace
