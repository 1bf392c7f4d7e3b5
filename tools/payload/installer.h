// pack --files in one call: the tree under a folder written as a payload and packed as a
// package's data. Without an engine or a stub, what is made is an installer: the install engine
// and the stub for the scope, found beside the tool (tools/host/install_parts.h).
#ifndef SETUPKIT_INSTALLER_H
#define SETUPKIT_INSTALLER_H

#include <string>
#include <vector>

#include "tools/package/outcome.h"
#include "tools/package/package_writer.h"
#include "tools/payload/payload_writer.h"

namespace setupkit {

struct PackFilesOptions {
  std::string folder;  // the tree to pack
  TreeOptions tree;    // without a fixed time, SOURCE_DATE_EPOCH gives one when it is set
  PayloadOptions payload;
  PackOptions pack;         // an empty stubPath or enginePath: the installer's own
  std::string licensePath;  // a file whose text becomes the licence field
  // An installer's identity and signature (the install engine's only): the stub's icon (an
  // .ico file; empty keeps the stub's), the version resource's LegalCopyright, and the command
  // that signs a file in place, {} standing for its path (empty: unsigned).
  std::string iconPath;
  std::string copyright;
  std::string sign;
  std::string textsPath;  // an author's texts file over the install engine's texts
  // The wizard's pictures, BMP files (empty: none): the side one of the welcome and done pages,
  // the one at the top of the others.
  std::string wizardImagePath, headerImagePath;
};

struct PackFilesReport {
  PackReport pack;
  PayloadReport payload;
  PayloadFields fields;    // as written, the defaults filled in
  bool installer = false;  // the install engine was taken: the package installs the tree
  std::string stubPath, enginePath, outputPath;
  uint64_t uninstallerSize = 0;  // the uninstaller the installer carries, 0 for none
  bool signedFiles = false;      // the engine, the uninstaller and the installer were signed
};

// The stub an installer of a scope ("user", "machine" or "both") starts with: only a machine
// install asks for elevation at its start.
std::string StubNameForScope(const std::string& scope);

// Writes the payload beside the output, packs it and removes it, whatever happens. An installer
// gets its identity (the version resource, the icon) in its stub. With a signing command, the
// engine DLL is signed before it is compressed, then the uninstaller, made of the same engine
// and carried in the payload, then the installer; a failure of any leaves no output and no
// temporary file. Usage
// problems (missing or unsound fields, a SOURCE_DATE_EPOCH that is not a number) are refused
// before anything is written.
Outcome PackFiles(const PackFilesOptions& options, PackFilesReport* report,
                  std::vector<std::string>* warnings);

// What an installer gives its user: the product, the scope and its elevation, where it
// installs, the shortcuts, the size and the silent command line. Several lines.
std::string InstallerSummaryText(const PackFilesReport& report);

}  // namespace setupkit

#endif
