#include "tools/manifest/manifest_command.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/host/file_error.h"
#include "tools/host/output_file.h"
#include "tools/manifest/deployment_files.h"

namespace setupkit {

namespace {

struct Folder {
  std::string path;
  std::vector<ManifestFile> files;
};

Outcome MakeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::u8path(path), error);
  if (error)
    return Outcome::Failure(kExitFailed,
                            FileError(path, "cannot make the folder: " + error.message()));
  return Outcome::Success();
}

Outcome WriteFile(const std::string& path, const std::string& text) {
  OutputFile output;
  std::string error;
  if (!output.Open(path, &error) || !output.Write(text.data(), text.size(), &error) ||
      !output.Commit(&error))
    return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

Outcome WriteFolder(const Folder& folder, std::vector<std::string>* written) {
  Outcome outcome = MakeFolder(folder.path);
  for (const ManifestFile& file : folder.files) {
    if (!outcome.ok()) break;
    std::string path = folder.path + "/" + file.name;
    size_t slash = file.name.rfind('/');
    if (slash != std::string::npos)
      outcome = MakeFolder(folder.path + "/" + file.name.substr(0, slash));
    if (outcome.ok()) outcome = WriteFile(path, file.text);
    if (outcome.ok()) written->push_back(path);
  }
  return outcome;
}

}  // namespace

Outcome WriteManifests(const std::string& installer, const ManifestTargets& targets,
                       const ManifestOptions& options, std::vector<std::string>* written,
                       std::vector<std::string>* warnings) {
  if (targets.winget.empty() && targets.intune.empty() && targets.choco.empty())
    return Outcome::Failure(kExitUsage, "give at least one of --winget, --intune and --choco");
  InstallerFacts facts;
  Outcome outcome = ReadInstallerFacts(installer, &facts);
  if (!outcome.ok()) return outcome;
  std::vector<Folder> folders;
  if (!targets.winget.empty()) {
    folders.push_back({targets.winget, {}});
    outcome = WingetManifest(facts, options, &folders.back().files, warnings);
  }
  if (outcome.ok() && !targets.intune.empty())
    folders.push_back({targets.intune, IntuneFiles(facts)});
  if (outcome.ok() && !targets.choco.empty()) {
    folders.push_back({targets.choco, {}});
    outcome = ChocolateyFiles(facts, options, &folders.back().files, warnings);
  }
  for (const Folder& folder : folders) {
    if (!outcome.ok()) break;
    outcome = WriteFolder(folder, written);
  }
  return outcome;
}

}  // namespace setupkit
