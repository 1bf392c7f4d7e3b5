#include "tools/manifest/deployment_files.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace setupkit {

namespace {

// The return codes as Intune acts on them.
const char* IntuneType(const ResultCode& r) {
  if (r.code == 1618) return "retry";  // another install of it is running: try again later
  switch (r.kind) {
    case ResultKind::kSuccess:
      return "success";
    case ResultKind::kRestart:
      return "softReboot";
    default:
      return "failed";
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string InstallCommand(const InstallerFacts& facts) {
  return Quoted(facts.fileName) + " " + kSilentSwitch;
}

// Empty when the installed uninstaller's path is the uninstall entry's alone to know.
std::string UninstallCommand(const InstallerFacts& facts) {
  std::string path = DefaultUninstallerPath(facts);
  return path.empty() ? std::string() : Quoted(path) + " " + kSilentSwitch;
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Where the uninstall entry is, as PowerShell's registry drive names it: on 64-bit Windows
// Chocolatey's PowerShell is 64-bit and sees a 32-bit machine entry under WOW6432Node.
std::vector<std::string> EntryKeys(const InstallerFacts& facts) {
  const std::string tail = "\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + facts.fields.id;
  if (!facts.machine()) return {"HKCU:\\SOFTWARE" + tail};
  if (facts.x64()) return {"HKLM:\\SOFTWARE" + tail};
  return {"HKLM:\\SOFTWARE\\WOW6432Node" + tail, "HKLM:\\SOFTWARE" + tail};
}

std::string CodeList(bool (*take)(const ResultCode&)) {
  std::string list;
  for (const ResultCode& r : ResultCodes())
    if (take(r)) list += (list.empty() ? "" : ", ") + std::to_string(r.code);
  return list;
}

std::string InstallScript(const InstallerFacts& facts, const ManifestOptions& options) {
  const bool x64 = facts.x64();
  std::ostringstream out;
  out << "# Written by setupkit manifest from the installer " << facts.fileName << ".\n"
      << "$ErrorActionPreference = 'Stop'\n"
      << "$packageArgs = @{\n"
      << "  packageName    = $env:ChocolateyPackageName\n"
      << "  fileType       = 'exe'\n"
      << (x64 ? "  url64bit       = " : "  url            = ") << PowerShellText(options.url)
      << "\n"
      << (x64 ? "  checksum64     = '" : "  checksum       = '") << facts.sha256 << "'\n"
      << (x64 ? "  checksumType64 = 'sha256'\n" : "  checksumType   = 'sha256'\n")
      << "  silentArgs     = " << PowerShellText(kSilentSwitch) << "\n"
      << "  validExitCodes = @("
      << CodeList([](const ResultCode& r) { return r.kind != ResultKind::kFailure; }) << ")\n"
      << "}\n"
      << "Install-ChocolateyPackage @packageArgs\n";
  return out.str();
}

std::string UninstallScript(const InstallerFacts& facts) {
  std::ostringstream out;
  out << "# Written by setupkit manifest from the installer " << facts.fileName << ".\n"
      << "$ErrorActionPreference = 'Stop'\n"
      << "# The uninstall entry names the installed uninstall.exe, wherever it was installed.\n"
      << "$keys = @(\n";
  std::vector<std::string> keys = EntryKeys(facts);
  for (size_t i = 0; i < keys.size(); ++i)
    out << "  " << PowerShellText(keys[i]) << (i + 1 < keys.size() ? ",\n" : "\n");
  out << ")\n"
      << "$entry = $keys | Where-Object { Test-Path -LiteralPath $_ } | Select-Object -First 1\n"
      << "if (-not $entry) {\n"
      << "  Write-Warning "
      << PowerShellText(facts.fields.product + " is not installed (no uninstall entry " +
                        facts.fields.id + "); nothing to remove.")
      << "\n"
      << "  return\n"
      << "}\n"
      << "$uninstaller = (Get-ItemProperty -LiteralPath $entry).UninstallString.Trim('\"')\n"
      << "$packageArgs = @{\n"
      << "  packageName    = $env:ChocolateyPackageName\n"
      << "  fileType       = 'exe'\n"
      << "  file           = $uninstaller\n"
      << "  silentArgs     = " << PowerShellText(kSilentSwitch) << "\n"
      << "  validExitCodes = @("
      << CodeList([](const ResultCode& r) { return r.kind == ResultKind::kSuccess; }) << ")\n"
      << "}\n"
      << "Uninstall-ChocolateyPackage @packageArgs\n";
  return out.str();
}

}  // namespace

std::vector<ManifestFile> IntuneFiles(const InstallerFacts& facts) {
  using nlohmann::json;
  const PayloadFields& f = facts.fields;
  const std::string key = UninstallHive(facts) + "\\" + UninstallKeyPath(facts);
  const bool view32 = UninstallRegistryView(facts) == 32;
  json codes = json::array();
  for (const ResultCode& r : ResultCodes())
    codes.push_back({{"returnCode", r.code}, {"type", IntuneType(r)}, {"meaning", r.meaning}});
  std::string uninstall = UninstallCommand(facts);
  json j = {
      {"displayName", f.product},
      {"displayVersion", f.version},
      {"publisher", f.publisher},
      {"setupFilePath", facts.fileName},
      {"installCommandLine", InstallCommand(facts)},
      {"uninstallCommandLine", uninstall.empty() ? json(nullptr) : json(uninstall)},
      {"installExperience",
       {{"runAsAccount", facts.machine() ? "system" : "user"},
        {"deviceRestartBehavior", "basedOnReturnCode"}}},
      {"rules",
       {{{"ruleType", "detection"},
         {"keyPath", key},
         {"valueName", "DisplayVersion"},
         {"operationType", "version"},
         {"operator", "equal"},
         {"comparisonValue", f.version},
         {"check32BitOn64System", facts.machine() && view32}}}},
      {"returnCodes", codes},
  };
  std::ostringstream text;
  text << "Intune Win32 app: " << f.product << " " << f.version << "\n\n"
       << "Install command:    " << InstallCommand(facts) << "\n"
       << "Uninstall command:  "
       << (uninstall.empty() ? "the uninstall entry's QuietUninstallString (the product's name "
                               "is not its folder's)"
                             : uninstall)
       << "\n"
       << "Install behavior:   " << (facts.machine() ? "System" : "User") << "\n"
       << "Device restart:     Determine behavior based on return codes\n\n"
       << "Detection rule:     Registry\n"
       << "  Key path:         " << key << "\n"
       << "  Value name:       DisplayVersion\n"
       << "  Method:           Version comparison, Equals " << f.version << "\n"
       << "  32-bit app on 64-bit clients: " << (facts.machine() && view32 ? "Yes" : "No") << "\n\n"
       << "Return codes:\n";
  for (const ResultCode& r : ResultCodes()) {
    std::string type = IntuneType(r);
    text << "  " << r.code << std::string(6 - std::to_string(r.code).size(), ' ') << type
         << std::string(12 - type.size(), ' ') << r.meaning << "\n";
  }
  return {{"intune.json", j.dump(2, ' ', false, json::error_handler_t::replace) + "\n"},
          {"intune.txt", text.str()}};
}

std::string ChocolateyId(const InstallerFacts& facts) {
  for (const std::string* name : {&facts.fields.product, &facts.fields.id}) {
    std::string id;
    for (char c : *name) {
      char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
        id += lower;
      else if (!id.empty() && id.back() != '-')
        id += '-';
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    if (!id.empty()) return id;
  }
  return std::string();
}

std::string PowerShellText(const std::string& text) {
  // PowerShell ends a single-quoted string at the typographic single quotes too.
  static const char* const kQuotes[] = {"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                        "\xE2\x80\x9B"};
  std::string out = "'";
  for (size_t i = 0; i < text.size();) {
    bool quote = false;
    for (const char* q : kQuotes) {
      std::string mark = q;
      if (text.compare(i, mark.size(), mark) == 0) {
        out += mark + mark;
        i += mark.size();
        quote = true;
        break;
      }
    }
    if (!quote) out += text[i++];
  }
  return out + "'";
}

Outcome ChocolateyFiles(const InstallerFacts& facts, const ManifestOptions& options,
                        std::vector<ManifestFile>* files, std::vector<std::string>* warnings) {
  const PayloadFields& f = facts.fields;
  if (options.url.empty())
    return Outcome::Failure(kExitUsage,
                            "--choco: give --url, the address the package downloads the "
                            "installer from");
  std::string id = ChocolateyId(facts);
  if (id.empty())
    return Outcome::Failure(kExitUsage, facts.fileName +
                                            ": neither the product's name nor the id has a "
                                            "letter or digit for a Chocolatey id");
  std::string description = options.description.empty() ? f.product : options.description;
  if (options.description.empty())
    warnings->push_back("choco: the description is the product's name; give --description");
  std::string authors = f.publisher.empty() ? f.product : f.publisher;
  std::ostringstream nuspec;
  nuspec << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         << "<!-- Written by setupkit manifest from the installer " << XmlText(facts.fileName)
         << ". -->\n"
         << "<package xmlns=\"http://schemas.microsoft.com/packaging/2015/06/nuspec.xsd\">\n"
         << "  <metadata>\n"
         << "    <id>" << XmlText(id) << "</id>\n"
         << "    <version>" << XmlText(f.version) << "</version>\n"
         << "    <title>" << XmlText(f.product) << "</title>\n"
         << "    <authors>" << XmlText(authors) << "</authors>\n"
         << "    <summary>" << XmlText(description) << "</summary>\n"
         << "    <description>" << XmlText(description) << "</description>\n"
         << "  </metadata>\n"
         << "  <files>\n"
         << "    <file src=\"tools\\**\" target=\"tools\" />\n"
         << "  </files>\n"
         << "</package>\n";
  files->push_back({id + ".nuspec", nuspec.str()});
  files->push_back({"tools/chocolateyInstall.ps1", InstallScript(facts, options)});
  files->push_back({"tools/chocolateyUninstall.ps1", UninstallScript(facts)});
  return Outcome::Success();
}

}  // namespace setupkit
