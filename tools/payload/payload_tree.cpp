// Walking the tree: std::filesystem for the walk, the system's own calls for times and
// attributes, the kit's path rule for the names.
#include "tools/payload/payload_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "kit/payload/payload_format.h"
#include "setupkit/payload.h"
#include "tools/payload/payload_plan.h"

#ifdef _WIN32
#include <windows.h>

#include "tools/host/win32/wide_text.h"
#else
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>
#endif

namespace fs = std::filesystem;

namespace setupkit {

namespace {

// One child of a folder as the system lists it.
struct Child {
  fs::path path;
  std::string name;  // UTF-8
  bool link = false, directory = false, regular = false;
  TreeEntry entry;  // size, time and attributes filled in
};

#ifdef _WIN32
// FindFirstFileW on the \\?\ form: the C library's folder listing stops at 260 characters.
bool ListChildren(const fs::path& folder, bool follow, std::vector<Child>* children,
                  std::string* error) {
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
    Child child;
    child.path = folder / name;
    child.name = Narrow(name);
    child.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    child.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    child.regular = !child.directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    child.entry.modifiedTime =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    child.entry.attributes =
        data.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    child.entry.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    children->push_back(child);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(children->begin(), children->end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  return true;
}

fs::path LongForm(const fs::path& path) {
  std::wstring full = fs::absolute(path).wstring();
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
#else
bool ListChildren(const fs::path& folder, bool follow, std::vector<Child>* children,
                  std::string* error) {
  std::error_code code;
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    Child child;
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
    child.entry.modifiedTime = info.st_mtim.tv_sec < 0 ? 0 : ticks;
    child.entry.attributes = (info.st_mode & S_IWUSR) ? 0 : SETUPKIT_ATTRIBUTE_READONLY;
    child.entry.size = static_cast<uint64_t>(info.st_size);
    children->push_back(child);
  }
  if (code) {
    *error = "cannot list the folder: " + code.message();
    return false;
  }
  std::sort(children->begin(), children->end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  return true;
}

fs::path LongForm(const fs::path& path) { return path; }
#endif

struct Walk {
  const TreeOptions& options;
  std::vector<TreeEntry>* entries;
  std::string* error;
  std::set<fs::path> visiting;  // folders reached through links, against a loop
};

bool WalkFolder(Walk& walk, const fs::path& folder, const std::string& prefix) {
  std::vector<Child> children;
  std::string reason;
  if (!ListChildren(folder, walk.options.followLinks, &children, &reason)) {
    *walk.error = folder.u8string() + ": " + reason;
    return false;
  }
  for (Child& child : children) {
    std::string relative = prefix.empty() ? child.name : prefix + "/" + child.name;
    if (child.link && !walk.options.followLinks) {
      *walk.error = child.path.u8string() +
                    ": a symbolic link; pack what it leads to with --follow-links, or remove it";
      return false;
    }
    if (!child.regular && !child.directory) {
      *walk.error =
          child.path.u8string() + ": neither a file nor a folder; remove it from the tree";
      return false;
    }
    // The name first, before anything under it is looked at.
    if (const char* problem = SkpPathProblem(relative.data(), relative.size())) {
      *walk.error = child.path.u8string() + ": " + problem + "; rename it";
      return false;
    }
    TreeEntry entry = child.entry;
    entry.path = relative;
    entry.source = child.path;
    entry.directory = child.directory;
    if (entry.directory) {
      entry.size = 0;
      entry.attributes =
          (entry.attributes & SETUPKIT_ATTRIBUTE_HIDDEN) | SETUPKIT_ATTRIBUTE_DIRECTORY;
    }
    if (walk.options.fixedTime) entry.modifiedTime = UnixToFileTime(*walk.options.fixedTime);
    walk.entries->push_back(entry);
    if (entry.directory) {
      std::error_code code;
      fs::path canonical = child.link ? fs::canonical(child.path, code) : fs::path();
      if (child.link && !walk.visiting.insert(canonical).second) {
        *walk.error =
            child.path.u8string() + ": a link back into a folder above it; remove the loop";
        return false;
      }
      if (!WalkFolder(walk, child.path, relative)) return false;
      if (child.link) walk.visiting.erase(canonical);
    }
  }
  return true;
}

}  // namespace

std::u32string Folded(const std::string& utf8) {
#ifndef _WIN32
  static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
#endif
  std::u32string result;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t value = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
      value = (value << 6) | (utf8[i + k] & 0x3f);
    i += n;
    if (value < 0x80) {
      if (value >= 'A' && value <= 'Z') value += 'a' - 'A';
    } else {
#ifdef _WIN32
      // Windows' own mapping, as its file systems compare names.
      if (value < 0x10000) {
        wchar_t unit = static_cast<wchar_t>(value);
        CharUpperBuffW(&unit, 1);
        value = unit;
      }
#else
      if (unicode) value = static_cast<char32_t>(towlower_l(static_cast<wint_t>(value), unicode));
#endif
    }
    result.push_back(value);
  }
  return result;
}

uint64_t UnixToFileTime(int64_t seconds) {
  const int64_t kEpochSeconds = 11644473600;
  return seconds < -kEpochSeconds ? 0 : static_cast<uint64_t>(seconds + kEpochSeconds) * 10000000u;
}

void OrderForPayload(std::vector<TreeEntry>* entries) {
  std::sort(entries->begin(), entries->end(), [](const TreeEntry& a, const TreeEntry& b) {
    if (a.directory != b.directory) return a.directory;
    if (a.directory) return a.path < b.path;
    return KindBefore(a, b);
  });
}

std::string TreeProblem(const std::vector<TreeEntry>& entries) {
  std::map<std::u32string, const TreeEntry*> seen;
  for (const TreeEntry& entry : entries) {
    if (const char* problem = SkpPathProblem(entry.path.data(), entry.path.size()))
      return "\"" + entry.path + "\": " + problem + "; rename it";
    auto [at, fresh] = seen.emplace(Folded(entry.path), &entry);
    if (!fresh)
      return "\"" + at->second->path + "\" and \"" + entry.path +
             "\" differ only in case, which Windows does not tell apart; rename one";
  }
  return std::string();
}

bool ReadTree(const std::string& root, const TreeOptions& options, std::vector<TreeEntry>* entries,
              std::string* error) {
  entries->clear();
  std::error_code code;
  fs::path rootPath = LongForm(fs::u8path(root));
  if (!fs::is_directory(rootPath, code)) {
    *error = root + ": not a folder; give --files the folder to pack";
    return false;
  }
  Walk walk{options, entries, error, {}};
  if (options.followLinks) walk.visiting.insert(fs::canonical(rootPath, code));
  if (!WalkFolder(walk, rootPath, std::string())) return false;
  std::string problem = TreeProblem(*entries);
  if (!problem.empty()) {
    *error = root + ": " + problem;
    return false;
  }
  OrderForPayload(entries);
  return true;
}

}  // namespace setupkit
