#include "tools/host/file_error.h"

#include <cstring>

namespace setupkit {

std::string ErrnoText(int error) { return std::strerror(error); }

std::string FileError(const std::string& path, const std::string& reason) {
  return path + ": " + reason;
}

}  // namespace setupkit
