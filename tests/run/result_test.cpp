// The stubs' run (built with SETUP_EXIT_WITH_RESULT) over the scripted platform: the exit status
// is the result the engine reports, 0 for an engine that reports none, and 1603 when the engine
// never ran; the report is taken after Setup and before the unload.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/run/run_fixture.h"

namespace run_test {
namespace {

struct ResultCase {
  const char* name;
  std::function<void()> script;
  int status;
  bool asked;  // "SetupKitResult" looked up
};

class StubResult : public Run, public testing::WithParamInterface<ResultCase> {};

TEST_P(StubResult, ExitsWithTheReportedResult) {
  GetParam().script();
  EXPECT_EQ(RunBootstrap(&instance_, "/S"), GetParam().status);
  EXPECT_EQ(Fake().openStreams, 0);
  if (GetParam().asked) {
    ExpectOrder(
        {"GetProcAddress Setup", "Call", "GetProcAddress SetupKitResult", "FreeLibrary", "Delete"});
  } else {
    EXPECT_FALSE(Called("GetProcAddress SetupKitResult"));
  }
  EXPECT_EQ(Called("Result"), GetParam().asked && Fake().reportsResult);
  if (Called("Result")) ExpectOrder({"GetProcAddress SetupKitResult", "Result", "FreeLibrary"});
}

void Reports(int code) {
  Fake().reportsResult = true;
  Fake().reportedResult = code;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StubResult,
    testing::Values(ResultCase{"Installed", [] { Reports(0); }, 0, true},
                    ResultCase{"Cancelled", [] { Reports(1602); }, 1602, true},
                    ResultCase{"Failed", [] { Reports(1603); }, 1603, true},
                    ResultCase{"AnotherRunning", [] { Reports(1618); }, 1618, true},
                    ResultCase{"RestartNeeded", [] { Reports(3010); }, 3010, true},
                    ResultCase{"AnyOtherValue", [] { Reports(-7); }, -7, true},
                    // An engine written for the bare contract: no export, whatever Setup returned.
                    ResultCase{"NoReport", [] {}, 0, true},
                    ResultCase{"NoSetupExport",
                               [] {
                                 Reports(0);
                                 Fake().hasSetup = false;
                               },
                               1603, false},
                    ResultCase{"LoadFailed",
                               [] {
                                 Reports(0);
                                 Fake().loadFails = true;
                               },
                               1603, false},
                    ResultCase{"NoTrailer",
                               [] {
                                 Reports(0);
                                 Fake().unopenable.insert(Fake().modulePath);
                               },
                               1603, false}),
    [](const testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace run_test
