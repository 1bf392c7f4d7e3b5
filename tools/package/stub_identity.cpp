#include "tools/package/stub_identity.h"

#include "bootstrap/core/little_endian.h"
#include "tools/package/package_digest.h"
#include "tools/pe/icon_file.h"
#include "tools/pe/pe_resources.h"

namespace setupkit {

bool IdentifyStub(const std::string& stubName, const std::vector<uint8_t>& stub,
                  const IconSource& icon, const ProgramIdentity& identity,
                  std::vector<uint8_t>* out, std::string* error) {
  std::vector<IconImage> images;
  if (!icon.bytes.empty() && !ReadIconFile(icon.name, icon.bytes, &images, error)) return false;
  std::vector<uint8_t> version = VersionResource(identity, error);
  if (version.empty()) return false;
  RewrittenImage rewritten;
  if (!ReplaceResources(stubName, stub, WithIdentity(ParsePeImage(stub), images, version),
                        &rewritten, error))
    return false;
  PackageDigest digest(rewritten.checksumOffset);
  digest.Add(rewritten.bytes.data(), rewritten.bytes.size());
  LePut32(rewritten.bytes.data() + rewritten.checksumOffset, digest.ImageChecksum());
  *out = std::move(rewritten.bytes);
  return true;
}

}  // namespace setupkit
