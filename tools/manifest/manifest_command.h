// setupkit manifest: the files of every deployment tool asked for, from one installer.
#ifndef SETUPKIT_MANIFEST_COMMAND_H
#define SETUPKIT_MANIFEST_COMMAND_H

#include <string>
#include <vector>

#include "tools/manifest/winget_manifest.h"
#include "tools/package/outcome.h"

namespace setupkit {

// The folders to write into; an empty one is not asked for.
struct ManifestTargets {
  std::string winget, intune, choco;
};

// Reads the installer, makes every file first (so that a refusal writes nothing), then writes
// each through a temporary file renamed into place, making the folders. *written gets the
// paths written, *warnings what the author should fill in.
Outcome WriteManifests(const std::string& installer, const ManifestTargets& targets,
                       const ManifestOptions& options, std::vector<std::string>* written,
                       std::vector<std::string>* warnings);

}  // namespace setupkit

#endif
