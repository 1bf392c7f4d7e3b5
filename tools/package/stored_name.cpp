#include "tools/package/stored_name.h"

#include <cctype>
#include <vector>

#include "tools/package/package_reader.h"

namespace setupkit {

std::string StoredNameProblem(const std::string& name) {
  if (name.empty()) return "is empty: the package path would be a directory";
  if (name.find('\0') != std::string::npos) return "holds a zero byte";
  if (name.size() > kMaxStoredName)
    return "is " + std::to_string(name.size()) + " bytes; at most " +
           std::to_string(kMaxStoredName) +
           " fit after the program's directory in the bootstrap's 256-character path";
  return std::string();
}

std::string StoredNameWarning(const std::string& name) {
  std::vector<std::string> holds;
  if (name.find('\\') != std::string::npos) holds.push_back("a backslash");
  if (name.find('/') != std::string::npos) holds.push_back("a slash");
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    holds.push_back("a drive letter");
  // ".." as a whole step of the path, between separators or at either end.
  for (size_t start = 0; start <= name.size();) {
    size_t stop = name.find_first_of("\\/", start);
    if (stop == std::string::npos) stop = name.size();
    if (name.compare(start, stop - start, "..") == 0) {
      holds.push_back("\"..\"");
      break;
    }
    start = stop + 1;
  }
  if (holds.empty()) return std::string();
  std::string list;
  for (size_t i = 0; i < holds.size(); ++i)
    list += (i == 0 ? "" : i + 1 == holds.size() ? " and " : ", ") + holds[i];
  return "the stored name \"" + name + "\" holds " + list +
         ": the bootstrap puts it after the program's folder, so the engine will receive "
         "\"<program's folder>\\" +
         name + "\" (for C:\\Disk1\\setup.exe: \"C:\\Disk1\\" + name +
         "\"), which is not a file in that folder";
}

}  // namespace setupkit
