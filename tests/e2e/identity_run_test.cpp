// A stub given an author's icon and version resource runs as the stub it was made from: the
// same calls, the same hand-over, and its manifest still read (the engine sees Windows 10).
#include <gtest/gtest.h>

#include "tests/e2e/bootstrap_run.h"
#include "tests/e2e/harness.h"
#include "tests/support/identified_stub.h"
#include "tests/support/test_files.h"

namespace {

using e2e::BootstrapRun;

// An icon large enough that the resources outgrow their page and the relocations move.
TEST_F(BootstrapRun, IdentifiedStubRunsAsTheStubItWasMadeFrom) {
  std::string error;
  Bytes icon = IcoFile({{16, 16, 0, 1, 32, IconBitmap(16, 32)},
                        {32, 32, 0, 1, 32, IconBitmap(32, 32)},
                        {0, 0, 0, 1, 32, IconPng(20000)}});
  Bytes stub = IdentifiedStub(ReadFileBytes(e2e::Paths().stub("setup-user.exe")), icon,
                              ExampleIdentity(), &error);
  ASSERT_FALSE(stub.empty()) << error;
  std::string stubPath = Host(In("identified-stub.exe"));
  WriteFileBytes(stubPath, stub);

  e2e::PackOptions options;
  options.stub = stubPath;
  std::string program = Program();
  Pack(options, program);
  e2e::Outcome outcome = Run(program, "\"" + program + "\" /s -v");
  SCOPED_TRACE(outcome.Describe());
  EXPECT_EQ(outcome.launch.exitCode, 0);
  EXPECT_EQ(outcome.calls, e2e::StubEngineRan(NormalEnginePath()));
  EXPECT_EQ(outcome.report["package_path"], program);
  EXPECT_EQ(outcome.report["command_tail"], "/s -v");
  EXPECT_EQ(outcome.report["engine_offset"], std::to_string(stub.size()));
  EXPECT_EQ(outcome.report["windows_version"], "10.0") << "the manifest is still read";
  EXPECT_EQ(e2e::DirectoryEntries(Host(Temp())), std::vector<std::string>{});
}

}  // namespace
