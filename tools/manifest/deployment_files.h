// What Intune and Chocolatey read of an installer: the command lines, the detection rule and
// the return codes (Intune), the package and its scripts (Chocolatey).
#ifndef SETUPKIT_DEPLOYMENT_FILES_H
#define SETUPKIT_DEPLOYMENT_FILES_H

#include <string>
#include <vector>

#include "tools/manifest/installer_facts.h"
#include "tools/manifest/winget_manifest.h"

namespace setupkit {

// intune.json (the properties as Graph's Win32 app takes them) and intune.txt (the same for a
// reader of the admin center's pages).
std::vector<ManifestFile> IntuneFiles(const InstallerFacts& facts);

// "example-app": a Chocolatey package id from the product's name (lower-case letters, digits and
// dashes), or from the id when the name has none of those.
std::string ChocolateyId(const InstallerFacts& facts);

// A PowerShell single-quoted string holding text exactly.
std::string PowerShellText(const std::string& text);

// <id>.nuspec, tools/chocolateyInstall.ps1 and tools/chocolateyUninstall.ps1; the installer is
// downloaded from options.url and checked against its SHA-256.
Outcome ChocolateyFiles(const InstallerFacts& facts, const ManifestOptions& options,
                        std::vector<ManifestFile>* files, std::vector<std::string>* warnings);

}  // namespace setupkit

#endif
