#include "tools/payload/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/host/install_parts.h"
#include "tools/host/output_file.h"
#include "tools/payload/payload_commands.h"
#include "tools/payload/product_fields.h"

namespace setupkit {

namespace {

// What the options leave out of an installer: the install engine, and the stub for the scope.
Outcome ChooseParts(const PackFilesOptions& options, PackFilesReport* report) {
  report->stubPath = options.pack.stubPath;
  report->enginePath = options.pack.enginePath;
  std::vector<std::string> folders;
  std::string error;
  if (report->enginePath.empty()) {
    const PayloadFields& f = options.payload.fields;
    if (f.product.empty() || f.version.empty())
      return Outcome::Failure(
          kExitUsage, "--files without --engine makes an installer: give --product and --version");
    folders = DefaultPartFolders();
    report->enginePath = FindPart(InstallEngineName(), "--engine", folders, &error);
    if (report->enginePath.empty()) return Outcome::Failure(kExitFailed, "--files: " + error);
    report->installer = true;
  }
  if (report->stubPath.empty()) {
    if (folders.empty()) folders = DefaultPartFolders();
    report->stubPath =
        FindPart(StubNameForScope(options.payload.fields.scope), "--stub", folders, &error);
    if (report->stubPath.empty()) return Outcome::Failure(kExitFailed, "--files: " + error);
  }
  return Outcome::Success();
}

// Reproducible builds: SOURCE_DATE_EPOCH, when set, is every entry's time.
Outcome FixedTime(TreeOptions* tree) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (tree->fixedTime || !epoch) return Outcome::Success();
  char* end = nullptr;
  long long seconds = std::strtoll(epoch, &end, 10);
  if (!*epoch || *end)
    return Outcome::Failure(
        kExitUsage, "SOURCE_DATE_EPOCH: \"" + std::string(epoch) + "\" is not a number of seconds");
  tree->fixedTime = seconds;
  return Outcome::Success();
}

// Packs the tree under folder into a new temporary file beside nextTo (the package being
// written), named in *payloadPath; the caller removes it. The fields are judged against the
// tree (shortcuts name its files) before any work, and *fields gets them as written.
Outcome WriteFolderPayload(const std::string& folder, const TreeOptions& tree,
                           const PayloadOptions& options, const std::string& nextTo,
                           std::string* payloadPath, PayloadReport* report, PayloadFields* fields) {
  std::vector<TreeEntry> entries;
  std::string error;
  if (!ReadTree(folder, tree, &entries, &error)) return Outcome::Failure(kExitFailed, error);
  PayloadOptions checked = options;
  std::string problem = CheckProductFields(&checked.fields, entries);
  if (!problem.empty()) return Outcome::Failure(kExitUsage, problem);
  *fields = checked.fields;
  FILE* out = CreateTemporaryBeside(nextTo, payloadPath, &error);
  if (!out) return Outcome::Failure(kExitFailed, FileError(DirectoryOf(nextTo), error));
  bool written = WritePayload(entries, checked, out, report, &error);
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = "cannot write the payload: " + ErrnoText(errno);
  }
  if (!written) return Outcome::Failure(kExitFailed, folder + ": " + error);
  return Outcome::Success();
}

std::string Quoted(const std::string& text) {
  return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

std::string DefaultFolder(const PayloadFields& f) {
  if (f.scope != "machine") return "%LOCALAPPDATA%\\Programs\\" + f.product;
  return (f.arch == "x64" ? "%ProgramW6432%\\" : "%ProgramFiles%\\") + f.product;
}

}  // namespace

std::string StubNameForScope(const std::string& scope) {
  return scope == "machine" ? "setup-admin.exe" : "setup-user.exe";
}

Outcome PackFiles(const PackFilesOptions& options, PackFilesReport* report,
                  std::vector<std::string>* warnings) {
  *report = PackFilesReport();
  report->outputPath = options.pack.outputPath;
  Outcome outcome = ChooseParts(options, report);
  TreeOptions tree = options.tree;
  if (outcome.ok()) outcome = FixedTime(&tree);
  if (!outcome.ok()) return outcome;
  PackOptions pack = options.pack;
  pack.stubPath = report->stubPath;
  pack.enginePath = report->enginePath;
  std::string payloadPath;
  // Removed however this ends, an exception included.
  struct Remove {
    std::string* path;
    ~Remove() {
      if (!path->empty()) RemoveTemporary(*path);
    }
  } removePayload{&payloadPath};
  outcome = WriteFolderPayload(options.folder, tree, options.payload, pack.outputPath, &payloadPath,
                               &report->payload, &report->fields);
  if (outcome.ok()) {
    pack.dataPath = payloadPath;
    outcome = Pack(pack, &report->pack, warnings);
  }
  return outcome;
}

std::string InstallerSummaryText(const PackFilesReport& report) {
  const PayloadFields& f = report.fields;
  const bool machine = f.scope == "machine";
  std::ostringstream out;
  out << "installer:     " << f.product << " " << f.version;
  if (!f.publisher.empty()) out << " by " << f.publisher;
  out << "\nuninstall id:  " << f.id << "\n"
      << "scope:         " << f.scope
      << (machine ? ", for all users: asks for elevation" : ", for this user: no elevation") << " ("
      << report.stubPath.substr(NameStart(report.stubPath)) << ")\n"
      << "installs into: " << DefaultFolder(f) << " (/D=path for another)\n";
  for (const std::string& shortcut : f.shortcuts)
    out << "shortcut:      " << shortcut << " (Start menu)\n";
  for (const std::string& shortcut : f.desktopShortcuts)
    out << "desktop:       " << shortcut << " (a choice; /NODESKTOP skips it)\n";
  if (!f.run.empty()) out << "offers to run: " << f.run << "\n";
  for (const std::string& path : f.paths)
    out << "adds to Path:  " << path
        << (machine ? " (the machine's Path)\n" : " (the user's Path)\n");
  for (const std::string& association : f.associations)
    out << "opens files:   " << association << "\n";
  for (const std::string& protocol : f.protocols) out << "opens URLs:    " << protocol << "\n";
  for (const std::string& component : f.components)
    out << "component:     " << component << " (/COMPONENTS=id,... chooses)\n";
  const std::string program = report.outputPath.substr(NameStart(report.outputPath));
  out << "size:          " << report.pack.fileSize << " bytes\n"
      << "silent:        " << Quoted(program) << " /S\n";
  return out.str();
}

}  // namespace setupkit
