// Where `setupkit pack --files` finds what it puts before the payload when the command line
// does not name it: the install engine and the stub for the install's scope (which stub that is,
// is the installer's rule: tools/payload/installer.h). In an installed
// prefix both lie in share/setupkit (found from the tool's own path); in a build tree, in the
// 32-bit Windows build: the stubs at its top, the engine in its folder of engines.
#ifndef SETUPKIT_INSTALL_PARTS_H
#define SETUPKIT_INSTALL_PARTS_H

#include <string>
#include <vector>

namespace setupkit {

// The folders searched, in order, for a tool at programPath: programPath's folder joined with
// installedRelative (the prefix's parts folder from its bin folder), that folder itself, and
// the folders of buildParts (a relative one under the tool's folder, an empty one skipped) when
// the tool runs from its own build folder buildDir, or always when buildDir is empty.
std::vector<std::string> PartFolders(const std::string& programPath,
                                     const std::string& installedRelative,
                                     const std::string& buildDir,
                                     const std::vector<std::string>& buildParts);

// PartFolders for this tool: its own path and the places its build was configured with.
std::vector<std::string> DefaultPartFolders();

// The file's name of the install engine.
std::string InstallEngineName();

// The path of the first folder of folders that holds a regular file called name. Empty, with
// *error naming what was looked for, where, and option as the way around it, when none does.
std::string FindPart(const std::string& name, const std::string& option,
                     const std::vector<std::string>& folders, std::string* error);

}  // namespace setupkit

#endif
