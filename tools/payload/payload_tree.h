// The tree under a folder as a payload holds it: its files and folders with relative UTF-8
// paths, checked once for all against what Windows can hold, in the order pack writes them.
#ifndef SETUPKIT_PAYLOAD_TREE_H
#define SETUPKIT_PAYLOAD_TREE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace setupkit {

struct TreeEntry {
  std::string path;              // relative, UTF-8, '/' between names
  std::filesystem::path source;  // where to read it
  bool directory = false;
  uint64_t size = 0;
  uint64_t modifiedTime = 0;  // FILETIME ticks
  uint32_t attributes = 0;    // SETUPKIT_ATTRIBUTE_*
};

struct TreeOptions {
  bool followLinks = false;
  // Every entry's time, for reproducible packages (SOURCE_DATE_EPOCH, in Unix seconds).
  std::optional<int64_t> fixedTime;
};

// The path's characters folded as Windows compares names (the kit's SkpFoldCharacter): two
// paths that give the same folded text name the same file on Windows.
std::u32string Folded(const std::string& utf8);

// The order of a payload's table: folders first, then files, each by path. (The files' bytes
// follow another order, SolidOrder's.)
void OrderForPayload(std::vector<TreeEntry>* entries);

// Names of a tree that cannot be installed: the first problem, naming the path, or empty.
// Each path passes the kit's rule, and no two differ in case alone.
std::string TreeProblem(const std::vector<TreeEntry>& entries);

// Reads the tree under root (root itself not included), checks it and orders it. False with
// *error naming the path and the fix: a name Windows cannot hold, two names differing in case
// only, a symbolic link (without followLinks), a file that cannot be read.
bool ReadTree(const std::string& root, const TreeOptions& options, std::vector<TreeEntry>* entries,
              std::string* error);

}  // namespace setupkit

#endif
