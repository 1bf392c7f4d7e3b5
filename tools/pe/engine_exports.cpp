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
  const std::string reason = "does not export \"Setup\" by name";
  // The first export that is some form of Setup, and which form.
  enum class Form { kNone, kArguments, kGcc, kMsvc, kCpp } form = Form::kNone;
  std::string found;
  long bytes = 0;
  for (const std::string& name : image.exportNames) {
    if (IsDecoratedSetup(name, "Setup@", &bytes)) {
      form = bytes == 8 ? Form::kGcc : Form::kArguments;
    } else if (IsDecoratedSetup(name, "_Setup@", &bytes)) {
      form = bytes == 8 ? Form::kMsvc : Form::kArguments;
    } else if (IsCppSetup(name)) {
      form = Form::kCpp;
    } else {
      continue;
    }
    found = name;
    break;
  }
  switch (form) {
    case Form::kArguments:
      return reason + ", only \"" + found + "\", a function whose arguments take " +
             std::to_string(bytes) +
             " bytes: Setup takes two pointers (8 bytes); declare it int __stdcall "
             "Setup(const char* packagePath, const char* commandTail), " +
             kUseTheMacro;
    case Form::kGcc:
      return reason + ", only the stdcall-decorated \"" + found +
             "\": link it with -Wl,--kill-at, or name the export in a .def file (EXPORTS "
             "Setup=Setup@8), " +
             kUseTheMacro;
    case Form::kMsvc:
      return reason + ", only the MSVC-decorated \"" + found +
             "\": export the plain name with Setup=_Setup@8 under EXPORTS in a .def file, or "
             "link with /EXPORT:Setup=_Setup@8, " +
             kUseTheMacro;
    case Form::kCpp:
      return reason + ", only the C++ name \"" + found +
             "\": declare the entry extern \"C\" (extern \"C\" int __stdcall Setup(...)), " +
             kUseTheMacro;
    case Form::kNone:
      break;
  }
  return reason + ": export it, " + kUseTheMacro;
}

}  // namespace setupkit
