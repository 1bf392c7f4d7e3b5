// The version resource (RT_VERSION) of an installer: what Explorer's Details tab and the
// signing and inventory tools read, in US English and UTF-16.
#ifndef SETUPKIT_VERSION_RESOURCE_H
#define SETUPKIT_VERSION_RESOURCE_H

#include <cstdint>
#include <string>
#include <vector>

namespace setupkit {

// Texts in UTF-8, checked by the rule for product texts (the payload's) before they come here.
// product and version are needed; company and copyright are left out when empty.
struct ProgramIdentity {
  std::string product;
  std::string company;
  std::string version;         // ProductVersion and FileVersion as written
  std::string copyright;       // LegalCopyright
  std::string role = "Setup";  // FileDescription is "<product> <role>": Setup, Uninstall
};

// The longest text a field may hold, in UTF-16 units.
constexpr size_t kMaxIdentityText = 1024;

// The four 16-bit numbers of the fixed file information, from the version's dotted numeric
// prefix ("2.1.0-beta" gives 2, 1, 0, 0). False with error when a number exceeds 65535.
bool VersionNumbers(const std::string& version, uint16_t numbers[4], std::string* error);

// VS_VERSIONINFO with the fixed file information, a StringFileInfo table 040904B0 (ProductName,
// CompanyName, FileDescription "<product> <role>", ProductVersion, FileVersion, LegalCopyright)
// and VarFileInfo's Translation 0x0409, 1200. Empty, with error saying which field and why,
// when a text is missing or too long or the version's numbers do not fit.
std::vector<uint8_t> VersionResource(const ProgramIdentity& identity, std::string* error);

}  // namespace setupkit

#endif
