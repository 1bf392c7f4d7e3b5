#include "tools/payload/product_fields.h"

#include <algorithm>
#include <cstddef>

#include "kit/payload/payload_format.h"
#include "setupkit/install_record.h"
#include "setupkit/payload.h"
#include "setupkit/version_order.h"

namespace setupkit {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Problem(const std::string& option, const std::string& value, const std::string& what) {
  return option + " " + Quoted(value) + ": " + what;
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

// Shortcuts of one place (the Start menu, the desktop): NAME=relative\path.exe, each name its
// own and able to name a file, each target a file of the tree.
std::string ShortcutsProblem(const std::string& option, unsigned tag,
                             const std::vector<std::string>& shortcuts,
                             const std::vector<TreeEntry>& entries) {
  std::vector<std::string> names;
  for (const std::string& shortcut : shortcuts) {
    if (const char* problem = SkpFieldProblem(tag, shortcut.data(), shortcut.size()))
      return Problem(option, shortcut, std::string(problem) + "; give a shorter name");
    size_t nameLength = 0;
    const char* target = nullptr;
    if (!SetupKitSplitShortcut(shortcut.c_str(), &nameLength, &target))
      return Problem(option, shortcut,
                     shortcut.find('=') == std::string::npos
                         ? "no '='; give NAME=relative\\path.exe"
                         : "the name before '=' is empty; give NAME=relative\\path.exe");
    const std::string name = shortcut.substr(0, nameLength);
    if (const char* problem = NameProblem(name))
      return Problem(option, shortcut,
                     std::string("the name cannot name a shortcut's file: ") + problem +
                         "; give another name");
    for (const std::string& other : names)
      if (SameName(other, name))
        return Problem(option, shortcut,
                       "a shortcut of that name is given already; give each its own name");
    names.push_back(name);
    std::string problem = TargetProblem(option, shortcut, target, entries);
    if (!problem.empty()) return problem;
  }
  return std::string();
}

// Whether two folders ('/' between names) are one, or one lies in the other.
bool Overlap(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() < b.size() ? a : b;
  const std::string& longer = a.size() < b.size() ? b : a;
  return SameName(shorter, longer) ||
         (longer[shorter.size()] == '/' && SameName(longer.substr(0, shorter.size()), shorter));
}

// A folder of the tree ("." the tree's root where rootAllowed).
std::string FolderProblem(const std::string& option, const std::string& value,
                          const std::string& path, const std::vector<TreeEntry>& entries,
                          bool rootAllowed) {
  std::string stored = path;
  std::replace(stored.begin(), stored.end(), '\\', '/');
  if (rootAllowed && stored == ".") return std::string();
  for (const TreeEntry& entry : entries)
    if (entry.directory && SameName(entry.path, stored)) return std::string();
  return Problem(option, value,
                 "the folder of --files has no folder " + Quoted(path) +
                     "; give the path of a folder in it, relative to it");
}

// The task options' texts: each sound by the kit's rule (SkpFieldProblem), its file or folder
// in the tree, and no two of one kind for the same place.
std::string TasksProblem(const PayloadFields& f, const std::vector<TreeEntry>& entries) {
  for (const auto& [tag, list] : TaskLists(f)) {
    if (tag == SKP_FIELD_DESKTOP_SHORTCUT) continue;
    const std::string option = TaskOption(tag);
    std::vector<std::string> keys, folders;
    for (const std::string& text : *list) {
      if (const char* problem = SkpFieldProblem(tag, text.data(), text.size()))
        return Problem(option, text, problem);
      const char* parts[4];
      size_t lengths[4];
      SetupKitComponentKind kind;
      std::string key, problem;
      if (tag == SKP_FIELD_PATH) {
        key = text;
        problem = FolderProblem(option, text, text, entries, true);
      } else if (tag == SKP_FIELD_COMPONENT &&
                 SetupKitSplitComponent(text.c_str(), parts, lengths, &kind)) {
        key = std::string(parts[0], lengths[0]);
        std::string given(parts[2], lengths[2]);
        problem = FolderProblem(option, text, given, entries, false);
        std::replace(given.begin(), given.end(), '\\', '/');
        for (const std::string& other : folders)
          if (problem.empty() && Overlap(other, given))
            problem = Problem(option, text,
                              "its folder is another component's, holds it or lies in it; give "
                              "each component a folder of its own");
        folders.push_back(given);
      } else if (SetupKitSplitTask(text.c_str(), tag == SKP_FIELD_ASSOCIATE ? 4 : 2, parts,
                                   lengths)) {
        key = std::string(parts[0], lengths[0]);
        unsigned last = tag == SKP_FIELD_ASSOCIATE ? 3 : 1;
        problem = TargetProblem(option, text, std::string(parts[last], lengths[last]), entries);
      }
      for (const std::string& other : keys)
        if (problem.empty() && SameName(other, key))
          problem = Problem(option, text, Quoted(key) + " is given already; give it once");
      if (!problem.empty()) return problem;
      keys.push_back(key);
    }
  }
  return std::string();
}

}  // namespace

std::string CheckProductFields(PayloadFields* fields, const std::vector<TreeEntry>& entries) {
  PayloadFields& f = *fields;
  if (const char* problem = SkpFieldProblem(SKP_FIELD_PRODUCT, f.product.data(), f.product.size()))
    return Problem("--product", f.product, std::string(problem) + "; give another --product");
  if (!f.version.empty())
    if (const char* problem = SetupKitCheckVersion(f.version.c_str()))
      return Problem("--version", f.version,
                     std::string(problem) +
                         "; give numbers joined by dots, such as 1.2 or 2.0.10, a pre-release "
                         "tag if any (2.0-beta.1) and a build tag if any (2.0+build.7)");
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

  // The engine writes its own uninstaller and its record at the install folder's root, and with
  // components the copy of the installer that changes them: a file of the tree there would be
  // overwritten, and then removed as the engine's own.
  if (!f.product.empty())
    for (const TreeEntry& entry : entries) {
      for (const char* reserved : {SETUPKIT_UNINSTALLER_NAME, SETUPKIT_RECORD_FILE})
        if (SameName(entry.path, reserved))
          return "the folder of --files holds " + Quoted(entry.path) +
                 " at its root, where the installer writes its own uninstaller and its record; "
                 "rename it or move it into a folder";
      if (!f.components.empty() && SameName(entry.path, SETUPKIT_MODIFIER_NAME))
        return "the folder of --files holds " + Quoted(entry.path) +
               " at its root, where an installer with --component keeps the copy of itself that "
               "changes them; rename it or move it into a folder";
    }

  if (f.scope.empty() && !f.product.empty()) f.scope = "user";
  if (!f.scope.empty() && f.scope != "user" && f.scope != "machine" && f.scope != "both")
    return Problem("--scope", f.scope,
                   "give user (the default), machine, or both (the user chooses at run time)");
  if (f.arch.empty() && !f.product.empty()) f.arch = "x86";
  if (!f.arch.empty() && f.arch != "x86" && f.arch != "x64")
    return Problem("--arch", f.arch, "give x86 (the default) or x64");

  std::string problem = ShortcutsProblem("--shortcut", SKP_FIELD_SHORTCUT, f.shortcuts, entries);
  if (problem.empty())
    problem = ShortcutsProblem("--desktop-shortcut", SKP_FIELD_DESKTOP_SHORTCUT, f.desktopShortcuts,
                               entries);
  if (problem.empty()) problem = TasksProblem(f, entries);
  if (!problem.empty()) return problem;
  if (const char* licence = SkpFieldProblem(SKP_FIELD_LICENSE, f.license.data(), f.license.size()))
    return std::string("--license: ") + licence + "; save the licence as UTF-8 text or RTF";
  if (!f.readme.empty()) {
    problem = TargetProblem("--readme", f.readme, f.readme, entries);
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
  for (const auto& [tag, list] : TaskLists(fields))
    for (const std::string& text : *list)
      if (text.find('\0') != std::string::npos || text.size() > 4096)
        return std::string(TaskOption(tag)) + ": at most 4,096 bytes and no zero byte";
  return std::string();
}

std::vector<std::pair<uint16_t, const std::vector<std::string>*>> TaskLists(
    const PayloadFields& f) {
  return {{SKP_FIELD_PATH, &f.paths},
          {SKP_FIELD_ASSOCIATE, &f.associations},
          {SKP_FIELD_PROTOCOL, &f.protocols},
          {SKP_FIELD_DESKTOP_SHORTCUT, &f.desktopShortcuts},
          {SKP_FIELD_COMPONENT, &f.components}};
}

const char* TaskOption(uint16_t tag) {
  switch (tag) {
    case SKP_FIELD_PATH:
      return "--path";
    case SKP_FIELD_ASSOCIATE:
      return "--associate";
    case SKP_FIELD_PROTOCOL:
      return "--protocol";
    case SKP_FIELD_DESKTOP_SHORTCUT:
      return "--desktop-shortcut";
    default:
      return "--component";
  }
}

}  // namespace setupkit
