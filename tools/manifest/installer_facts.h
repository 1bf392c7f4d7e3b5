// What a deployment tool needs to know of an installer made by pack --files, read from the
// package itself: its product fields, its file's SHA-256, and the installer's command-line
// contract (its switches and the result codes it exits with), one table for every manifest.
#ifndef SETUPKIT_INSTALLER_FACTS_H
#define SETUPKIT_INSTALLER_FACTS_H

#include <string>
#include <vector>

#include "tools/package/outcome.h"
#include "tools/payload/payload_writer.h"

namespace setupkit {

struct InstallerFacts {
  std::string fileName;  // the installer's name without its folder ("example-setup.exe")
  std::string sha256;    // of the whole file, 64 upper-case hex digits
  PayloadFields fields;  // product, version, publisher, id, scope, arch as the engine reads them
  bool machine() const { return fields.scope == "machine"; }
  bool x64() const { return fields.arch == "x64"; }
};

// Reads the package at path: a package the bootstrap would refuse, or one without an
// installer's payload (no product), is refused with the file named and the fix.
Outcome ReadInstallerFacts(const std::string& path, InstallerFacts* facts);

// The installer's and uninstaller's exit statuses.
enum class ResultKind { kSuccess, kRestart, kFailure };
struct ResultCode {
  int code;
  const char* name;     // the log's result word ("installed", "cancelled", ...)
  const char* meaning;  // for a reader of the docs and of the manifests' tables
  ResultKind kind;
};
const std::vector<ResultCode>& ResultCodes();

// The command-line switches the engine takes, as a deployment tool passes them.
extern const char kSilentSwitch[];               // "/S"
extern const char kProgressSwitch[];             // "/P"
extern const char kLogSwitchPrefix[];            // "/LOG=" (the value may be quoted)
extern const char kInstallFolderSwitchPrefix[];  // "/DIR=" (anywhere on the line, quoted)

// The uninstall entry's key below HKLM or HKCU, and the registry view it is in on 64-bit
// Windows (32 or 64).
std::string UninstallKeyPath(const InstallerFacts& facts);  // "SOFTWARE\...\Uninstall\<id>"
std::string UninstallHive(const InstallerFacts& facts);     // "HKEY_LOCAL_MACHINE" or "..._USER"
int UninstallRegistryView(const InstallerFacts& facts);

// The installed uninstall.exe in the default folder, with environment variables of Windows
// ("%ProgramFiles%\Example App\uninstall.exe"); empty when the product's name is not a folder
// name as it stands (the engine then makes its own), so that only the entry knows the path.
std::string DefaultUninstallerPath(const InstallerFacts& facts);

}  // namespace setupkit

#endif
