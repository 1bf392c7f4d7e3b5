#include "tools/manifest/installer_facts.h"

#include <cstdio>
#include <vector>

#include "kit/payload/payload_format.h"
#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/package/package_reader.h"
#include "tools/payload/payload_commands.h"

namespace setupkit {

const char kSilentSwitch[] = "/S";
const char kProgressSwitch[] = "/P";
const char kLogSwitchPrefix[] = "/LOG=";
const char kInstallFolderSwitchPrefix[] = "/DIR=";

namespace {

Outcome Sha256OfFile(const std::string& path, std::string* hex) {
  std::string error;
  InputFile input = OpenInput(path, &error);
  if (!input) return Outcome::Failure(kExitFailed, error);
  SkpSha256 sha;
  if (!SkpSha256Start(&sha))
    return Outcome::Failure(kExitFailed, path + ": cannot start a SHA-256 (out of memory?)");
  std::vector<unsigned char> buffer(1 << 20);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), input.get())) > 0)
    SkpSha256Add(&sha, buffer.data(), got);
  if (std::ferror(input.get())) {
    SkpSha256Free(&sha);
    return Outcome::Failure(kExitFailed, FileError(path, "cannot read it: " + ErrnoText(errno)));
  }
  unsigned char digest[32];
  SkpSha256End(&sha, digest);
  SkpSha256Free(&sha);
  static const char kDigits[] = "0123456789ABCDEF";
  hex->clear();
  for (unsigned char byte : digest) {
    *hex += kDigits[byte >> 4];
    *hex += kDigits[byte & 15];
  }
  return Outcome::Success();
}

}  // namespace

Outcome ReadInstallerFacts(const std::string& path, InstallerFacts* facts) {
  InspectReport report;
  Outcome outcome = Inspect(path, kDefaultExpandLimit, &report);
  if (!outcome.ok()) return outcome;
  if (!report.problems.empty())
    return Outcome::Failure(kExitFailed, path + ": the bootstrap would refuse this package (" +
                                             report.problems.front() +
                                             "); run setupkit inspect on it, and pack it again");
  PayloadSummary payload = SummarizePayload(path);
  if (!payload.problem.empty())
    return Outcome::Failure(kExitFailed, path + ": its payload is damaged: " + payload.problem);
  if (!payload.present || payload.fields.product.empty() || payload.fields.version.empty())
    return Outcome::Failure(kExitUsage,
                            path +
                                ": not an installer: its payload has no product and version; "
                                "make it with setupkit pack --files DIR --product NAME "
                                "--version X.Y");
  facts->fields = payload.fields;
  facts->fileName = path.substr(NameStart(path));
  return Sha256OfFile(path, &facts->sha256);
}

const std::vector<ResultCode>& ResultCodes() {
  static const std::vector<ResultCode> kCodes = {
      {0, "installed", "installed (the uninstaller: uninstalled)", ResultKind::kSuccess},
      {1602, "cancelled", "cancelled by the user, or a silent run that could not go on",
       ResultKind::kFailure},
      {1603, "failed", "failed; the log's last line names the file or folder and the fix",
       ResultKind::kFailure},
      {1618, "another install running", "another install of the same id is running; retry later",
       ResultKind::kFailure},
      {1638, "newer version installed",
       "a newer version is installed; the downgrade was refused (/ALLOWDOWNGRADE allows it)",
       ResultKind::kFailure},
      {3010, "restart needed", "installed; Windows must restart to finish", ResultKind::kRestart},
  };
  return kCodes;
}

std::string UninstallKeyPath(const InstallerFacts& facts) {
  return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + facts.fields.id;
}

std::string UninstallHive(const InstallerFacts& facts) {
  return facts.machine() ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

int UninstallRegistryView(const InstallerFacts& facts) {
  // A machine install writes HKLM through a 32-bit process: the 32-bit view, unless the
  // package asks for x64. HKCU's uninstall entries are one for both views.
  return facts.machine() && facts.x64() ? 64 : 32;
}

std::string DefaultUninstallerPath(const InstallerFacts& facts) {
  const std::string& product = facts.fields.product;
  // A name Windows takes as it stands is the folder's; otherwise the engine changes it.
  if (product.find_first_of("/\\") != std::string::npos ||
      SkpPathProblem(product.data(), product.size()))
    return std::string();
  std::string base = !facts.machine() ? "%LOCALAPPDATA%\\Programs"
                     : facts.x64()    ? "%ProgramW6432%"
                                      : "%ProgramFiles%";
  return base + "\\" + product + "\\uninstall.exe";
}

}  // namespace setupkit
