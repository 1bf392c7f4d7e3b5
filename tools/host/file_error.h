// How the tool names a failed file operation.
#ifndef SETUPKIT_FILE_ERROR_H
#define SETUPKIT_FILE_ERROR_H

#include <string>

namespace setupkit {

// "path: reason", with the reason from errno when there is none of our own.
std::string FileError(const std::string& path, const std::string& reason);
std::string ErrnoText(int error);

}  // namespace setupkit

#endif
