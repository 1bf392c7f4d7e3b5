// The manifest command's options and its run, for setupkit's main.
#ifndef SETUPKIT_MANIFEST_CLI_H
#define SETUPKIT_MANIFEST_CLI_H

#include <CLI/CLI.hpp>
#include <string>

#include "tools/manifest/manifest_command.h"

namespace setupkit {

struct ManifestArguments {
  std::string installer;
  ManifestTargets targets;
  ManifestOptions options;
};

CLI::App* AddManifestCommand(CLI::App& app, ManifestArguments* arguments);

// Writes the files and names them on stdout, the warnings on stderr.
Outcome RunManifestCommand(const ManifestArguments& arguments);

}  // namespace setupkit

#endif
