// The fixture of pack --files as an installer: the tool under test copied into a prefix of the
// case's own, with a stub for each scope and an engine made for it, and a small tree to pack.
#ifndef SETUP_TESTS_SETUPKIT_INSTALLER_CLI_SUPPORT_H
#define SETUP_TESTS_SETUPKIT_INSTALLER_CLI_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/cli_support.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_files.h"
#include "tools/pe/pe_image.h"

namespace installer_cli {

namespace fs = std::filesystem;

class InstallerCliTest : public testing::Test {
 protected:
  void SetUp() override {
    RequireToolUnderTest();
    if (HasFatalFailure() || IsSkipped()) return;
    fs::create_directories(dir_.Path("prefix/bin"));
    fs::create_directories(dir_.Path("prefix/share/setupkit"));
    const std::string tool = ToolUnderTestPath();
    settings_.copy = dir_.Path("prefix/bin/" + fs::path(tool).filename().string());
    fs::copy_file(tool, settings_.copy);
    fs::permissions(settings_.copy, fs::perms::owner_all, fs::perm_options::add);
    dir_.Write("prefix/share/setupkit/setup-user.exe", userStub_);
    dir_.Write("prefix/share/setupkit/setup-admin.exe", adminStub_);
    dir_.Write("prefix/share/setupkit/install_engine.dll", engine_);
    fs::create_directories(dir_.Path("tree/bin"));
    dir_.Write("tree/bin/app.exe", Filler(3000));
    dir_.Write("tree/readme.txt", BytesOf("Read me.\r\n"));
  }

  // At level 1: these cases are about the parts and the fields, not the compression.
  ToolRun Pack(std::vector<std::string> options) {
    std::vector<std::string> args = {"pack", "--files", dir_.Path("tree"),     "--level",
                                     "1",    "-o",      dir_.Path("setup.exe")};
    args.insert(args.end(), options.begin(), options.end());
    return RunSetupkit(args, settings_);
  }

  // What inspect --json says of the package, by the host tool.
  nlohmann::json Inspect() {
    ToolRun run = RunHostSetupkit({"inspect", dir_.Path("setup.exe"), "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  }

  // Whether the package begins with stub: every byte of it but the CheckSum field, which pack
  // fills in.
  bool BeginsWith(const std::string& path, const Bytes& stub) {
    Bytes bytes = ReadFileBytes(path);
    if (bytes.size() < stub.size()) return false;
    const uint64_t checksum = setupkit::ParsePeImage(stub).checksumOffset;
    for (size_t i = 0; i < stub.size(); ++i)
      if (bytes[i] != stub[i] && !(checksum != 0 && i >= checksum && i < checksum + 4))
        return false;
    return true;
  }

  ScratchDir dir_;
  RunSettings settings_;
  const Bytes userStub_ = BuildGuiProgram(1024);
  const Bytes adminStub_ = BuildGuiProgram(2048);
  const Bytes engine_ = BuildPeImage();
};

}  // namespace installer_cli

#endif
