// The order of product versions, and which texts pack takes as one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setupkit/version_order.h"

namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Each comes before the next; every pair of the chain is checked both ways, so that a rule that
// holds for neighbours but breaks the order further apart is caught too.
const std::vector<const char*> kAscending = {
    "0.9",
    "1.0-0",
    "1.0-2",
    "1.0-10",
    "1.0-alpha",
    "1.0-alpha.1",
    "1.0-alpha.beta",
    "1.0-beta",
    "1.0-beta.2",
    "1.0-beta.11",
    "1.0-rc.1",
    "1.0",
    "1.0.1-alpha",
    "1.0.1",
    "1.2",
    "1.10-RC",
    "1.10-rc",
    "1.10",
    "2-beta",
    "2",
    "10.0",
};

TEST(VersionOrder, ChainAscends) {
  for (size_t i = 0; i < kAscending.size(); ++i)
    for (size_t j = 0; j < kAscending.size(); ++j)
      EXPECT_EQ(Sign(SetupKitCompareVersions(kAscending[i], kAscending[j])),
                i < j ? -1 : (i > j ? 1 : 0))
          << kAscending[i] << " vs " << kAscending[j];
}

struct Same {
  const char* a;
  const char* b;
};

TEST(VersionOrder, EqualWhereOnlyTheWritingDiffers) {
  for (const Same& c : {
           Same{"2", "2.0.0"},          // missing parts are 0
           Same{"1.02", "1.2"},         // numbers by value
           Same{"1.0+build.5", "1.0"},  // the build tag has no say
           Same{"1.0+a", "1.0+b"},
           Same{"1-beta+x", "1.0.0-beta"},  // both rules at once
           Same{"1.0-beta.01", "1.0-beta.1"},
           Same{"", "0"},
       }) {
    EXPECT_EQ(SetupKitCompareVersions(c.a, c.b), 0) << c.a << " vs " << c.b;
    EXPECT_EQ(SetupKitCompareVersions(c.b, c.a), 0) << c.b << " vs " << c.a;
  }
}

// Versions an older packer never refused still compare as they did: a number part's text after
// its digits in ASCII order.
TEST(VersionOrder, UncheckedTextKeepsItsOrder) {
  EXPECT_GT(SetupKitCompareVersions("1.0b", "1.0a"), 0);
  EXPECT_GT(SetupKitCompareVersions("1.0a", "1.0"), 0);
  EXPECT_LT(SetupKitCompareVersions("", "0.1"), 0);
}

struct CheckCase {
  const char* text;
  const char* problem;  // a part of the problem, null when the text is a version
};

TEST(VersionCheck, TakesVersionsAndNamesWhatIsWrong) {
  for (const CheckCase& c : {
           CheckCase{"7", nullptr},
           CheckCase{"1.10.3.4.5", nullptr},
           CheckCase{"1.0-beta", nullptr},
           CheckCase{"1.0-beta.2", nullptr},
           CheckCase{"2.1.0-rc.1+20240101", nullptr},
           CheckCase{"1.0+build-7.x", nullptr},
           CheckCase{"1.0-x-y--z", nullptr},
           CheckCase{"", "empty"},
           CheckCase{"1.2b", "numbers joined by single dots"},
           CheckCase{"1.2.", "numbers joined by single dots"},
           CheckCase{"1..2", "numbers joined by single dots"},
           CheckCase{"-1", "numbers joined by single dots"},
           CheckCase{"v1.0", "numbers joined by single dots"},
           CheckCase{"1.0-", "pre-release tag"},
           CheckCase{"1.0-beta..2", "pre-release tag"},
           CheckCase{"1.0-beta.", "pre-release tag"},
           CheckCase{"1.0-b\xc3\xa9ta", "pre-release tag"},
           CheckCase{"1.0-beta_2", "pre-release tag"},
           CheckCase{"1.0+", "build tag"},
           CheckCase{"1.0+a+b", "build tag"},
           CheckCase{"1.0+a-b.", "build tag"},
           CheckCase{"1.0 beta", "numbers joined by single dots"},
       }) {
    const char* problem = SetupKitCheckVersion(c.text);
    if (!c.problem) {
      EXPECT_EQ(problem, nullptr) << c.text << ": " << problem;
    } else {
      ASSERT_NE(problem, nullptr) << c.text;
      EXPECT_NE(std::string(problem).find(c.problem), std::string::npos)
          << c.text << ": " << problem;
    }
  }
}

}  // namespace
