// The Windows Package Manager's multi-file manifest (version, installer, defaultLocale) of an
// installer, in the manifest schema's version kWingetManifestVersion.
#ifndef SETUPKIT_WINGET_MANIFEST_H
#define SETUPKIT_WINGET_MANIFEST_H

#include <string>
#include <vector>

#include "tools/manifest/installer_facts.h"
#include "tools/package/outcome.h"

namespace setupkit {

extern const char kWingetManifestVersion[];  // "1.10.0"

// A file a manifest command writes: its name inside the folder given (may hold one '/'), and
// its text.
struct ManifestFile {
  std::string name;
  std::string text;
};

struct ManifestOptions {
  std::string url;          // where users download the installer from (https://...)
  std::string packageId;    // Publisher.Product; empty: from the publisher and the product
  std::string license;      // empty: a placeholder, with a warning
  std::string description;  // a short description; empty: the product's name, with a warning
};

// "Publisher.Product": the publisher's and product's names without what an identifier's part
// may not hold (blanks, dots, \ / : * ? " < > |); empty when either is left empty.
std::string DerivedPackageId(const PayloadFields& fields);
// Why id is not a package identifier (two to eight parts of 1 to 32 characters joined by
// dots), or empty.
std::string PackageIdProblem(const std::string& id);

// A YAML scalar that reads back as text exactly: double-quoted, JSON's escapes.
std::string YamlText(const std::string& text);

// The three files; a failure names the option to give.
Outcome WingetManifest(const InstallerFacts& facts, const ManifestOptions& options,
                       std::vector<ManifestFile>* files, std::vector<std::string>* warnings);

}  // namespace setupkit

#endif
