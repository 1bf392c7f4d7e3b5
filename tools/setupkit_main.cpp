// setupkit: builds setup packages and shows what the bootstrap sees in them. The work is done
// by setupkit_lib; this file only parses the command line and prints.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "tools/host_platform.h"
#include "tools/package_reader.h"
#include "tools/package_writer.h"

namespace {

int Report(const setupkit::Outcome& outcome) {
  if (!outcome.ok()) std::cerr << "setupkit: " << outcome.error << "\n";
  return outcome.status;
}

struct Arguments {
  setupkit::PackOptions pack;
  std::string dataPath;
  std::string name;
  bool noCheck = false;
  std::string input;
  std::string output;
  bool json = false;
};

void AddPack(CLI::App& app, Arguments& a) {
  CLI::App* pack = app.add_subcommand("pack", "Write a package: stub, compressed engine, data, name, trailer");
  pack->add_option("--stub", a.pack.stubPath, "Bootstrap program to put first (normally setup.exe)")->required();
  pack->add_option("--engine", a.pack.enginePath, "Setup engine: an i386 PE DLL exporting \"Setup\"")->required();
  pack->add_option("--data", a.dataPath, "Engine data, stored after the engine stream");
  pack->add_option("--name", a.name, "Stored package name (at most 200 bytes)");
  pack->add_option("--field2", a.pack.field2, "Value of EngineField2 (default 0)");
  pack->add_flag("--no-check", a.noCheck, "Pack the engine even if it is not an i386 DLL exporting \"Setup\"");
  pack->add_option("-o,--output", a.pack.outputPath, "Package to write")->required();
}

int RunPack(const CLI::App& pack, Arguments& a) {
  if (pack.count("--data")) a.pack.dataPath = a.dataPath;
  if (pack.count("--name")) a.pack.name = a.name;
  a.pack.checkEngine = !a.noCheck;
  setupkit::PackReport report;
  setupkit::Outcome outcome = setupkit::Pack(a.pack, &report);
  if (outcome.ok())
    std::cout << a.pack.outputPath << ": " << report.fileSize << " bytes, engine " << report.engineSize
              << " bytes in a " << report.streamSize << "-byte stream at offset "
              << report.trailer.EngineOffset << " (after " << report.padding << " bytes of padding)\n";
  return Report(outcome);
}

int RunInspect(const Arguments& a) {
  setupkit::InspectReport report;
  setupkit::Outcome outcome = setupkit::Inspect(a.input, setupkit::kDefaultExpandLimit, &report);
  if (!outcome.ok()) return Report(outcome);
  std::cout << (a.json ? setupkit::InspectJson(report) : setupkit::InspectText(a.input, report));
  return report.problems.empty() ? setupkit::kExitOk : setupkit::kExitFailed;
}

int RunExtract(const Arguments& a) {
  std::vector<std::string> warnings;
  setupkit::Outcome outcome =
      setupkit::Extract(a.input, a.output, setupkit::kDefaultExpandLimit, &warnings);
  for (const std::string& warning : warnings) std::cerr << "setupkit: warning: " << warning << "\n";
  return Report(outcome);
}

bool IsCommand(CLI::App& app, const std::string& word) {
  for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    if (command->get_name() == word) return true;
  return false;
}

int RunCommandLine(int argc, char** argv) {
  CLI::App app{"Build setup packages and show what the bootstrap sees in them.\n"
               "Exit status: 0 success, 1 the work failed (or inspect found problems), "
               "2 bad usage or no package in the file."};
  app.require_subcommand(1);
  Arguments a;
  AddPack(app, a);

  CLI::App* inspect = app.add_subcommand("inspect", "Show the trailer, the stored name and the engine of a package");
  inspect->add_option("file", a.input, "Package to read")->required();
  inspect->add_flag("--json", a.json, "Print the report as JSON");

  CLI::App* extract = app.add_subcommand("extract", "Write the expanded engine of a package");
  extract->add_option("file", a.input, "Package to read")->required();
  extract->add_option("-o,--output", a.output, "Engine file to write")->required();

  CLI::App* compress = app.add_subcommand("compress", "Compress a file into one engine stream");
  compress->add_option("input", a.input, "File to compress")->required();
  compress->add_option("output", a.output, "Stream to write")->required();

  CLI::App* expand = app.add_subcommand("expand", "Expand one engine stream as the bootstrap does");
  expand->add_option("input", a.input, "Stream to expand")->required();
  expand->add_option("output", a.output, "File to write")->required();

  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("setupkit: ") + error.what() + "\nRun with --help for more information.\n";
  });
  if (argc > 1 && argv[1][0] != '-' && !IsCommand(app, argv[1])) {
    std::cerr << "setupkit: unknown command \"" << argv[1] << "\"\nRun with --help for more information.\n";
    return setupkit::kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int status = app.exit(error);
    return status == 0 ? setupkit::kExitOk : setupkit::kExitUsage;
  }

  if (app.got_subcommand("pack")) return RunPack(*app.get_subcommand("pack"), a);
  if (inspect->parsed()) return RunInspect(a);
  if (extract->parsed()) return RunExtract(a);
  if (compress->parsed()) return Report(setupkit::CompressFile(a.input, a.output));
  return Report(setupkit::ExpandFile(a.input, a.output, setupkit::kDefaultExpandLimit));
}

}  // namespace

int main(int argc, char** argv) {
  setupkit::UseBinaryStandardStreams();
  // The library reports failures as outcomes; what is left is running out of memory or the
  // like, which still deserves a message and the status of failed work.
  try {
    return RunCommandLine(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "setupkit: " << error.what() << "\n";
    return setupkit::kExitFailed;
  }
}
