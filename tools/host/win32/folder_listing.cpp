#include "tools/host/folder_listing.h"

#include <windows.h>

#include <algorithm>

#include "tools/host/win32/wide_text.h"

namespace setupkit {

// FindFirstFileW on the \\?\ form: the C library's folder listing stops at 260 characters.
bool ListFolder(const std::filesystem::path& folder, bool follow,
                std::vector<FolderChild>* children, std::string* error) {
  (void)follow;  // a link is a reparse point: its target's kind is what FindFirstFileW reports
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder / L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *error = "cannot list the folder (system error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderChild child;
    child.path = folder / name;
    child.name = Narrow(name);
    child.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    child.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    child.regular = !child.directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    child.modifiedTime =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    child.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    child.hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    child.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    children->push_back(child);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(children->begin(), children->end(),
            [](const FolderChild& a, const FolderChild& b) { return a.name < b.name; });
  return true;
}

}  // namespace setupkit
