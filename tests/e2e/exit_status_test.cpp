// The exit status under Wine: setup.exe exits with 0 whatever its engine does; the stubs that
// pack --files uses exit with the result an engine reports through the kit, and with 0 for an
// engine written for the bare contract, whatever its Setup returns. Every run cleans up alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/bootstrap_run.h"
#include "tests/e2e/harness.h"

namespace {

struct ExitCase {
  const char* label;
  const char* stub;
  const char* engine;
  int code;    // what the engine is told to report or to return
  int status;  // the exit status expected
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.label; }

class ExitStatus : public e2e::BootstrapRun, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatus, IsTheReportedResultFromStubsOnly) {
  const ExitCase& c = GetParam();
  e2e::PackOptions options;
  options.stub = c.stub;
  options.engine = c.engine;
  std::string program = Program();
  Pack(options, program);
  e2e::Outcome outcome = Run(program, "\"" + program + "\" " + std::to_string(c.code));
  SCOPED_TRACE(outcome.Describe());
  EXPECT_EQ(outcome.launch.exitCode, c.status);
  EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), std::vector<std::string>{})
      << "the engine file is left";
}

INSTANTIATE_TEST_SUITE_P(
    E2e, ExitStatus,
    ::testing::Values(
        ExitCase{"setup_exe_reporting", "setup.exe", "result_engine.dll", 1638, 0},
        ExitCase{"user_stub_reporting", "setup-user.exe", "result_engine.dll", 1638, 1638},
        ExitCase{"admin_stub_reporting", "setup-admin.exe", "result_engine.dll", 3010, 3010},
        ExitCase{"user_stub_reporting_success", "setup-user.exe", "result_engine.dll", 0, 0},
        ExitCase{"setup_exe_bare", "setup.exe", "bare_result_engine.dll", 1603, 0},
        ExitCase{"user_stub_bare", "setup-user.exe", "bare_result_engine.dll", 1603, 0},
        ExitCase{"admin_stub_bare", "setup-admin.exe", "bare_result_engine.dll", 424242, 0},
        ExitCase{"user_stub_sample", "setup-user.exe", "sample_engine.dll", 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
