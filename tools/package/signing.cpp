#include "tools/package/signing.h"

#include <cstring>

#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/package/package_reader.h"

namespace setupkit {
namespace {

constexpr char kPlaceholder[] = "{}";
constexpr char kFileVariable[] = "SETUPKIT_SIGN_FILE";

}  // namespace

std::string SignCommandProblem(const std::string& command) {
  if (command.find(kPlaceholder) != std::string::npos) return std::string();
  return "--sign: the command \"" + command +
         "\" has no {} for the file to sign; write {} where its path goes, for example "
         "--sign 'signtool sign /fd sha256 /a {}'";
}

bool SignFile(const std::string& command, const std::string& path, const std::string& what,
              std::string* error) {
  std::string line;
  const std::string word = ShellVariable(kFileVariable);
  for (size_t at = 0;;) {
    size_t next = command.find(kPlaceholder, at);
    line += command.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    line += word;
    at = next + std::strlen(kPlaceholder);
  }
  int status = 0;
  std::string output, reason;
  if (!RunShellCommand(line, kFileVariable, path, &status, &output, &reason)) {
    *error = "cannot run the signing command \"" + command + "\": " + reason;
    return false;
  }
  if (!output.empty() && output.back() != '\n') output += '\n';
  if (status != 0) {
    *error = "the signing command failed on " + what + " with exit status " +
             std::to_string(status) + ": " + command + "\n" + output +
             "(nothing was written; mend the command and pack again)";
    return false;
  }
  if (KindOf(path) != PathKind::kRegular) {
    *error = "the signing command left no file at " + path + " for " + what + ": " + command +
             "\n" + output + "(it must sign {} in place; see docs/signing.md)";
    return false;
  }
  return true;
}

bool CheckSignedPackage(const std::string& path, const PackageTrailer& written,
                        const std::string& what, std::string* error) {
  InputFile input = OpenInput(path, error);
  if (!input) return false;
  PackageTrailer found{};
  long at = 0;
  if (FindTrailer(input.get(), &found, &at) && found.EngineOffset == written.EngineOffset &&
      found.EngineField1 == written.EngineField1 && found.EngineField2 == written.EngineField2 &&
      found.PackageNameOffset == written.PackageNameOffset)
    return true;
  *error = "after signing, " + what +
           " is no longer a package the bootstrap finds: the signing command must only add a "
           "signature (a certificate table at the end), not change or append other bytes";
  return false;
}

}  // namespace setupkit
