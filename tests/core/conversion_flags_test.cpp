// The flags of the exact narrowing of a wide path, for the ANSI code page of the system; under
// Wine the system's own conversion is asked whether it takes them.
#include "bootstrap/platform/win32/conversion_flags.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct FlagsCase {
  unsigned codePage;
  unsigned flags;
  int reportsStandIn;
};

TEST(NarrowingFlags, AreThoseTheCodePageAllows) {
  for (const FlagsCase& c :
       {FlagsCase{1252, kNoBestFitChars, 1}, FlagsCase{932, kNoBestFitChars, 1},
        FlagsCase{65001, kErrInvalidChars, 0}, FlagsCase{54936, kErrInvalidChars, 0},
        FlagsCase{65000, 0, 0}, FlagsCase{42, 0, 0}, FlagsCase{50220, 0, 0},
        FlagsCase{57011, 0, 0}}) {
    ConversionFlags flags = NarrowingFlags(c.codePage);
    EXPECT_EQ(flags.flags, c.flags) << c.codePage;
    EXPECT_EQ(flags.reportsStandIn, c.reportsStandIn) << c.codePage;
#ifdef _WIN32
    // The system converts a plain path with them: a refused flag fails the whole call.
    if (!IsValidCodePage(c.codePage)) continue;
    char narrow[64];
    BOOL inexact = FALSE;
    int converted = WideCharToMultiByte(c.codePage, flags.flags, L"C:\\TEMP\\x", -1, narrow,
                                        sizeof narrow, 0, flags.reportsStandIn ? &inexact : 0);
    EXPECT_GT(converted, 0) << c.codePage << ": error " << GetLastError();
    EXPECT_FALSE(inexact) << c.codePage;
#endif
  }
}

}  // namespace
