// The writer's checks of what it wrote, or is about to write, against what it meant to write.
// Internal to the writer.
#ifndef SETUPKIT_PACKAGE_VERIFY_H
#define SETUPKIT_PACKAGE_VERIFY_H

#include <cstdint>
#include <string>

#include "tools/host/progress.h"
#include "tools/package/outcome.h"
#include "tools/package/package_digest.h"
#include "tools/package/package_layout.h"

namespace setupkit {

// The checks of the bytes themselves, for outputs that cannot be read back: the stream, from a
// scratch file, expands to the engine and ends where EngineField1 says.
// Failures name shownPath.
Outcome CheckStreamInMemory(const Parts& parts, const std::string& shownPath);

// Reads the written package back as the bootstrap will and confirms the trailer, the engine and
// a digest of every byte.
// path is the file to read (the temporary one), shownPath the name failures give; written is the
// digest taken while writing, checksumField the offset of the CheckSum field or 0; progress (may
// be null) is advanced past layout.size().
Outcome VerifyPackage(const std::string& path, const std::string& shownPath, const Layout& layout,
                      const Parts& parts, const PackageDigest& written, uint64_t checksumField,
                      Progress* progress);

}  // namespace setupkit

#endif
