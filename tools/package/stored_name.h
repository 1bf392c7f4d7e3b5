// The checks of the package name stored after the engine stream.
#ifndef SETUPKIT_STORED_NAME_H
#define SETUPKIT_STORED_NAME_H

#include <string>

namespace setupkit {

// Reasons a stored name is refused, or empty when it is fine.
std::string StoredNameProblem(const std::string& name);

// Why a stored name, which the bootstrap puts after the program's folder, leads elsewhere (a
// subfolder, another drive, outside the folder), naming the path the engine will receive; empty
// when it names a file in the program's folder.
std::string StoredNameWarning(const std::string& name);

}  // namespace setupkit

#endif
