#include "tools/manifest/winget_manifest.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace setupkit {

const char kWingetManifestVersion[] = "1.10.0";

namespace {

constexpr size_t kIdPartLimit = 32;  // characters
constexpr int kIdPartsMin = 2, kIdPartsMax = 8;
const char kLocale[] = "en-US";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What an identifier's part may not hold, besides controls.
bool IdRefuses(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
         std::string(" \t\r\n\v\f.\\/:*?\"<>|").find(c) != std::string::npos;
}

std::string IdPart(const std::string& name) {
  std::string part;
  size_t characters = 0;
  for (char c : name) {
    if (IdRefuses(c)) continue;
    if (!IsContinuation(c) && ++characters > kIdPartLimit) break;
    part += c;
  }
  return part;
}

bool IsWebUrl(const std::string& url) {
  if (url.find_first_of(" \t\r\n") != std::string::npos) return false;
  for (const char* scheme : {"https://", "http://"}) {
    size_t n = std::string(scheme).size();
    std::string head = url.substr(0, n);
    for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (url.size() > n && head == scheme) return true;
  }
  return false;
}

std::string Header(const char* type) {
  return std::string(
             "# Written by setupkit manifest from the installer itself.\n"
             "# yaml-language-server: $schema=https://aka.ms/winget-manifest.") +
         type + "." + kWingetManifestVersion + ".schema.json\n\n";
}

std::string Footer(const char* type) {
  return std::string("ManifestType: ") + type + "\nManifestVersion: " + kWingetManifestVersion +
         "\n";
}

// The response winget shows for each failure the installer reports; 1603 is a failure whose
// reason only the log knows, which winget's default covers.
const char* ReturnResponse(int code) {
  switch (code) {
    case 1602:
      return "cancelledByUser";
    case 1618:
      return "installInProgress";
    case 1638:
      return "downgrade";
    case 3010:
      return "rebootRequiredToFinish";
    default:
      return nullptr;
  }
}

void WriteSwitches(std::ostringstream& out, const char* indent, const std::string& custom) {
  out << indent << "InstallerSwitches:\n"
      << indent << "  Silent: " << YamlText(kSilentSwitch) << "\n"
      << indent << "  SilentWithProgress: " << YamlText(kProgressSwitch) << "\n"
      << indent << "  Log: " << YamlText(std::string(kLogSwitchPrefix) + "\"<LOGPATH>\"") << "\n"
      << indent << "  InstallLocation: "
      << YamlText(std::string(kInstallFolderSwitchPrefix) + "\"<INSTALLPATH>\"") << "\n";
  if (!custom.empty()) out << indent << "  Custom: " << YamlText(custom) << "\n";
}

// One entry of Installers for a scope; custom chooses it when the package lets the user choose.
void WriteInstaller(std::ostringstream& out, const InstallerFacts& facts,
                    const ManifestOptions& options, const std::string& scope,
                    const std::string& custom) {
  out << "  - Architecture: " << (facts.x64() ? "x64" : "x86") << "\n"
      << "    Scope: " << scope << "\n";
  // The machine stub's manifest asks Windows for elevation: a standard user's run gets the
  // consent prompt, so winget need not start it elevated.
  if (scope == "machine") out << "    ElevationRequirement: elevatesSelf\n";
  WriteSwitches(out, "    ", custom);
  out << "    InstallerUrl: " << YamlText(options.url) << "\n"
      << "    InstallerSha256: " << facts.sha256 << "\n";
}

std::string InstallerYaml(const InstallerFacts& facts, const ManifestOptions& options,
                          const std::string& id) {
  const PayloadFields& f = facts.fields;
  std::ostringstream out;
  out << Header("installer") << "PackageIdentifier: " << YamlText(id) << "\n"
      << "PackageVersion: " << YamlText(f.version) << "\n"
      << "InstallerType: exe\n"
      << "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n";
  out << "InstallerSuccessCodes:\n";
  for (const ResultCode& r : ResultCodes())
    if (r.code != 0 && r.kind != ResultKind::kFailure) out << "  - " << r.code << "\n";
  out << "ExpectedReturnCodes:\n";
  for (const ResultCode& r : ResultCodes())
    if (const char* response = ReturnResponse(r.code))
      out << "  - InstallerReturnCode: " << r.code << "\n    ReturnResponse: " << response << "\n";
  out << "UpgradeBehavior: install\n"
      << "ProductCode: " << YamlText(f.id) << "\n"
      << "AppsAndFeaturesEntries:\n"
      << "  - DisplayName: " << YamlText(f.product) << "\n";
  if (!f.publisher.empty()) out << "    Publisher: " << YamlText(f.publisher) << "\n";
  out << "    DisplayVersion: " << YamlText(f.version) << "\n"
      << "    ProductCode: " << YamlText(f.id) << "\n"
      << "Installers:\n";
  if (f.scope == "both") {
    WriteInstaller(out, facts, options, "user", "/CURRENTUSER");
    WriteInstaller(out, facts, options, "machine", "/ALLUSERS");
  } else {
    WriteInstaller(out, facts, options, facts.machine() ? "machine" : "user", "");
  }
  out << Footer("installer");
  return out.str();
}

}  // namespace

std::string YamlText(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DerivedPackageId(const PayloadFields& fields) {
  std::string publisher = IdPart(fields.publisher), product = IdPart(fields.product);
  if (publisher.empty() || product.empty()) return std::string();
  return publisher + "." + product;
}

std::string PackageIdProblem(const std::string& id) {
  int parts = 1;
  size_t characters = 0;
  for (char c : id) {
    if (c == '.') {
      if (characters == 0) return "it has an empty part";
      ++parts;
      characters = 0;
    } else if (IdRefuses(c)) {
      return "it holds a blank or one of \\ / : * ? \" < > |";
    } else if (!IsContinuation(c) && ++characters > kIdPartLimit) {
      return "a part is longer than 32 characters";
    }
  }
  if (characters == 0) return "it has an empty part";
  if (parts < kIdPartsMin || parts > kIdPartsMax)
    return "it needs two to eight parts joined by dots, such as Publisher.Product";
  return std::string();
}

Outcome WingetManifest(const InstallerFacts& facts, const ManifestOptions& options,
                       std::vector<ManifestFile>* files, std::vector<std::string>* warnings) {
  const PayloadFields& f = facts.fields;
  if (!IsWebUrl(options.url))
    return Outcome::Failure(kExitUsage, "--url \"" + options.url +
                                            "\": winget downloads the installer from it; give "
                                            "an https:// address without blanks");
  if (f.publisher.empty())
    return Outcome::Failure(kExitUsage, facts.fileName +
                                            ": the package names no publisher, which winget "
                                            "needs; pack it again with --publisher NAME");
  std::string id = options.packageId.empty() ? DerivedPackageId(f) : options.packageId;
  if (id.empty())
    return Outcome::Failure(kExitUsage, facts.fileName +
                                            ": no identifier can be made of the publisher and "
                                            "product; give --package-id Publisher.Product");
  std::string problem = PackageIdProblem(id);
  if (!problem.empty())
    return Outcome::Failure(
        kExitUsage,
        (options.packageId.empty() ? "the identifier made of the publisher and product, \""
                                   : "--package-id \"") +
            id + "\": " + problem + "; give --package-id Publisher.Product");
  std::string license = options.license, description = options.description;
  if (license.empty()) {
    license = "Proprietary";
    warnings->push_back("winget: License is \"Proprietary\"; give --license with the real one");
  }
  if (description.empty()) {
    description = f.product;
    warnings->push_back("winget: ShortDescription is the product's name; give --description");
  }
  std::ostringstream version, locale;
  version << Header("version") << "PackageIdentifier: " << YamlText(id) << "\n"
          << "PackageVersion: " << YamlText(f.version) << "\n"
          << "DefaultLocale: " << kLocale << "\n"
          << Footer("version");
  locale << Header("defaultLocale") << "PackageIdentifier: " << YamlText(id) << "\n"
         << "PackageVersion: " << YamlText(f.version) << "\n"
         << "PackageLocale: " << kLocale << "\n"
         << "Publisher: " << YamlText(f.publisher) << "\n"
         << "PackageName: " << YamlText(f.product) << "\n"
         << "License: " << YamlText(license) << "\n"
         << "ShortDescription: " << YamlText(description) << "\n"
         << Footer("defaultLocale");
  files->push_back({id + ".yaml", version.str()});
  files->push_back({id + ".installer.yaml", InstallerYaml(facts, options, id)});
  files->push_back({id + ".locale." + kLocale + ".yaml", locale.str()});
  return Outcome::Success();
}

}  // namespace setupkit
