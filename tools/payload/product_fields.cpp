#include "tools/payload/product_fields.h"

#include <algorithm>
#include <cstddef>

#include "kit/payload/payload_format.h"
#include "setupkit/install_record.h"
#include "setupkit/payload.h"

namespace setupkit {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Problem(const std::string& option, const std::string& value, const std::string& what) {
  return option + " " + Quoted(value) + ": " + what;
}

// One or more numbers joined by single dots ("2", "1.10.3"), which the engine compares part by
// part to tell an upgrade from a downgrade.
bool IsDottedNumber(const std::string& text) {
  bool digitBefore = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

// Windows finds a file whatever the case of its letters.
bool SameName(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

// A name that is one name (no separator) and that Windows can hold.
const char* NameProblem(const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos) return "it holds a '\\' or '/'";
  return SkpPathProblem(name.data(), name.size());
}

// A relative path inside the tree (as written on Windows, '\' or '/' between names) that names
// one of its files. option names the option in the problem.
std::string TargetProblem(const std::string& option, const std::string& value,
                          const std::string& path, const std::vector<TreeEntry>& entries) {
  std::string stored = path;
  std::replace(stored.begin(), stored.end(), '\\', '/');
  if (const char* problem = SkpPathProblem(stored.data(), stored.size()))
    return Problem(
        option, value,
        std::string(problem) + "; give a path inside the folder of --files, such as bin\\app.exe");
  for (const TreeEntry& entry : entries)
    if (!entry.directory && SameName(entry.path, stored)) return std::string();
  return Problem(option, value,
                 "the folder of --files has no file " + Quoted(path) +
                     "; give the path of a file in it, relative to it");
}

}  // namespace

std::string CheckProductFields(PayloadFields* fields, const std::vector<TreeEntry>& entries) {
  PayloadFields& f = *fields;
  if (const char* problem = SkpFieldProblem(SKP_FIELD_PRODUCT, f.product.data(), f.product.size()))
    return Problem("--product", f.product, std::string(problem) + "; give another --product");
  if (!f.version.empty() && !IsDottedNumber(f.version))
    return Problem("--version", f.version,
                   "not a dotted number; give numbers joined by dots, such as 1.2 or 2.0.10");
  if (const char* problem =
          SkpFieldProblem(SKP_FIELD_PUBLISHER, f.publisher.data(), f.publisher.size()))
    return Problem("--publisher", f.publisher, problem);

  // The id names the uninstall entry, a registry key; by default it is the product's name.
  const bool ownId = !f.id.empty();
  f.id = SetupKitProductId(f.id.c_str(), f.product.c_str());
  if (!f.id.empty()) {
    const std::string idOption = ownId ? "--id" : "--product (the id, when --id is not given)";
    const std::string idFix = ownId ? "; give an id such as Example.Product"
                                    : "; give --id with a name such as Example.Product";
    if (const char* problem = SkpFieldProblem(SKP_FIELD_ID, f.id.data(), f.id.size()))
      return Problem(idOption, f.id,
                     std::string("not a valid registry key name: ") + problem + idFix);
  }

  // The engine writes its own uninstaller and its record at the install folder's root: a file
  // of the tree there would be overwritten, and then removed as the engine's own.
  if (!f.product.empty())
    for (const char* reserved : {SETUPKIT_UNINSTALLER_NAME, SETUPKIT_RECORD_FILE})
      for (const TreeEntry& entry : entries)
        if (SameName(entry.path, reserved))
          return "the folder of --files holds " + Quoted(entry.path) +
                 " at its root, where the installer writes its own uninstaller and its record; "
                 "rename it or move it into a folder";

  if (f.scope.empty() && !f.product.empty()) f.scope = "user";
  if (!f.scope.empty() && f.scope != "user" && f.scope != "machine" && f.scope != "both")
    return Problem("--scope", f.scope,
                   "give user (the default), machine, or both (the user chooses at run time)");
  if (f.arch.empty() && !f.product.empty()) f.arch = "x86";
  if (!f.arch.empty() && f.arch != "x86" && f.arch != "x64")
    return Problem("--arch", f.arch, "give x86 (the default) or x64");

  std::vector<std::string> names;
  for (const std::string& shortcut : f.shortcuts) {
    if (const char* problem = SkpFieldProblem(SKP_FIELD_SHORTCUT, shortcut.data(), shortcut.size()))
      return Problem("--shortcut", shortcut, std::string(problem) + "; give a shorter name");
    size_t nameLength = 0;
    const char* target = nullptr;
    if (!SetupKitSplitShortcut(shortcut.c_str(), &nameLength, &target))
      return Problem("--shortcut", shortcut,
                     shortcut.find('=') == std::string::npos
                         ? "no '='; give NAME=relative\\path.exe"
                         : "the name before '=' is empty; give NAME=relative\\path.exe");
    const std::string name = shortcut.substr(0, nameLength);
    if (const char* problem = NameProblem(name))
      return Problem("--shortcut", shortcut,
                     std::string("the name cannot name a shortcut's file: ") + problem +
                         "; give another name");
    for (const std::string& other : names)
      if (SameName(other, name))
        return Problem("--shortcut", shortcut,
                       "a shortcut of that name is given already; give each its own name");
    names.push_back(name);
    std::string problem = TargetProblem("--shortcut", shortcut, target, entries);
    if (!problem.empty()) return problem;
  }
  if (!f.run.empty()) return TargetProblem("--run", f.run, f.run, entries);
  return std::string();
}

std::string FieldsProblem(const PayloadFields& fields) {
  const std::pair<const char*, const std::string*> named[] = {{"--product", &fields.product},
                                                              {"--version", &fields.version},
                                                              {"--publisher", &fields.publisher},
                                                              {"--id", &fields.id},
                                                              {"--scope", &fields.scope},
                                                              {"--arch", &fields.arch},
                                                              {"--run", &fields.run}};
  for (const auto& [name, text] : named)
    if (text->find('\0') != std::string::npos || text->size() > 4096)
      return std::string(name) + ": at most 4,096 bytes and no zero byte";
  for (const std::string& shortcut : fields.shortcuts)
    if (shortcut.find('\0') != std::string::npos || shortcut.size() > 4096)
      return "--shortcut: at most 4,096 bytes and no zero byte";
  return std::string();
}

}  // namespace setupkit
