// The fixture of the end-to-end runs of setup.exe: packs the sample engine behind it with
// setupkit and runs it in the case's directory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/cli_support.h"
#include "tests/support/test_files.h"

namespace e2e {

// A Windows path of exactly length characters: start, then folders of up to 60 characters
// (a host file name has at most 255 bytes), then end.
inline std::string PathOfLength(const std::string& start, size_t length, const std::string& end) {
  std::string path = start;
  while (path.size() + end.size() < length) {
    size_t room = length - end.size() - path.size();
    size_t folder = std::min<size_t>(60, room - 1);
    if (room - folder - 1 == 1) --folder;  // a rest of one would make an empty folder
    path += std::string(folder, 'd') + "\\";
  }
  return path + end;
}

struct PackOptions {
  std::string stub = "setup.exe";
  std::string engine = "sample_engine.dll";
  Bytes data = BytesOf("engine data \x01\x02 for the sample");
  std::string name;  // stored package name; empty: none
  bool hasName = false;
  uint32_t field2 = 0x2276C;
  bool noCheck = false;
};

class BootstrapRun : public e2e::CaseRun {
 protected:
  // Packs the sample engine (or options.engine) behind setup.exe into the case's directory.
  Bytes Pack(const PackOptions& options, const std::string& windowsPath) {
    std::vector<std::string> extra = {"--field2", std::to_string(options.field2)};
    if (options.hasName) extra.insert(extra.end(), {"--name", options.name});
    if (options.noCheck) extra.push_back("--no-check");
    ToolRun run = PackEngine(Host(windowsPath), options.stub, options.engine, options.data, extra);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return ReadFileBytes(Host(windowsPath));
  }

  // Runs program with the exact commandLine; the temporary directory is the case's unless
  // childEnvironment sets TMP.
  Outcome Run(const std::string& program, const std::string& commandLine,
              Environment childEnvironment = {}) {
    bool hasTemp = false;
    for (const auto& [name, value] : childEnvironment) hasTemp |= name == "TMP";
    if (!hasTemp) {
      childEnvironment.emplace_back("TMP", temp_);
      childEnvironment.emplace_back("TEMP", temp_);
    }
    return RunProgram(program, commandLine, childEnvironment, ReportPath(program, childEnvironment),
                      Host(directory_) + ".log");
  }

  // Packs engineFile, which setupkit would refuse, behind setup.exe and runs it.
  Outcome RunUncheckedEngine(const std::string& engineFile) {
    PackOptions options;
    options.engine = engineFile;
    options.noCheck = true;
    Pack(options, Program());
    return Run(Program(), "setup.exe");
  }

  // Where the sample engine writes: SAMPLE_ENGINE_REPORT, else beside the program (the tests
  // give stored names without directories, so the package lies beside it as well).
  static std::string ReportPath(const std::string& program, const Environment& environment) {
    for (const auto& [name, value] : environment)
      if (name == "SAMPLE_ENGINE_REPORT") return value;
    return program.substr(0, program.find_last_of('\\') + 1) + "engine-report.txt";
  }
};

}  // namespace e2e
