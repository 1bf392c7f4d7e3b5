#include "tools/host/install_parts.h"

#include <filesystem>
#include <system_error>

#include "tools/host/host_platform.h"

namespace setupkit {
namespace {

std::string Join(const std::string& base, const std::string& tail) {
  if (base.empty() || base.back() == '/' || base.back() == '\\') return base + tail;
  return base + "/" + tail;
}

}  // namespace

std::vector<std::string> PartFolders(const std::string& programPath,
                                     const std::string& installedRelative,
                                     const std::string& buildDir,
                                     const std::vector<std::string>& buildParts) {
  std::vector<std::string> folders;
  if (programPath.empty()) return folders;
  const std::string own = DirectoryOf(programPath);
  if (!installedRelative.empty()) folders.push_back(Join(own, installedRelative));
  folders.push_back(own);
  // Only the tool of that build tree uses its other build: an installed copy of it must not
  // pick up what happens to lie in the tree it was built in.
  std::error_code error;
  if (!buildDir.empty() && !std::filesystem::equivalent(std::filesystem::u8path(own),
                                                        std::filesystem::u8path(buildDir), error))
    return folders;
  for (const std::string& folder : buildParts)
    if (!folder.empty())
      folders.push_back(std::filesystem::u8path(folder).is_absolute() ? folder : Join(own, folder));
  return folders;
}

std::vector<std::string> DefaultPartFolders() {
  return PartFolders(ProgramPath(), SETUPKIT_INSTALLED_PARTS, SETUPKIT_BUILD_DIR,
                     {SETUPKIT_BUILD_STUBS, SETUPKIT_BUILD_ENGINE});
}

std::string InstallEngineName() { return SETUPKIT_INSTALL_ENGINE_NAME; }

std::string FindPart(const std::string& name, const std::string& option,
                     const std::vector<std::string>& folders, std::string* error) {
  std::string places;
  for (const std::string& folder : folders) {
    std::string path = Join(folder, name);
    if (KindOf(path) == PathKind::kRegular) return path;
    places += (places.empty() ? "" : ", ") + folder;
  }
  if (places.empty()) places = "no folder (the tool cannot tell its own path)";
  *error = "no " + name + " in " + places +
           "; build the win32 preset (or install it into this setupkit's prefix), or give " +
           option;
  return std::string();
}

}  // namespace setupkit
