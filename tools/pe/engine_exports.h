// Why an engine's export table lacks the plain "Setup" that setup.exe looks up, told from the
// names it exports instead: a stdcall decoration of either compiler, or a C++ name.
#ifndef SETUPKIT_PE_ENGINE_EXPORTS_H
#define SETUPKIT_PE_ENGINE_EXPORTS_H

#include <string>

#include "tools/pe/pe_image.h"

namespace setupkit {

// The reason and the fix for an image that does not export "Setup" by name; every text ends by
// naming SETUPKIT_ENGINE_ENTRY, which declares and exports the entry right with either compiler.
std::string MissingSetupExport(const PeImage& image);

}  // namespace setupkit

#endif
