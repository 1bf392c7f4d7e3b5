// A setup stub made the author's own before it is packed: the author's icon and a version
// resource naming the product, with the image checksum true.
#ifndef SETUPKIT_STUB_IDENTITY_H
#define SETUPKIT_STUB_IDENTITY_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/version_resource.h"

namespace setupkit {

// The icon file's bytes and the name it is shown by in messages; no bytes keep the stub's own.
struct IconSource {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The stub (shown as stubName) with icon's images in place of its icon group, identity's
// version resource in place of any it had, and its CheckSum field filled in. Every section but
// the resources keeps its bytes. False, with error naming the file at fault and the fix, when
// the icon, the identity or the stub cannot be used; out is then left as it was.
bool IdentifyStub(const std::string& stubName, const std::vector<uint8_t>& stub,
                  const IconSource& icon, const ProgramIdentity& identity,
                  std::vector<uint8_t>* out, std::string* error);

}  // namespace setupkit

#endif
