#include "tools/cli/manifest_cli.h"

#include <iostream>

namespace setupkit {

CLI::App* AddManifestCommand(CLI::App& app, ManifestArguments* a) {
  CLI::App* manifest = app.add_subcommand(
      "manifest",
      "Write the manifests of deployment tools (winget, Intune, Chocolatey) for an "
      "installer made by pack --files");
  manifest->add_option("installer", a->installer, "Installer to describe")->required();
  manifest
      ->add_option("--winget", a->targets.winget,
                   "Folder for winget's multi-file manifest (made if missing)")
      ->type_name("DIR");
  manifest
      ->add_option("--intune", a->targets.intune,
                   "Folder for the Intune Win32 app's settings: intune.json, intune.txt")
      ->type_name("DIR");
  manifest
      ->add_option("--choco", a->targets.choco,
                   "Folder for a Chocolatey package: .nuspec and tools/*.ps1")
      ->type_name("DIR");
  manifest->add_option("--url", a->options.url,
                       "https:// address users download the installer from (winget, choco)");
  manifest->add_option("--package-id", a->options.packageId,
                       "winget's PackageIdentifier (default: Publisher.Product)");
  manifest->add_option("--license", a->options.license, "winget's License, such as MIT");
  manifest->add_option("--description", a->options.description,
                       "A one-line description (winget's ShortDescription, choco's description)");
  return manifest;
}

Outcome RunManifestCommand(const ManifestArguments& a) {
  std::vector<std::string> written, warnings;
  Outcome outcome = WriteManifests(a.installer, a.targets, a.options, &written, &warnings);
  for (const std::string& path : written) std::cout << path << "\n";
  for (const std::string& warning : warnings) std::cerr << "setupkit: warning: " << warning << "\n";
  return outcome;
}

}  // namespace setupkit
