#include "tools/pe/engine_exports.h"

#include <cstdlib>

namespace setupkit {
namespace {

const char kUseTheMacro[] =
    "or write the entry with SETUPKIT_ENGINE_ENTRY from <setupkit/engine.h>, which declares "
    "and exports it right with either compiler";

// Whether name is Setup's stdcall decoration for some byte count ("Setup@8", "_Setup@12"),
// with that count in *bytes.
bool IsDecoratedSetup(const std::string& name, const std::string& prefix, long* bytes) {
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return false;
  char* end = nullptr;
  const char* digits = name.c_str() + prefix.size();
  if (*digits < '0' || *digits > '9') return false;
  *bytes = std::strtol(digits, &end, 10);
  return *end == '\0';
}

// A C++ name of a function called Setup: the Itanium form GCC gives (_Z5SetupPKcS0_, with @8
// when stdcall) or MSVC's (?Setup@@YGHPBD0@Z).
bool IsCppSetup(const std::string& name) {
  return name.compare(0, 8, "_Z5Setup") == 0 || name.compare(0, 8, "?Setup@@") == 0;
}

}  // namespace

std::string MissingSetupExport(const PeImage& image) {
  const std::string base = "does not export \"Setup\" by name";
  for (const std::string& name : image.exportNames) {
    long bytes = 0;
    bool gcc = IsDecoratedSetup(name, "Setup@", &bytes);
    bool msvc = !gcc && IsDecoratedSetup(name, "_Setup@", &bytes);
    if ((gcc || msvc) && bytes != 8)
      return base + ", only \"" + name + "\", a function whose arguments take " +
             std::to_string(bytes) + " bytes: Setup takes two pointers (8 bytes); declare it " +
             "int __stdcall Setup(const char* packagePath, const char* commandTail), " +
             kUseTheMacro;
    if (gcc)
      return base + ", only the stdcall-decorated \"" + name +
             "\": link it with -Wl,--kill-at, or name the export in a .def file (EXPORTS "
             "Setup=Setup@8), " +
             kUseTheMacro;
    if (msvc)
      return base + ", only the MSVC-decorated \"" + name +
             "\": export the plain name with Setup=_Setup@8 under EXPORTS in a .def file, or "
             "link with /EXPORT:Setup=_Setup@8, " +
             kUseTheMacro;
    if (IsCppSetup(name))
      return base + ", only the C++ name \"" + name +
             "\": declare the entry extern \"C\" (extern \"C\" int __stdcall Setup(...)), " +
             kUseTheMacro;
  }
  return base + ": export it, " + std::string(kUseTheMacro);
}

}  // namespace setupkit
