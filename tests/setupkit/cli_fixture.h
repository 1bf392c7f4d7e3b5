// The fixture of the tests of the built setupkit: a scratch directory and a sound package in it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tools/package/package_writer.h"

// A path fragment as the tool under test writes it in a message.
inline std::string Shown(const std::string& text) {
  return ToolRunsOnWindows() ? ToolPath(text) : text;
}

class SetupkitCliTest : public testing::Test {
 protected:
  void SetUp() override { RequireToolUnderTest(); }

  // A sound package: small stub, synthetic engine, 1000 bytes of data, the name "data.pkg".
  std::string MakePackage(const std::string& name = "good.exe", bool storedName = true) {
    setupkit::PackOptions options;
    options.stubPath = dir_.Write("stub.exe", BuildGuiProgram(1000));
    options.enginePath = dir_.Write("engine.dll", engine_);
    options.dataPath = dir_.Write("data.bin", Filler(1000, 40));
    if (storedName) options.name = std::string("data.pkg");
    options.outputPath = dir_.Path(name);
    setupkit::Outcome outcome = setupkit::Pack(options, nullptr);
    EXPECT_TRUE(outcome.ok()) << outcome.error;
    return options.outputPath;
  }
  ScratchDir dir_;
  const Bytes engine_ = BuildPeImage();
};
