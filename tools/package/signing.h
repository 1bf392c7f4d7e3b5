// Signing with the author's own tool (osslsigncode, signtool, a cloud client): a shell line run
// once for each file, with {} standing for the file's path, that signs the file in place.
#ifndef SETUPKIT_SIGNING_H
#define SETUPKIT_SIGNING_H

#include <string>

#include "bootstrap/core/trailer.h"

namespace setupkit {

// Why command cannot be a signing command (it has no {}), or empty.
std::string SignCommandProblem(const std::string& command);

// Runs command with every {} made the path of the file, one quoted word whatever the path holds
// (the shell reads it from a variable, SETUPKIT_SIGN_FILE); the command must leave the signed
// file at that path. what names the file in messages ("the engine DLL"). False with *error
// giving the command, its exit status and its output when it fails or leaves no file there.
bool SignFile(const std::string& command, const std::string& path, const std::string& what,
              std::string* error);

// After signing a package: its trailer is still found where the bootstrap looks, and is the one
// written. False with *error naming the file and the fix otherwise.
bool CheckSignedPackage(const std::string& path, const PackageTrailer& written,
                        const std::string& what, std::string* error);

}  // namespace setupkit

#endif
