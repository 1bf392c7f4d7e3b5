// Walking the tree: the host seam lists each folder (tools/host/folder_listing.h), the kit's
// path rule checks the names.
#include "tools/payload/payload_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "kit/payload/payload_format.h"
#include "setupkit/payload.h"
#include "tools/host/folder_listing.h"
#include "tools/host/host_platform.h"

namespace fs = std::filesystem;

namespace setupkit {

namespace {

// Reads a folder tree into a flat list of entries, checks it and sorts it. ReadTree starts
// WalkFolder at the root; it adds each folder before its contents and calls itself for subfolders,
// with one Walk shared by the whole recursion. The first problem fills error and ends every level,
// which can leave entries partly filled. The clash of names is checked after the walk, because it
// needs the whole list, and the sort comes last.
struct Walk {
  const TreeOptions& options;
  std::vector<TreeEntry>* entries;
  std::string* error;
  std::set<fs::path> visiting;  // folders reached through links, against a loop
};

bool WalkFolder(Walk& walk, const fs::path& folder, const std::string& prefix) {
  std::vector<FolderChild> children;
  std::string reason;
  if (!ListFolder(folder, walk.options.followLinks, &children, &reason)) {
    *walk.error = folder.u8string() + ": " + reason;
    return false;
  }
  for (const FolderChild& child : children) {
    // The root's prefix is empty, so top-level names get no leading slash.
    std::string relative = prefix.empty() ? child.name : prefix + "/" + child.name;
    if (child.link && !walk.options.followLinks) {
      *walk.error = child.path.u8string() +
                    ": a symbolic link; pack what it leads to with --follow-links, or remove it";
      return false;
    }
    if (!child.regular && !child.directory) {
      *walk.error =
          child.path.u8string() + ": neither a file nor a folder; remove it from the tree";
      return false;
    }
    // The name first, before anything under it is looked at.
    if (const char* problem = SkpPathProblem(relative.data(), relative.size())) {
      *walk.error = child.path.u8string() + ": " + problem + "; rename it";
      return false;
    }
    TreeEntry entry;
    entry.size = child.size;
    entry.modifiedTime = child.modifiedTime;
    entry.attributes = (child.readOnly ? SETUPKIT_ATTRIBUTE_READONLY : 0) |
                       (child.hidden ? SETUPKIT_ATTRIBUTE_HIDDEN : 0);
    entry.path = relative;
    entry.source = child.path;
    entry.directory = child.directory;
    if (entry.directory) {
      entry.size = 0;
      // Of a folder's own attributes only hidden is kept; read-only is dropped.
      entry.attributes =
          (entry.attributes & SETUPKIT_ATTRIBUTE_HIDDEN) | SETUPKIT_ATTRIBUTE_DIRECTORY;
    }
    // Applies to folders as well as files, so no time from the disk reaches the payload.
    if (walk.options.fixedTime) entry.modifiedTime = UnixToFileTime(*walk.options.fixedTime);
    walk.entries->push_back(entry);
    if (entry.directory) {
      std::error_code code;
      fs::path canonical = child.link ? fs::canonical(child.path, code) : fs::path();
      // Holds the targets of the links being followed at this moment. If a/b/up leads to a, the
      // first pass adds a, and a/b/up/b/up then finds it there and stops.
      if (child.link && !walk.visiting.insert(canonical).second) {
        *walk.error =
            child.path.u8string() + ": a link back into a folder above it; remove the loop";
        return false;
      }
      if (!WalkFolder(walk, child.path, relative)) return false;
      // Taken out once its subtree is done, so two links side by side may lead to the same folder;
      // only one inside the other is a loop.
      if (child.link) walk.visiting.erase(canonical);
    }
  }
  return true;
}

}  // namespace

std::u32string Folded(const std::string& utf8) {
  std::u32string result;
  for (const char* p = utf8.c_str(); *p;) result.push_back(SkpFoldCharacter(SkpNextCharacter(&p)));
  return result;
}

void OrderForPayload(std::vector<TreeEntry>* entries) {
  // Paths compare byte by byte, and a path sorts before any longer one that begins with it, so a
  // folder always comes before the folders inside it.
  std::sort(entries->begin(), entries->end(), [](const TreeEntry& a, const TreeEntry& b) {
    if (a.directory != b.directory) return a.directory;
    return a.path < b.path;
  });
}

std::string TreeProblem(const std::vector<TreeEntry>& entries) {
  std::map<std::u32string, const TreeEntry*> seen;
  for (const TreeEntry& entry : entries) {
    if (const char* problem = SkpPathProblem(entry.path.data(), entry.path.size()))
      return "\"" + entry.path + "\": " + problem + "; rename it";
    // On a clash emplace keeps the earlier entry, so at->second gives the first of the two names.
    // The map holds pointers into entries, which stays unchanged during the call.
    auto [at, fresh] = seen.emplace(Folded(entry.path), &entry);
    if (!fresh)
      return "\"" + at->second->path + "\" and \"" + entry.path +
             "\" differ only in case, which Windows does not tell apart; rename one";
  }
  return std::string();
}

bool ReadTree(const std::string& root, const TreeOptions& options, std::vector<TreeEntry>* entries,
              std::string* error) {
  entries->clear();
  std::error_code code;
  fs::path rootPath = LongFormPath(fs::u8path(root));
  if (!fs::is_directory(rootPath, code)) {
    *error = root + ": not a folder; give --files the folder to pack";
    return false;
  }
  Walk walk{options, entries, error, {}};
  // The root counts as visited from the start, so a link back to it is caught the first time.
  // Without followLinks any link is refused, and the set stays empty.
  if (options.followLinks) walk.visiting.insert(fs::canonical(rootPath, code));
  if (!WalkFolder(walk, rootPath, std::string())) return false;
  std::string problem = TreeProblem(*entries);
  if (!problem.empty()) {
    *error = root + ": " + problem;
    return false;
  }
  OrderForPayload(entries);
  return true;
}

}  // namespace setupkit
