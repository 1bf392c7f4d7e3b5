// setupkit: builds setup packages and shows what the bootstrap sees in them. The work is done
// by setupkit_lib; this file only parses the command line and prints.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "setupkit/version.h"
#include "tools/cli/error_json.h"
#include "tools/cli/manifest_cli.h"
#include "tools/host/host_platform.h"
#include "tools/host/output_file.h"
#include "tools/package/package_reader.h"
#include "tools/package/package_writer.h"
#include "tools/payload/installer.h"
#include "tools/payload/payload_commands.h"

namespace {

bool wantsJson = false;  // --json was given: failures print a JSON object on stdout as well

int Report(const setupkit::Outcome& outcome) {
  if (!outcome.ok()) {
    std::cerr << "setupkit: " << outcome.error << "\n";
    if (wantsJson) std::cout << setupkit::ErrorJson(outcome);
  }
  return outcome.status;
}

int UsageError(const std::string& message) {
  std::cerr << "setupkit: " << message << "\nRun with --help for more information.\n";
  if (wantsJson)
    std::cout << setupkit::ErrorJson(setupkit::Outcome::Failure(setupkit::kExitUsage, message));
  return setupkit::kExitUsage;
}

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << "setupkit: warning: " << warning << "\n";
}

// A number option (EngineField2, a code page) is decimal, or hexadecimal after "0x"; anything
// else, a sign or an empty value included, is refused rather than read as something the author
// did not mean.
std::optional<uint32_t> ParseNumber(const std::string& text) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

struct Arguments {
  setupkit::PackOptions pack;
  std::string dataPath;
  std::string name;
  std::string nameCodePage;
  std::string field2;
  bool noCheck = false;
  std::string filesPath;    // pack --files DIR
  std::string licensePath;  // pack --license FILE
  std::string textsPath;    // pack --texts FILE
  std::string iconPath, copyright, sign;
  std::string wizardImagePath, headerImagePath;  // pack --wizard-image, --header-image
  setupkit::TreeOptions tree;
  setupkit::PayloadOptions payload;
  std::string encoder;
  bool extractFiles = false;
  unsigned threads = 0;
  std::string input;
  std::string output;
  bool json = false;
};

// Output file names must name something: an empty one fails only after all the work. The
// validator shows nothing in the help, where CLI11's ":FILE" would read as "must exist".
const CLI::Validator kNotEmpty(
    [](std::string& value) {
      return value.empty() ? std::string("the file name is empty") : std::string();
    },
    "");

// A file a command writes: made, or replaced when it is there.
CLI::Option* AddOutput(CLI::App* command, const std::string& name, std::string& path,
                       const std::string& what) {
  return command->add_option(name, path, what + " (made, or replaced when it exists)")
      ->required()
      ->check(kNotEmpty)
      ->type_name("PATH");
}

// pack --files and the installer's options: the data region holds the tree under DIR as a
// payload, with the product's fields in its header.
void AddInstallerOptions(CLI::App& pack, Arguments& a) {
  pack.add_option("--files", a.filesPath,
                  "Folder to install: its tree goes into the package as a payload");
  setupkit::PayloadFields& f = a.payload.fields;
  pack.add_option("--product", f.product,
                  "Product name, as the user sees it (needed by the install engine)");
  pack.add_option("--version", f.version,
                  "Product version such as 1.2.3 or 2.0-beta.1 (needed by the install engine)");
  pack.add_option("--publisher", f.publisher, "Publisher, shown in the list of installed programs");
  pack.add_option("--id", f.id,
                  "Name of the uninstall entry, a registry key's name (default: the product)");
  pack.add_option("--scope", f.scope,
                  "user (default: no elevation, setup-user.exe) or machine (setup-admin.exe)");
  pack.add_option("--arch", f.arch,
                  "x86 (default) or x64: the Program Files and registry view of a machine install");
  pack.add_option(
      "--shortcut", f.shortcuts,
      "A Start menu shortcut NAME=relative\\path.exe to a file of the tree (repeatable)");
  pack.add_option("--run", f.run,
                  "Program in the tree to offer to run after installing (relative\\path.exe)");
  pack.add_option("--license", a.licensePath,
                  "Licence the user accepts before installing: a UTF-8 text or RTF file")
      ->type_name("FILE");
  pack.add_option("--texts", a.textsPath,
                  "The installer's texts, added or replaced: a UTF-8 file of Key=text lines, "
                  "[de] and the like before a language's own")
      ->type_name("FILE");
  pack.add_option("--wizard-image", a.wizardImagePath,
                  "Picture at the left of the wizard's first and last pages: a BMP of 164 by 300 "
                  "pixels at 96 DPI")
      ->type_name("FILE");
  pack.add_option("--header-image", a.headerImagePath,
                  "Picture at the top right of the wizard's other pages: a BMP of 55 by 55 pixels "
                  "at 96 DPI")
      ->type_name("FILE");
  pack.add_option("--readme", f.readme,
                  "File in the tree to offer to open after installing (relative\\README.txt)");
  pack.add_option("--desktop-shortcut", f.desktopShortcuts,
                  "A desktop shortcut NAME=relative\\path.exe, offered as a choice (repeatable)");
  pack.add_option("--path", f.paths,
                  "A folder of the tree to add to the user's (or the machine's) Path "
                  "(relative\\bin; repeatable)");
  pack.add_option("--associate", f.associations,
                  "A file type opened by a program of the tree: "
                  ".ext=ProgId=Description=relative\\app.exe (repeatable)");
  pack.add_option("--protocol", f.protocols,
                  "A URL protocol opened by a program of the tree: name=relative\\app.exe "
                  "(repeatable)");
  pack.add_option("--component", f.components,
                  "A part the user may choose: ID=Title=relative\\folder[=optional|default|"
                  "required], the files under the folder (repeatable)");
  pack.add_option("--icon", a.iconPath,
                  "Icon file (.ico) of the installer and its uninstaller (default: the stub's)");
  pack.add_option("--copyright", a.copyright,
                  "LegalCopyright of the version resource of the installer and its uninstaller");
  pack.add_option("--sign", a.sign,
                  "Command that signs a file in place, {} standing for its path: run on the "
                  "engine DLL, the uninstaller and the installer, in that order");
}

// How the tree is compressed and walked: the defaults suit most trees.
void AddPayloadTuning(CLI::App& pack, Arguments& a) {
  pack.add_option("--level", a.payload.level, "LZMA level for --files, 0-9 (default 9)")
      ->check(CLI::Range(0, 9));
  pack.add_option("--threads", a.payload.threads,
                  "Compressing threads for --files (default: one per processor)");
  pack.add_option(
      "--memory", a.payload.memory,
      "Bytes the compressing threads may use (default: a quarter of the machine's memory)");
  pack.add_option("--block-size", a.payload.blockSize,
                  "Uncompressed bytes per block (default: from the level)")
      ->check(CLI::Range(uint32_t{4096}, uint32_t{256u << 20}));
  pack.add_option("--encoder", a.encoder,
                  "LZMA encoder: liblzma or reference (default: liblzma where built)")
      ->check(CLI::IsMember({"liblzma", "reference"}));
  pack.add_flag("--follow-links", a.tree.followLinks,
                "Pack what symbolic links lead to instead of refusing them");
}

void AddPack(CLI::App& app, Arguments& a) {
  CLI::App* pack = app.add_subcommand(
      "pack",
      "Make an installer of a folder (--files DIR --product NAME --version V -o setup.exe), or "
      "write a package of your own engine: stub, compressed engine, data, name, trailer");
  AddInstallerOptions(*pack, a);
  AddOutput(pack, "-o,--output", a.pack.outputPath, "Package to write");
  pack->add_option(
      "--stub", a.pack.stubPath,
      "Bootstrap program to put first (normally setup.exe; with --files: the stub for --scope)");
  pack->add_option(
      "--engine", a.pack.enginePath,
      "Setup engine: an i386 PE DLL exporting \"Setup\" (with --files: the install engine)");
  pack->add_option("--data", a.dataPath, "Engine data, stored after the engine stream");
  pack->add_option("--name", a.name,
                   "Stored package name (at most 200 bytes); outside ASCII only with "
                   "--name-codepage");
  pack->add_option("--name-codepage", a.nameCodePage,
                   "The ANSI code page of the installer's users (1252, 1251, 932, 65001 ...), to "
                   "store a --name outside ASCII in");
  pack->add_option("--field2", a.field2,
                   "Value of EngineField2: decimal, or hexadecimal after 0x (default 0)");
  pack->add_flag(
      "--no-check", a.noCheck,
      "Pack even a stub that is not an i386 PE GUI program or holds a package, and an engine "
      "that is not an i386 DLL exporting \"Setup\"");
  AddPayloadTuning(*pack, a);
  CLI::Option* files = pack->get_option("--files");
  files->excludes(pack->get_option("--data"));
  for (const char* name :
       {"--level",        "--threads",     "--memory",    "--block-size", "--encoder",
        "--follow-links", "--product",     "--version",   "--publisher",  "--id",
        "--scope",        "--arch",        "--run",       "--shortcut",   "--desktop-shortcut",
        "--path",         "--associate",   "--protocol",  "--component",  "--license",
        "--readme",       "--icon",        "--copyright", "--sign",       "--texts",
        "--wizard-image", "--header-image"})
    pack->get_option(name)->needs(files);
}

// The options of the package itself, as pack takes them with or without --files.
int ReadPackOptions(const CLI::App& pack, Arguments& a) {
  if (pack.count("--data")) a.pack.dataPath = a.dataPath;
  if (pack.count("--name")) a.pack.name = a.name;
  if (pack.count("--name-codepage")) {
    std::optional<uint32_t> codePage = ParseNumber(a.nameCodePage);
    if (!pack.count("--name"))
      return UsageError("--name-codepage: there is no --name to store in code page " +
                        a.nameCodePage);
    if (!codePage)
      return UsageError("--name-codepage: \"" + a.nameCodePage + "\" is not a code page number");
    a.pack.nameCodePage = *codePage;
  }
  if (pack.count("--field2")) {
    std::optional<uint32_t> value = ParseNumber(a.field2);
    if (!value)
      return UsageError(
          "--field2: \"" + a.field2 +
          "\" is not a number from 0 to 4294967295 (decimal, or hexadecimal after 0x)");
    a.pack.field2 = *value;
  }
  a.pack.check = !a.noCheck;
  a.pack.showProgress = true;
  return setupkit::kExitOk;
}

void PrintPackReport(std::ostream& out, const setupkit::PackOptions& options,
                     const setupkit::PackReport& report) {
  out << options.outputPath << ": " << report.fileSize << " bytes, engine " << report.engineSize
      << " bytes in a " << report.streamSize << "-byte stream at offset "
      << report.trailer.EngineOffset << " (after " << report.padding << " bytes of padding), data "
      << report.dataSize << " bytes\n";
}

int RunPack(const CLI::App& pack, Arguments& a) {
  // Without --files both parts are the author's to give; with it, the installer's are found.
  if (!pack.count("--files"))
    for (const char* option : {"--stub", "--engine"})
      if (!pack.count(option)) return UsageError(std::string(option) + " is required");
  if (int status = ReadPackOptions(pack, a); status != setupkit::kExitOk) return status;
  // The summary must not go into the package.
  std::ostream& out = setupkit::NamesStandardOutput(a.pack.outputPath) ? std::cerr : std::cout;
  std::vector<std::string> warnings;
  if (!pack.count("--files")) {
    setupkit::PackReport report;
    setupkit::Outcome outcome = setupkit::Pack(a.pack, &report, &warnings);
    PrintWarnings(warnings);
    if (outcome.ok()) PrintPackReport(out, a.pack, report);
    return Report(outcome);
  }
  if (a.encoder == "reference") a.payload.encoder = setupkit::LzmaEncoder::kReference;
  setupkit::PackFilesOptions options{
      a.filesPath,      a.tree,      a.payload, a.pack,      a.licensePath,
      a.iconPath,       a.copyright, a.sign,    a.textsPath, a.wizardImagePath,
      a.headerImagePath};
  setupkit::PackFilesReport report;
  setupkit::Outcome outcome = setupkit::PackFiles(options, &report, &warnings);
  PrintWarnings(warnings);
  if (outcome.ok()) {
    PrintPackReport(out, a.pack, report.pack);
    out << setupkit::PayloadReportText(report.payload);
    if (report.installer) out << setupkit::InstallerSummaryText(report);
  }
  return Report(outcome);
}

int RunInspect(const Arguments& a) {
  setupkit::InspectReport report;
  setupkit::Outcome outcome =
      setupkit::Inspect(a.input, setupkit::kDefaultExpandLimit, &report, true);
  if (!outcome.ok()) return Report(outcome);
  setupkit::PayloadSummary payload = setupkit::SummarizePayload(a.input);
  std::cout << (a.json ? setupkit::WithPayloadJson(setupkit::InspectJson(report), payload)
                       : setupkit::InspectText(a.input, report) +
                             setupkit::PayloadSummaryText(payload));
  // A damaged payload is a problem too: the engine would refuse it.
  return report.problems.empty() && payload.problem.empty() ? setupkit::kExitOk
                                                            : setupkit::kExitFailed;
}

int RunExtract(const Arguments& a) {
  if (a.extractFiles) return Report(setupkit::ExtractPayloadFiles(a.input, a.output, a.threads));
  std::vector<std::string> warnings;
  setupkit::Outcome outcome =
      setupkit::Extract(a.input, a.output, setupkit::kDefaultExpandLimit, &warnings);
  PrintWarnings(warnings);
  return Report(outcome);
}

CLI::App* FindCommand(CLI::App& app, const std::string& word) {
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    if (command->get_name() == word) return command;
  return nullptr;
}

int RunCommandLine(int argc, char** argv) {
  CLI::App app{
      "Make an installer of a folder: setupkit pack --files DIR --product NAME --version V -o "
      "setup.exe\n"
      "Also: build setup packages of your own engine, and show what the bootstrap sees in "
      "them.\n"
      "Exit status: 0 success, 1 the work failed (or inspect found problems), "
      "2 bad usage or no package in the file."};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("setupkit ") + SETUPKIT_VERSION_STRING,
                       "Print the version and exit");
  Arguments a;
  AddPack(app, a);

  CLI::App* inspect = app.add_subcommand(
      "inspect", "Show the trailer, the stored name and the engine of a package");
  inspect->add_option("file", a.input, "Package to read")->required();
  inspect->add_flag("--json", a.json,
                    "Print the report as JSON (a failure as {\"error\": ..., \"status\": ...})");

  CLI::App* extract = app.add_subcommand("extract", "Write the expanded engine of a package");
  extract->add_option("file", a.input, "Package to read")->required();
  AddOutput(extract, "-o,--output", a.output, "Engine file to write (with --files: the folder)");
  extract->add_flag("--files", a.extractFiles,
                    "Unpack the payload's files into the folder -o instead of the engine");
  extract
      ->add_option("--threads", a.threads,
                   "Decoding threads for --files (default: one per processor)")
      ->needs("--files");

  CLI::App* list = app.add_subcommand(
      "list", "List the files of a package's payload: path, size, time, SHA-256");
  list->add_option("file", a.input, "Package to read")->required();
  list->add_flag("--json", a.json, "Print the entries as a JSON array");

  CLI::App* compress = app.add_subcommand("compress", "Compress a file into one engine stream");
  compress->add_option("input", a.input, "File to compress")->required();
  AddOutput(compress, "output", a.output, "Stream to write");

  CLI::App* expand = app.add_subcommand("expand", "Expand one engine stream as the bootstrap does");
  expand->add_option("input", a.input, "Stream to expand")->required();
  AddOutput(expand, "output", a.output, "File to write");

  setupkit::ManifestArguments manifestArguments;
  CLI::App* manifest = setupkit::AddManifestCommand(app, &manifestArguments);

  app.add_subcommand("help", "Show this help, or a command's: help [COMMAND]")
      ->add_option("command", a.input, "Command to explain");

  for (int i = 1; i < argc; ++i) wantsJson |= std::strcmp(argv[i], "--json") == 0;
  if (argc > 1 && argv[1][0] != '-' && !FindCommand(app, argv[1]))
    return UsageError("unknown command \"" + std::string(argv[1]) + "\"");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(error.what());
  }

  if (app.got_subcommand("help")) {
    // As --help prints it; app.help() would show the help command's own, the one parsed.
    if (a.input.empty()) {
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      return setupkit::kExitOk;
    }
    CLI::App* command = FindCommand(app, a.input);
    if (!command || a.input == "help")
      return UsageError("help: unknown command \"" + a.input + "\"");
    std::cout << command->help(app.get_name());
    return setupkit::kExitOk;
  }
  if (app.got_subcommand("pack")) return RunPack(*app.get_subcommand("pack"), a);
  if (inspect->parsed()) return RunInspect(a);
  if (extract->parsed()) return RunExtract(a);
  if (list->parsed()) {
    std::string output;
    setupkit::Outcome outcome = setupkit::ListPayload(a.input, a.json, &output);
    std::cout << output;
    return Report(outcome);
  }
  if (manifest->parsed()) return Report(setupkit::RunManifestCommand(manifestArguments));
  if (compress->parsed()) return Report(setupkit::CompressFile(a.input, a.output));
  return Report(setupkit::ExpandFile(a.input, a.output, setupkit::kDefaultExpandLimit));
}

}  // namespace

int main(int argc, char** argv) {
  setupkit::UseBinaryStandardStreams();
  setupkit::HandleInterruptions();
  // The library reports failures as outcomes; what is left is running out of memory or the
  // like, which still deserves a message and the status of failed work.
  try {
    std::vector<std::string> arguments = setupkit::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    return RunCommandLine(static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::exception& error) {
    return Report(setupkit::Outcome::Failure(setupkit::kExitFailed, error.what()));
  }
}
