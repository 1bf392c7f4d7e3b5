// What walking a tree to pack needs from the system: a folder's entries with the kind, size,
// time and attributes a payload keeps. One implementation per system (posix/, win32/), as for
// host_platform.h.
#ifndef SETUPKIT_FOLDER_LISTING_H
#define SETUPKIT_FOLDER_LISTING_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace setupkit {

struct FolderChild {
  std::filesystem::path path;  // the system's own form: on Windows the wide one
  std::string name;            // UTF-8
  bool link = false, directory = false, regular = false;
  bool readOnly = false, hidden = false;  // hidden only where the system has the attribute
  uint64_t size = 0;
  uint64_t modifiedTime = 0;  // FILETIME ticks
};

// The entries of folder but "." and "..", in the order of their UTF-8 names. A link's kind,
// size and time are its target's with follow on POSIX (a broken link is then refused); on
// Windows a link is a reparse point, listed as the system lists it. False with *error when the
// folder cannot be listed or an entry cannot be looked at (a child's failure names the child).
bool ListFolder(const std::filesystem::path& folder, bool follow,
                std::vector<FolderChild>* children, std::string* error);

// Seconds since 1970 as FILETIME ticks (0 for a time before 1601).
inline uint64_t UnixToFileTime(int64_t seconds) {
  const int64_t kEpochSeconds = 11644473600;
  return seconds < -kEpochSeconds ? 0 : static_cast<uint64_t>(seconds + kEpochSeconds) * 10000000u;
}

}  // namespace setupkit

#endif
