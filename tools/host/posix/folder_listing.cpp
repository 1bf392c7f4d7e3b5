#include "tools/host/folder_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace setupkit {

bool ListFolder(const std::filesystem::path& folder, bool follow,
                std::vector<FolderChild>* children, std::string* error) {
  std::error_code code;
  for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
       it.increment(code)) {
    FolderChild child;
    child.path = it->path();
    child.name = child.path.filename().u8string();
    struct stat info;
    if (lstat(child.path.c_str(), &info) != 0) {
      *error = child.path.u8string() + ": cannot read its attributes: " + std::strerror(errno);
      return false;
    }
    child.link = S_ISLNK(info.st_mode);
    if (child.link && follow && stat(child.path.c_str(), &info) != 0) {
      *error = child.path.u8string() + ": a broken link; remove it";
      return false;
    }
    child.directory = S_ISDIR(info.st_mode);
    child.regular = S_ISREG(info.st_mode);
    const uint64_t ticks =
        UnixToFileTime(info.st_mtim.tv_sec) + static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
    child.modifiedTime = info.st_mtim.tv_sec < 0 ? 0 : ticks;
    child.readOnly = !(info.st_mode & S_IWUSR);
    child.size = static_cast<uint64_t>(info.st_size);
    children->push_back(child);
  }
  if (code) {
    *error = "cannot list the folder: " + code.message();
    return false;
  }
  std::sort(children->begin(), children->end(),
            [](const FolderChild& a, const FolderChild& b) { return a.name < b.name; });
  return true;
}

}  // namespace setupkit
