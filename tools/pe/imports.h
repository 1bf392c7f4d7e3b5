// The DLLs an engine may import: those every Windows has. setup.exe loads the engine from the
// temporary folder and takes its DLLs from the system folders alone, so anything else (the C++
// runtime of a compiler, a DLL of the author's) is found only where it was installed there, and
// otherwise the load fails with error 126.
#ifndef SETUPKIT_PE_IMPORTS_H
#define SETUPKIT_PE_IMPORTS_H

#include <string>
#include <vector>

#include "tools/pe/pe_image.h"

namespace setupkit {

// Whether name (as an import directory spells it, in any case) is one of Windows' own DLLs or
// API sets (api-ms-win-*, ext-ms-win-*).
bool IsWindowsDll(const std::string& name);

// The DLLs image imports that Windows does not have, in the table's order, each once.
std::vector<std::string> ForeignImports(const PeImage& image);

// What to say about one such import: the DLL, what the user would see, and the fix.
std::string ForeignImportText(const std::string& dll);

}  // namespace setupkit

#endif
